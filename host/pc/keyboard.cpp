#include "pc/keyboard.hpp"

#include "pc/bios_area.hpp"
#include "pc/registers.hpp"

namespace vorne {

Keyboard::Keyboard(Memory& memory, std::function<void()> before_wait)
    : memory_(memory), before_wait_(std::move(before_wait)) {}

void Keyboard::reset() {
    bda_write16(memory_, bda::kBufferStart, bda::kKeyboardBuffer);
    bda_write16(memory_, bda::kBufferEnd, bda::kKeyboardBufferEnd);
    bda_write16(memory_, bda::kKeyboardHead, bda::kKeyboardBuffer);
    bda_write16(memory_, bda::kKeyboardTail, bda::kKeyboardBuffer);
    bda_write8(memory_, bda::kKeyboardFlags, 0);
    bda_write8(memory_, bda::kKeyboardFlags2, 0);
}

// A program may scribble over the buffer pointers; keys are then lost, as
// on the real machine, but the buffer stays a buffer.
void Keyboard::repair_pointers() {
    auto valid = [](uint16_t pointer) {
        return pointer >= bda::kKeyboardBuffer && pointer < bda::kKeyboardBufferEnd &&
               (pointer - bda::kKeyboardBuffer) % 2 == 0;
    };
    if (!valid(bda_read16(memory_, bda::kKeyboardHead)) ||
        !valid(bda_read16(memory_, bda::kKeyboardTail))) {
        bda_write16(memory_, bda::kKeyboardHead, bda::kKeyboardBuffer);
        bda_write16(memory_, bda::kKeyboardTail, bda::kKeyboardBuffer);
    }
}

uint16_t Keyboard::advance(uint16_t pointer) const {
    pointer = uint16_t(pointer + 2);
    return pointer >= bda::kKeyboardBufferEnd ? bda::kKeyboardBuffer : pointer;
}

bool Keyboard::empty() const {
    return bda_read16(memory_, bda::kKeyboardHead) == bda_read16(memory_, bda::kKeyboardTail);
}

bool Keyboard::push(Key key) {
    repair_pointers();
    uint16_t tail = bda_read16(memory_, bda::kKeyboardTail);
    uint16_t next = advance(tail);
    if (next == bda_read16(memory_, bda::kKeyboardHead)) return false;  // full
    bda_write16(memory_, tail, key.code);
    bda_write16(memory_, bda::kKeyboardTail, next);
    return true;
}

Key Keyboard::front() const {
    return Key{bda_read16(memory_, bda_read16(memory_, bda::kKeyboardHead))};
}

void Keyboard::pop() {
    bda_write16(memory_, bda::kKeyboardHead, advance(bda_read16(memory_, bda::kKeyboardHead)));
}

std::optional<Key> Keyboard::peek() {
    ++requests_;
    repair_pointers();
    if (empty()) {
        std::optional<Key> key = frontend_ ? frontend_->poll_key() : std::nullopt;
        if (!key) {
            if (!frontend_ || frontend_->input_ended()) ++empty_polls_;
            return std::nullopt;
        }
        push(*key);
    }
    return front();
}

KeyWait Keyboard::wait() {
    ++requests_;
    repair_pointers();
    if (!empty()) {
        Key key = front();
        pop();
        return KeyWait{KeyWait::End::Key, key};
    }
    if (before_wait_) before_wait_();
    std::optional<Key> key;
    if (frontend_) key = deadline_ ? frontend_->wait_key_until(*deadline_) : frontend_->wait_key();
    if (key) return KeyWait{KeyWait::End::Key, *key};
    if (!frontend_ || frontend_->input_ended()) return KeyWait{KeyWait::End::NoKeyWillCome, {}};
    return KeyWait{KeyWait::End::CutShort, {}};
}

void Keyboard::flush() {
    repair_pointers();
    bda_write16(memory_, bda::kKeyboardHead, bda_read16(memory_, bda::kKeyboardTail));
}

void Keyboard::int16(Registers& regs) {
    switch (high(regs.ax)) {
    case 0x00:
    case 0x10:  // the enhanced keyboard's read: the same keys here
    {
        KeyWait waited = wait();
        if (waited.end != KeyWait::End::Key) throw KeyWaitEnded{waited.end};
        regs.ax = waited.key.code;
        break;
    }
    case 0x01:
    case 0x11: {
        std::optional<Key> key = peek();
        set_flag(regs, flag::ZF, !key);
        if (key) regs.ax = key->code;
        break;
    }
    case 0x02:
    case 0x12:
        set_low(regs.ax, bda_read8(memory_, bda::kKeyboardFlags));
        break;
    default:
        break;
    }
}

}  // namespace vorne
