// SIGINT in batch mode is the break: vorne is started on a pipe, as a shell
// would feed it, and sent SIGINT while its program runs.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files.hpp"
#include "nasm_programs.hpp"
#include "run_tool.hpp"
#include "scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

using vorne::test::read_file;

// vorne in batch mode with its input on a pipe that the test writes.
class Running : public vorne::test::RunningTool {
public:
    explicit Running(std::vector<std::string> args) : RunningTool(with_vorne(std::move(args))) {}
    void interrupt() { signal(SIGINT); }

private:
    static std::vector<std::string> with_vorne(std::vector<std::string> args) {
        args.insert(args.begin(), {VORNE_BINARY, "--batch"});
        return args;
    }
};

class BreakSignal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.empty()) << "no scratch folder could be made";
        fs::create_directory(root_);
    }

    vorne::test::ScratchFolder folder_;
    fs::path scratch_ = folder_.path();
    fs::path root_ = scratch_ / "drive";
};

// The system stops an endless loop at SIGINT and goes on with the next
// line; the changed block is still changed, and written by FLUSH.
TEST_F(BreakSignal, StopsTheSystemsEndlessLoopAndKeepsItsBlocks) {
    std::string block = "hello world";
    block.resize(1024, ' ');
    vorne::test::write_file(root_ / "VORNE.SCR", block);

    Running vorne({"--root", root_.string()});
    vorne.type("\" HELLO\" COUNT 0 BLOCK SWAP CMOVE UPDATE\n: FOREVER BEGIN AGAIN ;\n");
    ASSERT_TRUE(vorne.await_output("AGAIN ; ok")) << vorne.out();
    vorne.type("FOREVER\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let it run into the loop
    vorne.interrupt();
    ASSERT_TRUE(vorne.await_output("FOREVER break")) << vorne.out();
    vorne.type("FLUSH\nBYE\n");
    vorne.close_input();
    EXPECT_EQ(vorne.finish(), 0) << vorne.err();
    EXPECT_EQ(read_file(root_ / "VORNE.SCR").substr(0, 12), "HELLO world ");
}

// A program that hears no break: a second SIGINT soon after the first
// leaves vorne, as the host key does.
TEST_F(BreakSignal, ASecondUnansweredBreakLeaves) {
    if (!vorne::test::have_nasm()) GTEST_SKIP() << "nasm is not installed: the run of a DOS program is skipped";
    const fs::path program = scratch_ / "deaf.com";
    const auto made = vorne::test::assemble_program("deaf.asm", program);
    ASSERT_EQ(made.status, 0) << describe(made);

    Running vorne({"--root", root_.string(), "--image", program.string()});
    ASSERT_TRUE(vorne.await_output("ready")) << vorne.out();
    vorne.interrupt();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vorne.interrupt();
    EXPECT_EQ(vorne.finish(), 0);
    EXPECT_NE(vorne.err().find("did not answer the break; left after the second: what the program had not written "
                               "(changed blocks in their buffers) is lost"),
              std::string::npos)
        << vorne.err();
}

}  // namespace
