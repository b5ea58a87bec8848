// vorne-map: the words a saved image holds beyond the kernel's map are found
// on the vocabulary chains, whose heads it finds below CONTEXT's cell as the
// system does, wherever the kernel's source puts that cell.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "build_fixture.hpp"
#include "files.hpp"
#include "run_tool.hpp"
#include "scratch_folder.hpp"

namespace vorne::meta::testing {
namespace {

namespace fs = std::filesystem;

class ImageMap : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()) << "no scratch folder could be made"; }

    void write(const std::string& name, const std::string& text) const { vorne::test::write_file(dir / name, text); }
    std::string read(const std::string& name) const { return vorne::test::read_file(dir / name); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Runs the command; returns its exit status, and keeps what it said on
    // stderr in errors.
    int run(std::vector<std::string> argv) {
        const vorne::test::ToolRun ran = vorne::test::run_tool(argv);
        errors = ran.errors;
        return ran.status;
    }
    int map(const std::string& kernel_map) {
        return run({VORNE_MAP_COMMAND, "--image", path("p.bin"), "--kernel-map", path(kernel_map), "--output",
                    path("p.map")});
    }

    // The machine's files with CONTEXT's cell where `context` says, then a
    // file of words of our own, built by vorne-meta into p.bin and k.map.
    void build_kernel(const std::string& context, const std::string& words) {
        std::string list;
        for (const auto& file : kernel_files(kMachine)) {
            if (file.filename() != "cells.fth") {
                list += file.string() + "\n";
                continue;
            }
            std::string text = read_text(file);
            const std::string shipped = "158 CONSTANT CONTEXT";
            const auto at = text.find(shipped);
            ASSERT_NE(at, std::string::npos) << file << " no longer defines CONTEXT as this test expects";
            write("cells.fth", text.substr(0, at) + context + " CONSTANT CONTEXT" + text.substr(at + shipped.size()));
            list += (dir / "cells.fth").string() + "\n";
        }
        write("words.fth", words);
        write("k.list", list + (dir / "words.fth").string() + "\n");
        ASSERT_EQ(run({VORNE_META_COMMAND, "--list", path("k.list"), "--output", path("p.bin"), "--map", path("k.map")}),
                  0)
            << errors;
    }

    // k.map without the lines that name `name`, as a kernel map would stand
    // before the words were compiled.
    void write_map_without(const std::string& name, const std::string& output) const {
        std::istringstream in(read("k.map"));
        std::string kept;
        for (std::string line; std::getline(in, line);)
            if (!line.ends_with(" " + name)) kept += line + "\n";
        write(output, kept);
    }

    vorne::test::ScratchFolder folder;
    fs::path dir = folder.path();
    std::string errors;
};

TEST_F(ImageMap, FindsTheWordsBeyondTheKernelWhereverContextLies) {
    // 154h moves the thread heads to 150h and 152h, the spare cells.
    for (const std::string context : {"158", "154"}) {
        SCOPED_TRACE("CONTEXT at " + context + "h");
        build_kernel(context, ": LATER 1 ;\n");
        write_map_without("LATER", "kernel.map");
        const std::string full = read("k.map");
        const std::string later_line = full.substr(full.rfind('\n', full.size() - 2) + 1);
        ASSERT_TRUE(later_line.ends_with(" colon FORTH LATER\n")) << later_line;

        ASSERT_EQ(map("kernel.map"), 0) << errors;
        EXPECT_EQ(read("p.map"), read("kernel.map") + later_line);
    }
}

TEST_F(ImageMap, RefusesAKernelMapWithoutContext) {
    build_kernel("158", "");
    write_map_without("CONTEXT", "kernel.map");
    EXPECT_EQ(map("kernel.map"), 1);
    EXPECT_NE(errors.find("CONTEXT"), std::string::npos) << errors;
}

}  // namespace
}  // namespace vorne::meta::testing
