#include "term/terminal_restore.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vorne {
namespace {

// The signals whose default action ends the process.
constexpr std::array<int, 17> kEndingSignals = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGSEGV,
    SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ,
};

// What a signal handler needs to put the terminal back. A handler cannot be
// handed an object, so this one record is shared with it; TerminalRestore
// owns it while it lives, and only one may live at a time.
struct SavedTerminal {
    volatile sig_atomic_t active = 0;     // a TerminalRestore exists
    volatile sig_atomic_t mode_armed = 0;  // the saved mode still needs restoring
    volatile sig_atomic_t reset_armed = 0; // the screen still needs its reset bytes
    int fd = -1;
    int out_fd = -1;
    termios mode{};
    char reset[512] = {};
    size_t reset_length = 0;
    std::array<struct sigaction, kEndingSignals.size()> previous{};
    std::array<bool, kEndingSignals.size()> caught{};
    bool exit_hook_installed = false;
};

SavedTerminal saved;

// Only async-signal-safe calls here: write and tcsetattr.
void restore_terminal() {
    if (saved.reset_armed) {
        saved.reset_armed = 0;
        size_t done = 0;
        while (done < saved.reset_length) {
            const ssize_t n = ::write(saved.out_fd, saved.reset + done, saved.reset_length - done);
            if (n <= 0) break;
            done += size_t(n);
        }
    }
    if (saved.mode_armed) {
        saved.mode_armed = 0;
        ::tcsetattr(saved.fd, TCSANOW, &saved.mode);
    }
}

extern "C" void restore_on_signal(int signal_number) {
    restore_terminal();
    // The handler was installed to run once (SA_RESETHAND): raised again,
    // the signal now does what it would have done without vorne, as soon as
    // this handler returns.
    ::raise(signal_number);
}

extern "C" void restore_at_exit() { restore_terminal(); }

}  // namespace

TerminalRestore::TerminalRestore(int fd) {
    if (saved.active) throw std::logic_error("the terminal is already being looked after");
    if (::tcgetattr(fd, &saved.mode) != 0) throw std::runtime_error("cannot read the terminal's mode");
    saved.fd = fd;
    saved.reset_length = 0;
    saved.active = 1;
    saved.mode_armed = 1;

    if (!saved.exit_hook_installed) {
        std::atexit(restore_at_exit);
        saved.exit_hook_installed = true;
    }

    for (size_t i = 0; i < kEndingSignals.size(); ++i) {
        saved.caught[i] = false;
        if (::sigaction(kEndingSignals[i], nullptr, &saved.previous[i]) != 0) continue;
        // A signal someone chose to ignore (nohup, for one) stays ignored;
        // one with a handler of its own keeps it.
        if (saved.previous[i].sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = restore_on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        saved.caught[i] = ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
    }
}

TerminalRestore::~TerminalRestore() {
    for (size_t i = 0; i < kEndingSignals.size(); ++i) {
        if (saved.caught[i]) ::sigaction(kEndingSignals[i], &saved.previous[i], nullptr);
        saved.caught[i] = false;
    }
    restore_terminal();
    saved.active = 0;
}

void TerminalRestore::set_reset_sequence(int out_fd, std::string_view bytes) {
    saved.reset_armed = 0;
    const size_t length = std::min(bytes.size(), sizeof saved.reset);
    std::memcpy(saved.reset, bytes.data(), length);
    saved.reset_length = length;
    saved.out_fd = out_fd;
    saved.reset_armed = 1;
}

void TerminalRestore::screen_restored() { saved.reset_armed = 0; }

}  // namespace vorne
