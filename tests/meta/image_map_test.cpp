// vorne-map: the words a saved image holds beyond the kernel's map are found
// on the vocabulary chains, whose heads it finds below CONTEXT's cell as the
// system does, wherever the kernel's source puts that cell.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "build_fixture.hpp"

namespace vorne::meta::testing {
namespace {

namespace fs = std::filesystem;

class ImageMap : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vorne-map-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const { return read_text(dir / name); }
    int run(const char* command, const std::string& arguments) const {
        const std::string line = std::string("'") + command + "' " + arguments + " 2>'" + (dir / "stderr").string() + "'";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string path(const std::string& name) const {
        std::string quoted(1, '\'');
        quoted += (dir / name).string();
        quoted += '\'';
        return quoted;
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
        ASSERT_EQ(run(VORNE_META_COMMAND, "--list " + path("k.list") + " --output " + path("p.bin") + " --map " +
                                              path("k.map")),
                  0)
            << read("stderr");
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

    fs::path dir;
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

        ASSERT_EQ(run(VORNE_MAP_COMMAND, "--image " + path("p.bin") + " --kernel-map " + path("kernel.map") +
                                             " --output " + path("p.map")),
                  0)
            << read("stderr");
        EXPECT_EQ(read("p.map"), read("kernel.map") + later_line);
    }
}

TEST_F(ImageMap, RefusesAKernelMapWithoutContext) {
    build_kernel("158", "");
    write_map_without("CONTEXT", "kernel.map");
    EXPECT_EQ(run(VORNE_MAP_COMMAND, "--image " + path("p.bin") + " --kernel-map " + path("kernel.map") +
                                         " --output " + path("p.map")),
              1);
    EXPECT_NE(read("stderr").find("CONTEXT"), std::string::npos) << read("stderr");
}

}  // namespace
}  // namespace vorne::meta::testing
