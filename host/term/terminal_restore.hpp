// Puts the terminal back as vorne found it, however vorne ends: normally,
// through an exception, through exit(), or by a signal. The signal path may
// only do what a signal handler can safely do, so everything it needs (the
// saved terminal mode and the bytes that reset the screen) is prepared here
// in advance; it writes those bytes, restores the mode, and lets the signal
// take its ordinary course.
#pragma once

#include <string_view>

namespace vorne {

class TerminalRestore {
public:
    // Saves the mode of the terminal at `fd` and catches the signals that
    // would end vorne. Only one may exist at a time.
    explicit TerminalRestore(int fd);
    ~TerminalRestore();

    TerminalRestore(const TerminalRestore&) = delete;
    TerminalRestore& operator=(const TerminalRestore&) = delete;

    // The bytes that return the screen to normal (leave the full-screen
    // mode, show the cursor, plain attributes), written to `out_fd` on an
    // abnormal end. Too long a sequence is cut short.
    void set_reset_sequence(int out_fd, std::string_view bytes);

    // The normal way out has put the screen right: from now on only the
    // saved mode is restored.
    void screen_restored();
};

}  // namespace vorne
