// What the PC needs from the world outside it: a keyboard, a way to show the
// text screen, and a listener for the characters the program writes. The
// terminal and the batch front end (host/term) implement it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cpu/memory.hpp"

namespace vorne {

// A second break this soon after one that the program has not answered (it
// has not asked for a key since) leaves vorne, as the host key does; a
// front end may show the user that window.
inline constexpr std::chrono::milliseconds kBreakAnswerTime{2000};

// A key as the BIOS delivers it: scan code in the high byte, ASCII code in
// the low byte (0 for an extended key such as F1 or a cursor key).
struct Key {
    uint16_t code = 0;
    uint8_t ascii() const { return uint8_t(code); }
    uint8_t scan() const { return uint8_t(code >> 8); }
};

// The state of the text screen a front end shows: page 0 of video memory
// (pc/text_screen.hpp) and the cursor.
struct ScreenView {
    const Memory& memory;
    uint8_t cursor_row = 0;
    uint8_t cursor_col = 0;
    bool cursor_visible = true;
};

class Frontend {
public:
    virtual ~Frontend() = default;

    // A key if one is waiting, without waiting for one.
    virtual std::optional<Key> poll_key() = 0;

    // Wait for a key. Empty when no key will ever come (batch input is used
    // up, or the user pressed the host key to leave) and when a break ends
    // the wait (take_break() then says so).
    virtual std::optional<Key> wait_key() = 0;

    // The same, giving up when the steady clock reaches `deadline`. Front
    // ends that never block need not tell the two apart.
    virtual std::optional<Key> wait_key_until(std::chrono::steady_clock::time_point deadline) {
        (void)deadline;
        return wait_key();
    }

    // Every character the program writes through the BIOS teletype or the
    // DOS console output, in order, after video memory has been updated.
    // The batch front end prints these; the terminal shows video memory.
    virtual void console_output(uint8_t ch) = 0;

    // Show the screen as it now stands. Called often; cheap when unchanged.
    virtual void refresh(const ScreenView& screen) = 0;

    virtual void bell() = 0;

    // The user asked to leave (the host key): the PC ends the program.
    virtual bool quit_requested() = 0;

    // The user asked for a break (the break key, SIGINT in batch mode, a
    // break in batch input): true once for each. The PC raises the break
    // interrupt for it.
    virtual bool take_break() { return false; }

    // The run must end when the steady clock reaches `deadline` (none: no
    // limit): a front end that waits for anything of its own (standard
    // output that nobody reads) gives up then.
    virtual void limit_waits(std::optional<std::chrono::steady_clock::time_point> deadline) { (void)deadline; }

    // Why what the program writes can no longer be shown ("standard output:
    // No space left on device"); empty while all is well. The PC ends the
    // run (OutputError) once there is one.
    virtual std::string output_failure() const { return {}; }

    // Batch input is used up: no key will ever arrive. A program that keeps
    // polling for a key after this is waiting in vain, and the PC ends it.
    virtual bool input_ended() const { return false; }
};

}  // namespace vorne
