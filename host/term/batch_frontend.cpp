#include "term/batch_frontend.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>


namespace vorne {
namespace {

// Output is handed to the stream in pieces of about this size.
constexpr size_t kTextChunk = 4096;
// A wait with a deadline looks up at least this often (milliseconds).
constexpr int kLongestWaitMs = 1000;
// A wait looks this often whether SIGINT came, when SIGINT is a break.
constexpr int kSignalCheckMs = 50;
// A write to a pipe of at most this many bytes, once the pipe is ready for
// writing, does not block.
constexpr size_t kAtomicWrite = PIPE_BUF;

}  // namespace

BatchFrontend::BatchFrontend(int input_fd, std::ostream& out, std::ostream& notes, BreakSignal* signal)
    : fd_(input_fd), out_(&out), notes_(notes), signal_(signal) {}

BatchFrontend::BatchFrontend(int input_fd, int output_fd, std::ostream& notes, BreakSignal* signal)
    : fd_(input_fd), out_fd_(output_fd), notes_(notes), signal_(signal) {}

BatchFrontend::~BatchFrontend() { flush(true); }

std::optional<Key> BatchFrontend::take_key() {
    if (keys_.empty()) return std::nullopt;
    Key key = keys_.front();
    keys_.pop_front();
    return key;
}

bool BatchFrontend::read_input(int timeout_ms) {
    if (input_done_) return false;
    // A wait that SIGINT may end looks for input a while at a time, so that
    // a signal between two looks is not missed; the signal ends the look.
    if (signal_ != nullptr && timeout_ms != 0)
        timeout_ms = timeout_ms < 0 ? kSignalCheckMs : std::min(timeout_ms, kSignalCheckMs);
    if (timeout_ms >= 0) {
        pollfd p{fd_, POLLIN, 0};
        int ready = 0;
        do ready = ::poll(&p, 1, timeout_ms);
        while (ready < 0 && errno == EINTR && signal_ == nullptr);
        // POLLHUP with no data left, or an error, is the end of the input,
        // which the read below finds.
        if (ready == 0 || (ready < 0 && errno == EINTR)) return true;
    }

    unsigned char buffer[4096];
    ssize_t got = 0;
    do got = ::read(fd_, buffer, sizeof buffer);
    while (got < 0 && errno == EINTR);

    decoded_.clear();
    if (got <= 0) {
        // An unreadable input ends the same way as a used-up one: no key
        // will come.
        input_done_ = true;
        decoder_.finish(decoded_);
    } else {
        for (ssize_t i = 0; i < got; ++i) decoder_.feed(buffer[i], decoded_);
    }
    keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
    if (!substitute_noted_ && decoder_.first_substituted()) {
        substitute_noted_ = true;
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(*decoder_.first_substituted()));
        notes_ << "vorne: the input holds " << code << ", which the PC's character set lacks; it and any"
               << " other such character are typed as \u25A0 (FEh)\n"
               << std::flush;
    }
    return !input_done_;
}

std::optional<Key> BatchFrontend::key_unless_break() {
    if (break_next()) {
        break_asked_ = true;
        return std::nullopt;
    }
    return take_key();
}

std::optional<Key> BatchFrontend::poll_key() {
    if (keys_.empty()) read_input(0);
    if (keys_.empty() && !text_.empty()) flush();
    if (!output_error_.empty()) return std::nullopt;
    return key_unless_break();
}

std::optional<Key> BatchFrontend::wait_key() {
    flush();
    if (!output_error_.empty()) return std::nullopt;
    while (keys_.empty() && !signalled() && read_input(-1)) {
    }
    return key_unless_break();
}

std::optional<Key> BatchFrontend::wait_key_until(std::chrono::steady_clock::time_point deadline) {
    flush();
    if (!output_error_.empty()) return std::nullopt;
    while (keys_.empty() && !signalled()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (!read_input(int(std::min<std::chrono::milliseconds::rep>(left.count(), kLongestWaitMs)))) break;
    }
    return key_unless_break();
}

bool BatchFrontend::take_break() {
    if (signal_ != nullptr && signal_->take()) return true;
    if (keys_.empty()) read_input(0);
    if (!break_next()) return false;
    if (!break_asked_ && ++break_patience_ < kBreakPatience) return false;
    keys_.pop_front();
    break_asked_ = false;
    break_patience_ = 0;
    return true;
}

bool BatchFrontend::input_ended() const { return input_done_ && keys_.empty(); }

void BatchFrontend::console_output(uint8_t ch) {
    encoder_.put(ch, text_);
    if (text_.size() >= kTextChunk) write_out();
}

void BatchFrontend::flush(bool final) {
    if (final) encoder_.finish(text_);
    write_out();
}

void BatchFrontend::write_text(const std::string& text) {
    text_ += text;
    write_out();
}

// Text that cannot be written (a full disk, a closed output, a pipe whose
// reader has gone while SIGPIPE is ignored) is not dropped in silence.
void BatchFrontend::write_out() {
    if (!output_error_.empty() || output_abandoned_) {
        text_.clear();
        return;
    }
    if (out_ == nullptr) return write_to_descriptor();
    errno = 0;
    *out_ << text_;
    out_->flush();
    text_.clear();
    if (!*out_) {
        output_error_ = std::string("standard output: ") + (errno != 0 ? std::strerror(errno) : "write error");
    }
}

// The text goes out as the reader takes it, a pipe's worth at a time once
// the descriptor is ready, so that no write blocks. While nobody takes it,
// the wait looks every so often whether the deadline has passed (the rest
// of the text is then given up: the run is over) or SIGINT has come (the
// rest waits for the next write: the program hears the break first). An
// interrupted write is simply made again.
void BatchFrontend::write_to_descriptor() {
    size_t done = 0;
    while (done < text_.size()) {
        int wait_ms = kSignalCheckMs;
        if (deadline_) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now()).count();
            wait_ms = int(std::clamp<decltype(left)>(left, 0, kSignalCheckMs));
        }
        pollfd p{out_fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, signalled() ? 0 : wait_ms);
        if (ready < 0 && errno != EINTR) {
            output_error_ = std::string("standard output: ") + std::strerror(errno);
            done = text_.size();
            break;
        }
        if (ready <= 0) {
            if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
                output_abandoned_ = true;
                done = text_.size();
                break;
            }
            if (signalled()) break;
            continue;
        }
        const ssize_t put = ::write(out_fd_, text_.data() + done, std::min(kAtomicWrite, text_.size() - done));
        if (put > 0) {
            done += size_t(put);
        } else if (put < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            output_error_ = std::string("standard output: ") + (put < 0 ? std::strerror(errno) : "write error");
            done = text_.size();
            break;
        }
    }
    text_.erase(0, done);
}

}  // namespace vorne
