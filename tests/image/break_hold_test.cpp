// The hold on breaks, reached through the addresses program.map gives its
// headless words: a break that comes while breaks are held only leaves
// word, and is taken as soon as they are let through; the interpreter loop
// lets them through after an error.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kernel_map.hpp"
#include "scratch_folder.hpp"
#include "run_vorne.hpp"

namespace fs = std::filesystem;

namespace {

std::string address_of(const std::string& name) {
    for (const vorne::kernel::MapEntry& entry : vorne::kernel::read_map(VORNE_MAP))
        if (entry.name == name) return std::to_string(entry.address);
    throw std::runtime_error(std::string(VORNE_MAP) + " has no " + name);
}

TEST(BreakHold, AHeldBreakIsTakenWhenBreaksAreLetThrough) {
    const vorne::test::ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty()) << "no scratch folder could be made";
    // The run's keys and output lie beside the root, inside the folder.
    const fs::path root = folder.path() / "drive";
    fs::create_directory(root);

    // The cell's body follows its three-byte code field.
    const std::string hold = std::to_string(std::stoi(address_of("BREAK-HOLD")) + 3);
    const std::string allow = address_of("ALLOW-BREAKS");
    const std::string busy = "10 FOR 0 BEGIN 1+ DUP 0= UNTIL DROP NEXT";
    const std::string keys =
        ": CALM ( -- ) 1 " + hold + " ! " + hold + " @ . " + allow + " EXECUTE .\" through\" ;\n" +
        ": HELD ( -- ) 1 " + hold + " ! " + busy + " " + hold + " @ . " + allow + " EXECUTE .\" through\" ;\n" +
        "CALM\n" + "HELD\n" + std::string("\0\0", 2) + hold + " @ .\n";
    const vorne::test::VorneRun run = vorne::test::run_vorne({VORNE_BINARY, VORNE_PROGRAM, root}, keys);

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.errors;
    // Unheld, the break would have ended HELD at once, before the 2.
    EXPECT_NE(run.output.find("\nCALM 1 throughok"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nHELD 2 HELD break"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n" + hold + " @ . 0 ok"), std::string::npos) << run.output;
}

}  // namespace
