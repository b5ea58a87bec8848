// The editor driven through vorne's terminal front end, as a user at a
// terminal drives it: vorne runs on a pseudo-terminal of 80 by 25, and the
// keys arrive as the escape sequences terminals send for them. Every key
// of the editor's table is pressed once at least, and the blocks on disk
// after BYE show that each one did its work.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "files.hpp"
#include "scratch_folder.hpp"
#include "terminal_run.hpp"

namespace fs = std::filesystem;

namespace {

using vorne::test::read_file;

// A screen of 16 lines, each padded to 64 characters.
std::string screen_of(const std::vector<std::string>& lines) {
    std::string block;
    for (const std::string& line : lines) block += line + std::string(64 - line.size(), ' ');
    return block + std::string(1024 - block.size(), ' ');
}

// What one terminal sends for the keys the editor uses.
struct TerminalKind {
    const char* name;  // of the test
    const char* term;  // TERM for vorne
    std::vector<std::string> f;  // F1 to F10 at 1 to 10
    std::string up, down, right, left, home, end;
    std::string backspace;
    std::string alt_a;
    std::string insert = "\033[2~", del = "\033[3~", page_up = "\033[5~", page_down = "\033[6~";
};

const std::vector<std::string> kXtermFunctionKeys = {
    "", "\033OP", "\033OQ", "\033OR", "\033OS", "\033[15~", "\033[17~", "\033[18~", "\033[19~", "\033[20~", "\033[21~"};

const std::vector<TerminalKind> kTerminals = {
    // xterm in the cursor key mode that curses asks for, Alt sending Esc.
    {"Xterm", "xterm", kXtermFunctionKeys, "\033OA", "\033OB", "\033OC", "\033OD", "\033OH", "\033OF", "\177",
     "\033a"},
    // xterm's keys in its other cursor key mode, in a terminal whose
    // description knows neither those nor xterm's Home and End, Backspace
    // as 08h, and Alt-A typed as F11 A, for a terminal that cannot send it.
    {"XtermKeysInScreen", "screen", kXtermFunctionKeys, "\033[A", "\033[B", "\033[C", "\033[D", "\033[H",
     "\033[F", "\b", "\033[23~a"},
    // A program inside tmux or screen gets these.
    {"TmuxAndScreen", "screen", kXtermFunctionKeys, "\033OA", "\033OB", "\033OC", "\033OD", "\033[1~", "\033[4~",
     "\177", "\033a"},
    {"LinuxConsole", "linux",
     {"", "\033[[A", "\033[[B", "\033[[C", "\033[[D", "\033[[E", "\033[17~", "\033[18~", "\033[19~", "\033[20~",
      "\033[21~"},
     "\033[A", "\033[B", "\033[C", "\033[D", "\033[1~", "\033[4~", "\177", "\033a"},
    // rxvt's keys where the description is vt100's, which has no Home,
    // End, Ins, Del or pages at all; F10 as F11 0.
    {"RxvtKeysInVt100", "vt100",
     {"", "\033[11~", "\033[12~", "\033[13~", "\033[14~", "\033[15~", "\033[17~", "\033[18~", "\033[19~",
      "\033[20~", "\033[23~0"},
     "\033[A", "\033[B", "\033[C", "\033[D", "\033[7~", "\033[8~", "\177", "\033a"},
};

void PrintTo(const TerminalKind& kind, std::ostream* out) { *out << kind.name << ", TERM=" << kind.term; }

class EditorAtTheTerminal : public ::testing::TestWithParam<TerminalKind> {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.empty()) << "no scratch folder could be made";
        vorne::test::write_file(root_ / "YOURFILE.SCR",
                                screen_of({"alpha beta gamma", "second line", "third", "fourth", "fifth", "sixth"}) +
                                    screen_of({"next screen"}));
    }

    vorne::test::ScratchFolder folder_;
    fs::path root_ = folder_.path();
};

TEST_P(EditorAtTheTerminal, EveryKeyOfTheTableReachesTheBlock) {
    const TerminalKind& k = GetParam();
    vorne::test::TerminalRun vorne({VORNE_BINARY, "--root", root_.string()}, k.term);
    ASSERT_TRUE(vorne.started());
    vorne.settle();

    vorne.type("2000 EDIT\r");
    // Cursor keys and typing over: alpha becomes alYha, ! after gamma.
    vorne.press(k.right), vorne.press(k.right), vorne.type("X");
    vorne.press(k.down), vorne.press(k.up), vorne.press(k.left), vorne.type("Y");
    vorne.press(k.end), vorne.press(k.home), vorne.press(k.end), vorne.type("!");
    // Insert mode at the line start, then Del: ZlYha.
    vorne.press(k.insert), vorne.press(k.home), vorne.type("Z"), vorne.press(k.insert), vorne.press(k.del);
    // Find beta (F3), replace it by BETA (F4); find again (F1) reaches the
    // end of the screen, where replace again (F2) puts BETA.
    vorne.press(k.f[3]), vorne.type("beta\r"), vorne.press(k.f[4]), vorne.type("BETA\r");
    vorne.press(k.f[1]), vorne.press(k.f[2]);
    // Line 1 cut (F7) and pasted over line 2 (F8); line 3 deleted (F5),
    // the next one joined to it (F6), split again (Enter); a letter typed
    // and taken back (Backspace).
    vorne.press(k.home), vorne.press(k.home), vorne.press(k.down), vorne.press(k.f[7]), vorne.press(k.f[8]);
    vorne.press(k.f[5]), vorne.press(k.f[6]), vorne.type("\r"), vorne.type("Q"), vorne.press(k.backspace);
    // One hole after screen 2000 (F9); P on it (PgDn), then back.
    vorne.press(k.f[9]), vorne.type("1\r");
    vorne.press(k.page_down), vorne.type("P"), vorne.press(k.page_down), vorne.press(k.page_up), vorne.press(k.page_up);
    // Finding beta on through the unit (F10) ends on its last screen: E.
    vorne.press(k.f[10]), vorne.type("E");
    // Marks on 2002 and 2001 (Alt-A); Ctrl-A goes to 2002 (C), back to
    // 2001 (D on line 1).
    vorne.press(k.alt_a), vorne.press(k.page_up), vorne.press(k.alt_a);
    vorne.press("\001"), vorne.type("C"), vorne.press("\001"), vorne.press(k.down), vorne.type("D");
    vorne.press("\033");
    vorne.type("BYE\r");
    ASSERT_EQ(vorne.wait(), 0);

    const std::string file = read_file(root_ / "YOURFILE.SCR");
    ASSERT_EQ(file.size(), 3u * 1024);
    std::vector<std::string> first = {"ZlYha BETA gamma!", "second line", "second line", "", "ixth"};
    first.resize(15);
    first.push_back(std::string(59, ' ') + "BETA");
    EXPECT_EQ(file.substr(0, 1024), screen_of(first));
    EXPECT_EQ(file.substr(1024, 1024), screen_of({"P", "D"}));
    std::string last = screen_of({"Cext screen"});
    last[1023] = 'E';
    EXPECT_EQ(file.substr(2048, 1024), last);
}

INSTANTIATE_TEST_SUITE_P(Terminals, EditorAtTheTerminal, ::testing::ValuesIn(kTerminals),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
