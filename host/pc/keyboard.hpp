// The BIOS keyboard: a type-ahead buffer in the BIOS data area, filled from
// the front end when a program asks for a key, and the INT 16h services.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "cpu/cpu.hpp"
#include "pc/frontend.hpp"

namespace vorne {

// How a wait for a key ended. Without a key, the keyboard says only
// whether a key could still come: why the wait was cut short (a break, the
// host key, the time limit) is for the machine to find out and act on.
struct KeyWait {
    enum class End : uint8_t {
        Key,            // `key` is the key
        NoKeyWillCome,  // no front end, or its input is used up
        CutShort,       // the front end gave up the wait for a reason of its own
    } end = End::Key;
    Key key{};
};

// Thrown by a service whose key wait ended without a key: the service
// cannot finish, and the machine decides what comes of it (the run ends,
// or the call is made again after a break).
struct KeyWaitEnded {
    KeyWait::End end;
};

class Keyboard {
public:
    // `before_wait` runs before every blocking wait for a key, so that the
    // front end shows the screen as it stands while the user thinks.
    Keyboard(Memory& memory, std::function<void()> before_wait);

    // The front end whose keys this run takes (nullptr between runs: then no
    // key will come).
    void attach(Frontend* frontend) { frontend_ = frontend; }

    // An empty buffer at the standard place, no shift keys down.
    void reset();

    // The next key without taking it; takes one from the front end when the
    // buffer is empty. A look that finds nothing once no key can come any
    // more is counted (empty_polls).
    std::optional<Key> peek();

    // Takes the next key, waiting for one (bounded by the deadline).
    KeyWait wait();

    // Drops every key in the buffer.
    void flush();

    // How often the program has asked for a key (a wait or a look), so
    // that the machine can tell whether it answered a break.
    uint64_t requests() const { return requests_; }
    // Looks that found no key after the input ended.
    uint64_t empty_polls() const { return empty_polls_; }

    // A wait for a key gives up once the steady clock reaches this; none:
    // waits are unbounded.
    void set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) { deadline_ = deadline; }

    // INT 16h. A read whose wait ends without a key throws KeyWaitEnded.
    void int16(Registers& regs);

private:
    bool empty() const;
    bool push(Key key);
    Key front() const;
    void pop();
    uint16_t advance(uint16_t pointer) const;
    void repair_pointers();

    Memory& memory_;
    Frontend* frontend_ = nullptr;
    std::function<void()> before_wait_;
    uint64_t requests_ = 0;
    uint64_t empty_polls_ = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace vorne
