#include "pc/printer.hpp"

#include <spawn.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/page_printer.hpp"
#include "pc/pdf_pages.hpp"

namespace vorne {

namespace {

constexpr size_t kBufferLimit = 4096;
// A wait for the sink looks whether to give up this often.
constexpr std::chrono::milliseconds kWaitStep{20};

// A command that has exited makes the next write raise SIGPIPE, which would
// end vorne. Writes happen with SIGPIPE blocked in this thread, and a
// SIGPIPE raised meanwhile is taken off the pending set before unblocking.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigpipeBlock() {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&previous_, SIGPIPE)) {
            timespec no_wait{0, 0};
            sigtimedwait(&pipe_, nullptr, &no_wait);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
};

bool names_pdf(const std::string& target) {
    constexpr std::string_view kSuffix = ".pdf";
    if (target.size() <= kSuffix.size()) return false;
    for (size_t i = 0; i < kSuffix.size(); ++i) {
        char c = target[target.size() - kSuffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kSuffix[i]) return false;
    }
    return true;
}

}  // namespace

bool printer_command_found(const std::string& command, std::string& program) {
    const size_t begin = command.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        program.clear();
        return false;
    }
    program = command.substr(begin, command.find_first_of(" \t", begin) - begin);
    if (program.find_first_of("'\"$`\\(){}<>|;&*?[]~=#!") != std::string::npos || program.front() == '-') return true;
    // The shell's own lookup, quietly: its status says whether it found the word.
    const char* argv[] = {"sh", "-c", "command -v \"$1\" >/dev/null 2>&1", "sh", program.c_str(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Printer::Printer(const std::string& target, PrinterFile drive_file) : drive_file_(std::move(drive_file)) {
    if (!target.empty() && target.front() == '|') {
        kind_ = Kind::Command;
        command_ = target.substr(1);
    } else if (target.empty()) {
        kind_ = Kind::DriveFile;
        file_ = std::string("C:\\") + kDefaultFileName;
    } else {
        kind_ = names_pdf(target) ? Kind::Pdf : Kind::File;
        file_ = target;
    }
}

Printer::~Printer() { close(); }

std::string Printer::name() const {
    return kind_ == Kind::Command ? "printer command '" + command_ + "'" : "printer file " + file_.string();
}

void Printer::fail(const std::string& what) {
    failed_ = true;
    if (error_.empty()) error_ = what;
    buffer_.clear();
}

void Printer::start() {
    if (kind_ == Kind::Command) {
        std::string program;
        if (!printer_command_found(command_, program)) {
            throw PrinterError(name() + ": " + (program.empty() ? "no command" : program + ": command not found"));
        }
        return;
    }
    if (kind_ == Kind::DriveFile || sink_ >= 0 || pdf_) return;
    if (kind_ == Kind::File) open_file(false);
    else open();
    if (failed_) {
        const std::string why = error_;
        failed_ = false;
        error_.clear();
        throw PrinterError(why);
    }
}

void Printer::open() {
    switch (kind_) {
        case Kind::Command: start_command(); break;
        case Kind::DriveFile: {
            std::string why;
            sink_ = drive_file_.open ? drive_file_.open(why) : -1;
            if (sink_ < 0) fail(name() + ": " + why);
            break;
        }
        case Kind::File: open_file(true); break;
        case Kind::Pdf: open_pdf(); break;
    }
}

// Without waiting: a FIFO that nobody reads yet refuses the open (ENXIO).
// Before the run that is no fault; when bytes come, the open is tried
// again until a reader is there or the owner gives up.
void Printer::open_file(bool wait) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    for (;;) {
        sink_ = ::open(file_.c_str(), kFlags, 0666);
        if (sink_ >= 0) return;
        const int error = errno;
        if (error == EINTR) continue;
        struct stat info {};
        const bool unread_fifo = error == ENXIO && ::stat(file_.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
        if (!unread_fifo) return fail(name() + ": " + std::strerror(error));
        if (!wait) return;
        if (give_up_ && give_up_()) return fail(name() + ": nobody read it before the run ended");
        std::this_thread::sleep_for(kWaitStep);
    }
}

// The command runs under the shell with a pipe as its standard input; the
// end the bytes go into is written without waiting.
void Printer::start_command() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return fail(name() + ": " + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    const char* argv[] = {"sh", "-c", command_.c_str(), nullptr};
    std::fflush(nullptr);  // the command shares our standard output; leave nothing half-written
    const int spawned = ::posix_spawn(&command_pid_, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv),
                                      environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (spawned != 0) {
        ::close(ends[1]);
        command_pid_ = -1;
        return fail(name() + ": " + std::strerror(spawned));
    }
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    sink_ = ends[1];
}

// Its input closed, the command has kCommandGrace to end; a command still
// running then is left to itself.
void Printer::end_command() {
    ::close(sink_);
    sink_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + kCommandGrace;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(command_pid_, &status, WNOHANG);
        if (ended == command_pid_) break;
        if (ended < 0 && errno == EINTR) continue;
        if (ended < 0) {
            status = 0;  // reaped elsewhere: nothing to tell
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (error_.empty()) {
                error_ = name() + ": still running " + std::to_string(kCommandGrace.count()) +
                         " ms after its input was closed; left running";
            }
            command_pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    command_pid_ = -1;
    if (status != 0 && !failed_ && error_.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        error_ = name() + " ended with status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
}

void Printer::open_pdf() {
    std::string why;
    pdf_ = PdfPages::create(file_, why);
    if (!pdf_) return fail(name() + ": " + why);
    pages_ = std::make_unique<PagePrinter>([this](const PrintedPage& page) { pdf_->draw(page); });
}

void Printer::put(uint8_t byte) {
    if (failed_) return;
    if (sink_ < 0 && !pdf_) open();
    if (failed_) return;
    if (pages_) return pages_->put(byte);
    buffer_.push_back(char(byte));
    if (buffer_.size() >= kBufferLimit) flush();
}

// Until the sink is ready for `events`, or the owner gives up (false).
bool Printer::wait_for(int events) {
    for (;;) {
        pollfd ready{sink_, short(events), 0};
        if (::poll(&ready, 1, int(kWaitStep.count())) > 0) return true;
        if (give_up_ && give_up_()) return false;
    }
}

void Printer::write_out(const char* bytes, size_t count) {
    if (kind_ == Kind::DriveFile && !(drive_file_.make_room && drive_file_.make_room(sink_, count))) {
        return fail(name() + ": drive C: is full");
    }
    SigpipeBlock block;
    size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(sink_, bytes + done, count - done);
        if (put > 0) {
            done += size_t(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && errno == EAGAIN) {
            if (!wait_for(POLLOUT)) return fail(name() + ": did not take its bytes before the run ended");
        } else {
            return fail(name() + ": " + (put < 0 ? std::strerror(errno) : "write error"));
        }
    }
}

void Printer::flush() {
    if (sink_ < 0 || buffer_.empty()) return;
    write_out(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void Printer::close() {
    if (pdf_) {
        pages_->finish();
        std::string why;
        if (!pdf_->finish(why) && !failed_) fail(name() + ": " + why);
        pages_.reset();
        pdf_.reset();
        failed_ = false;
        return;
    }
    if (sink_ < 0) return;
    flush();
    if (kind_ == Kind::Command) {
        SigpipeBlock block;
        end_command();
    } else {
        if (kind_ == Kind::DriveFile && drive_file_.closed) drive_file_.closed();
        ::close(sink_);
        sink_ = -1;
    }
    failed_ = false;
}

}  // namespace vorne
