// The front end for runs without a terminal: keys come from a file
// descriptor (standard input), and what the program writes to the console
// goes to a stream as text. The screen itself is not shown; `--screen`
// prints it at the end. A break comes from SIGINT (through a BreakSignal)
// or from the input: the bytes 00h 00h, the code the BIOS gives
// Control+Break, are a break once the program has taken every key before
// them.
#pragma once

#include <chrono>
#include <deque>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "pc/frontend.hpp"
#include "term/batch_io.hpp"
#include "term/break_signal.hpp"

namespace vorne {

class BatchFrontend : public Frontend {
public:
    // A break in the input is taken when the program asks for a key with it
    // next, or when the machine has looked for breaks this many times (once
    // a slice of instructions, so about a million instructions) without the
    // program asking: a program that reads no keys can be broken too, yet
    // one that has just read its line first runs what it read.
    static constexpr unsigned kBreakPatience = 64;

    // Reads keys from `input_fd` (not closed here) and writes text to `out`;
    // what it has to say about the input goes to `notes` (once each). With
    // a `signal`, SIGINT is a break.
    BatchFrontend(int input_fd, std::ostream& out, std::ostream& notes = std::cerr,
                  BreakSignal* signal = nullptr);
    // The same, writing the text to the descriptor `output_fd` (not closed
    // here) without ever blocking past the run's deadline: a write that
    // nobody takes waits until then and gives up, and one that SIGINT
    // interrupts is taken up again once the break has reached the program.
    BatchFrontend(int input_fd, int output_fd, std::ostream& notes = std::cerr, BreakSignal* signal = nullptr);
    ~BatchFrontend() override;

    BatchFrontend(const BatchFrontend&) = delete;
    BatchFrontend& operator=(const BatchFrontend&) = delete;

    // A key is waiting when input has arrived that makes one: everything in
    // a file counts as typed ahead; a pipe counts what its writer has sent.
    std::optional<Key> poll_key() override;
    std::optional<Key> wait_key() override;
    std::optional<Key> wait_key_until(std::chrono::steady_clock::time_point deadline) override;
    void console_output(uint8_t ch) override;
    void refresh(const ScreenView&) override {}
    void bell() override {}  // the bell is in the text already, as 07h
    bool quit_requested() override { return false; }
    bool take_break() override;
    bool input_ended() const override;
    void limit_waits(std::optional<std::chrono::steady_clock::time_point> deadline) override { deadline_ = deadline; }

    // Writes out everything so far, ending a CR still held back when `final`.
    void flush(bool final = false);

    // Writes text of vorne's own (the final screen) after the program's,
    // the same way: never past the deadline.
    void write_text(const std::string& text);

    // Why the text could not be written ("standard output: No space left
    // on device"), empty while all went well. Once writing has failed, no
    // more keys come, and the machine ends the run.
    const std::string& output_error() const { return output_error_; }
    std::string output_failure() const override { return output_error_; }

    // Whether the text written so far ends with a complete line.
    bool at_line_start() const { return encoder_.at_line_start(); }

private:
    // Reads what input there is, waiting up to `timeout_ms` for some (-1:
    // as long as it takes). Returns false once the input has ended.
    bool read_input(int timeout_ms);
    std::optional<Key> take_key();
    // The next key, or none when a break is next (the program has then
    // asked with the break next).
    std::optional<Key> key_unless_break();
    bool break_next() const { return !keys_.empty() && keys_.front().code == kBreakCode; }
    bool signalled() const { return signal_ != nullptr && signal_->pending(); }

    static constexpr uint16_t kBreakCode = 0x0000;
    void write_out();
    void write_to_descriptor();

    int fd_;
    std::ostream* out_ = nullptr;  // the text goes to this stream, or else
    int out_fd_ = -1;              // to this descriptor
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    bool output_abandoned_ = false;  // the deadline passed with text nobody took
    std::ostream& notes_;
    BreakSignal* signal_;
    bool break_asked_ = false;     // the program asked for a key with a break next
    unsigned break_patience_ = 0;  // looks for a break with one next
    bool substitute_noted_ = false;
    BatchKeyDecoder decoder_;
    BatchTextEncoder encoder_;
    std::deque<Key> keys_;
    std::vector<Key> decoded_;
    std::string text_;
    bool input_done_ = false;
    std::string output_error_;
};

}  // namespace vorne
