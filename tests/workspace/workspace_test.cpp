// The workspace `make run` starts in, as the build lays it: what a newcomer
// finds there, that every example runs, and that laying it again keeps the
// user's work.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "files.hpp"
#include "run_tool.hpp"
#include "scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

using vorne::test::read_file;
using vorne::test::run_tool;
using vorne::test::write_file;

constexpr size_t kScreen = 1024;

bool has_text(const std::string& file, size_t screen) {
    return file.substr(screen * kScreen, kScreen).find_first_not_of(' ') != std::string::npos;
}

class Workspace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty()) << "no scratch folder could be made";
        lay();
    }

    void lay() {
        const auto laid = run_tool({CMAKE_BINARY, std::string("-DSOURCES=") + WORKSPACE_SOURCES,
                                    "-DWORKSPACE=" + root_.string(), "-P", LAY_SCRIPT});
        ASSERT_EQ(laid.status, 0) << describe(laid);
    }

    // The lines vorne prints for the typed lines, after its sign-on.
    std::vector<std::string> run(const std::string& typed) {
        const auto ran = run_tool({VORNE_BINARY, "--batch", "--time-limit", "60", "--root", root_.string()},
                                  {.input = typed});
        EXPECT_EQ(ran.status, 0) << describe(ran);
        std::istringstream text(ran.output);
        std::vector<std::string> lines;
        bool signed_on = false;
        for (std::string line; std::getline(text, line);) {
            if (signed_on) lines.push_back(line);
            if (line == "hi") signed_on = true;
        }
        return lines;
    }

    vorne::test::ScratchFolder folder_;
    fs::path root_ = folder_.path() / "workspace";
};

TEST_F(Workspace, HoldsTheUnitsAndTheDocuments) {
    for (const auto& entry : fs::directory_iterator(WORKSPACE_FILES))
        EXPECT_TRUE(fs::exists(root_ / entry.path().filename())) << entry.path().filename();
    const std::string scr = read_file(root_ / "VORNE.SCR");
    const std::string dow = read_file(root_ / "VORNE.DOW");
    const std::string yours = read_file(root_ / "YOURFILE.SCR");
    ASSERT_GT(scr.size(), 0u);
    EXPECT_EQ(scr.size() % kScreen, 0u);
    EXPECT_EQ(dow.size(), scr.size()) << "every screen has a place for its shadow";
    ASSERT_GT(yours.size(), 0u);
    EXPECT_EQ(yours.find_first_not_of(' '), std::string::npos) << "YOURFILE.SCR is blank";
    for (size_t n = 0; n < scr.size() / kScreen; ++n) {
        if (has_text(scr, n)) {
            EXPECT_TRUE(has_text(dow, n)) << "screen " << n << " has no shadow";
        }
    }
    bool documents = false;
    for (const auto& entry : fs::directory_iterator(root_)) documents |= entry.path().extension() == ".WP";
    EXPECT_TRUE(documents);
}

TEST_F(Workspace, ScreenZeroNamesTheWordsToBeginWith) {
    const std::vector<std::string> lines = run("0 LIST\n");
    std::string listing;
    for (const std::string& line : lines) listing += line + "\n";
    for (const char* word : {"LIST", "EDIT", "LOAD", "THRU", "FLUSH", "SAVE", "BYE", "F12", "Ctrl-C", "2000"})
        EXPECT_NE(listing.find(word), std::string::npos) << word << " in\n" << listing;
}

struct Example {
    std::string typed;
    std::vector<std::string> output;  // the lines that follow the typed one
};

TEST_F(Workspace, EveryExampleRuns) {
    const std::vector<Example> examples = {
        {"1 LOAD", {"", "Squares below 10: 81 64 49 36 25 16 9 4 1 0 ", "5 cubed is 125 ok"}},
        {"2 LOAD", {"", "1 2 Fizz 4 Buzz Fizz 7 8 Fizz Buzz 11 Fizz 13 14 FizzBuzz ok"}},
        {"3 LOAD", {"", " dec hex    binary", "   0   0         0", "   1   1         1", "   2   2        10"}},
        {"4 LOAD", {"", "screen 0 16 lines", "screen 1 7 lines"}},
        {"5 LOAD", {"", "*", "**", "***", "****", "*****", "******ok"}},
        {"7 SQUARE . 2000 2001 .USED", {"49 ", "screen 2000 0 lines", "screen 2001 0 linesok"}},
    };
    std::string typed;
    for (const Example& e : examples) typed += e.typed + "\n";
    const std::vector<std::string> lines = run(typed);
    for (const Example& e : examples) {
        auto at = std::find(lines.begin(), lines.end(), e.typed + " " + e.output[0]);
        ASSERT_NE(at, lines.end()) << e.typed;
        for (size_t i = 1; i < e.output.size(); ++i) {
            ASSERT_NE(at + long(i), lines.end()) << e.typed;
            EXPECT_EQ(*(at + long(i)), e.output[i]) << e.typed << ", line " << i;
        }
    }
}

TEST_F(Workspace, EveryDocumentLoads) {
    for (const auto& entry : fs::directory_iterator(root_)) {
        if (entry.path().extension() != ".WP") continue;
        const std::string typed = "INCLUDE " + entry.path().filename().string();
        const std::vector<std::string> lines = run(typed + "\n");
        ASSERT_FALSE(lines.empty()) << typed;
        EXPECT_EQ(lines[0].rfind(typed + " ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "ok") << lines[0];
    }
}

TEST_F(Workspace, LayingItAgainKeepsTheUsersWork) {
    const std::string mine = "( my own screen )" + std::string(kScreen - 17, ' ');
    write_file(root_ / "YOURFILE.SCR", mine);
    fs::remove(root_ / "VORNE.DOW");
    lay();
    EXPECT_EQ(read_file(root_ / "YOURFILE.SCR"), mine);
    EXPECT_EQ(read_file(root_ / "VORNE.DOW"), read_file(fs::path(WORKSPACE_FILES) / "VORNE.DOW"))
        << "a file that went missing is laid again";
}

}  // namespace

// make clean removes the build trees and nothing else: the workspace at
// the top of the checkout keeps the user's screens. The Makefile runs in a
// copy of its own, beside stand-ins for the trees.
TEST(MakeClean, KeepsTheWorkspace) {
    if (!vorne::test::tool_installed("make")) GTEST_SKIP() << "make is not installed";
    const vorne::test::ScratchFolder checkout;
    ASSERT_FALSE(checkout.path().empty());
    fs::copy_file(MAKEFILE, checkout.path() / "Makefile");
    for (const char* tree : {"build", "build-sanitize"}) checkout.write(std::string(tree) + "/CMakeCache.txt", "x");
    const std::string mine = "( my own screen )" + std::string(kScreen - 17, ' ');
    checkout.write("workspace/YOURFILE.SCR", mine);

    // As a user types it: none of the variables of a make that runs this
    // test (make sanitize sets BUILD) reaches it.
    vorne::test::ToolOptions as_typed;
    as_typed.environment = {"MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES", "BUILD"};
    const auto cleaned = run_tool({"make", "-s", "-C", checkout.path().string(), "clean"}, as_typed);
    ASSERT_EQ(cleaned.status, 0) << describe(cleaned);
    EXPECT_FALSE(checkout.exists("build"));
    EXPECT_FALSE(checkout.exists("build-sanitize"));
    EXPECT_EQ(checkout.read("workspace/YOURFILE.SCR"), mine);
}
