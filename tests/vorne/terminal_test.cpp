// vorne's own behaviour at a terminal: the terminals it refuses, how it
// says that leaving loses what the program had not written, and how a
// break that the program leaves unanswered is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.hpp"
#include "nasm_programs.hpp"
#include "scratch_folder.hpp"
#include "terminal_run.hpp"

namespace fs = std::filesystem;

namespace {

using vorne::test::TerminalRun;

constexpr const char* kF12 = "\033[24~";
constexpr const char* kControlC = "\003";
constexpr const char* kLost = "what the program had not written (changed blocks in their buffers) is lost";
constexpr const char* kBreakNotice = "no answer to the break: a second one now leaves vorne";

class AtTheTerminal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(root_.empty()) << "no scratch folder could be made"; }

    // The DOS program that hears no break, assembled into the folder.
    fs::path deaf_program() {
        const fs::path program = root_ / "DEAF.COM";
        const auto made = vorne::test::assemble_program("deaf.asm", program);
        EXPECT_EQ(made.status, 0) << describe(made);
        return program;
    }

    vorne::test::ScratchFolder folder_;
    fs::path root_ = folder_.path();
};

// A terminal that cannot place the cursor would show the screen garbled:
// it is refused as a missing TERM is, with the same words and status.
TEST_F(AtTheTerminal, ATerminalThatCannotPlaceTheCursorIsRefused) {
    const struct {
        std::string term;  // empty: not set
        std::string why;
    } cases[] = {{"dumb", "TERM=dumb"}, {"", "TERM is not set"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TerminalRun vorne({VORNE_BINARY, "--root", root_.string()}, c.term);
        ASSERT_TRUE(vorne.started());
        EXPECT_EQ(vorne.wait(), 2);
        EXPECT_NE(vorne.drawn().find("vorne: the terminal cannot place the cursor (" + c.why + "): set TERM"),
                  std::string::npos)
            << vorne.drawn();
        EXPECT_EQ(vorne.drawn().find("Vorne Forth"), std::string::npos) << "the system never started";
    }
}

// F12 leaves at once and says what that costs: the changed block stays
// unwritten.
TEST_F(AtTheTerminal, TheHostKeySaysThatUnwrittenChangesAreLost) {
    vorne::test::write_file(root_ / "YOURFILE.SCR", std::string(1024, ' '));
    TerminalRun vorne({VORNE_BINARY, "--root", root_.string()}, "xterm");
    ASSERT_TRUE(vorne.started());
    vorne.settle();
    vorne.press("\" MINE\" COUNT 2000 BLOCK SWAP CMOVE UPDATE\r");
    // The system ran the line: its "ok" follows the echo (curses may move
    // the cursor in between).
    const std::size_t echo = vorne.drawn().find("UPDATE");
    ASSERT_NE(echo, std::string::npos) << vorne.drawn();
    ASSERT_NE(vorne.drawn().find("ok", echo), std::string::npos) << vorne.drawn();
    vorne.press(kF12);
    EXPECT_EQ(vorne.wait(), 0);
    EXPECT_NE(vorne.drawn().find(std::string("vorne: left at F12: ") + kLost), std::string::npos) << vorne.drawn();
    EXPECT_EQ(vorne::test::read_file(root_ / "YOURFILE.SCR"), std::string(1024, ' '));
}

// A break the program does not answer rings the bell and puts a word on
// the last row; the second break leaves, with the same warning as F12.
TEST_F(AtTheTerminal, AnUnansweredBreakIsShownAndTheSecondLeaves) {
    if (!vorne::test::have_nasm()) GTEST_SKIP() << "nasm is not installed: the run of a DOS program is skipped";
    const fs::path program = deaf_program();
    TerminalRun vorne({VORNE_BINARY, "--root", root_.string(), "--image", program.string()}, "xterm");
    ASSERT_TRUE(vorne.started());
    vorne.settle();
    const std::size_t ready = vorne.drawn().find("ready");
    ASSERT_NE(ready, std::string::npos) << vorne.drawn();
    vorne.press(kControlC);
    vorne.settle();
    ASSERT_NE(vorne.drawn().find(kBreakNotice, ready), std::string::npos) << vorne.drawn();
    EXPECT_NE(vorne.drawn().find('\a', ready), std::string::npos) << "the bell rang";
    vorne.press(kControlC);
    EXPECT_EQ(vorne.wait(), 0);
    EXPECT_NE(vorne.drawn().find(std::string("the program did not answer the break; left after the second: ") + kLost),
              std::string::npos)
        << vorne.drawn();
}

// The system answers a break at once: no word on the last row then.
TEST_F(AtTheTerminal, AnAnsweredBreakShowsNoNotice) {
    TerminalRun vorne({VORNE_BINARY, "--root", root_.string()}, "xterm");
    ASSERT_TRUE(vorne.started());
    vorne.settle();
    vorne.press(": FOREVER BEGIN AGAIN ;\rFOREVER\r");
    vorne.press(kControlC);
    vorne.settle();
    vorne.press("1 2 + .\r");
    EXPECT_NE(vorne.drawn().find("break"), std::string::npos) << vorne.drawn();
    EXPECT_EQ(vorne.drawn().find(kBreakNotice), std::string::npos) << vorne.drawn();
    vorne.press("BYE\r");
    EXPECT_EQ(vorne.wait(), 0);
}

}  // namespace
