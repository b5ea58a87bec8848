#include "terminal_run.hpp"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace vorne::test {

TerminalRun::TerminalRun(const std::vector<std::string>& argv, const std::string& term) {
    if (argv.empty()) throw std::runtime_error("TerminalRun: no program named");
    std::vector<std::string> words = argv;
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        if (term.empty()) ::unsetenv("TERM");
        else ::setenv("TERM", term.c_str(), 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
}

TerminalRun::~TerminalRun() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
}

void TerminalRun::settle() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[4096];
    int wait_ms = 1000;
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, wait_ms) <= 0) return;
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) return;
        drawn_.append(buffer, size_t(got));
        wait_ms = 150;
    }
}

void TerminalRun::press(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        throw std::runtime_error("TerminalRun: the key could not be written");
    settle();
}

void TerminalRun::type(const std::string& text) {
    for (char c : text) press(std::string(1, c));
}

int TerminalRun::wait() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (std::chrono::steady_clock::now() < give_up) {
        settle();
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            settle();
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    return -1;
}

}  // namespace vorne::test
