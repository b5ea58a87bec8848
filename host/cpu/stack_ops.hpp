// The stack family, inline: PUSH and POP of the word registers, of the
// segment registers, of a memory word, and of FLAGS.
#pragma once

#include "core.hpp"

namespace vorne {

template <uint8_t Op>
[[gnu::always_inline]] inline bool Cpu::exec_stack(Exec& f) {
    if constexpr (Op == 0x06 || Op == 0x0E || Op == 0x16 || Op == 0x1E) {
        push(sreg(Op >> 3));
    } else if constexpr (Op == 0x07 || Op == 0x0F || Op == 0x17 || Op == 0x1F) {
        sreg(Op >> 3) = pop();
        if constexpr (Op == 0x0F) {  // POP CS, a jump of the 8086's own
            set_code_segment(f, regs_.cs);
            shadow_ = kHoldsIrq | kHoldsTrap;
            return true;
        }
        return segment_loaded(f);
    } else if constexpr (Op == 0x54) {  // the 8086 pushes SP as it is after the decrement
        regs_.sp = uint16_t(regs_.sp - 2);
        store<uint16_t>(regs_.ss, regs_.sp, regs_.sp);
    } else if constexpr (Op >= 0x50 && Op <= 0x57) {
        push(reg16(Op & 7));
    } else if constexpr (Op >= 0x58 && Op <= 0x5F) {
        const uint16_t v = pop();  // POP SP takes the word SP pointed at
        reg16(Op & 7) = v;
    } else if constexpr (Op == 0x8F) {  // every reg field pops
        Modrm m = decode_modrm(f);
        write_rm<uint16_t>(m, pop());
    } else if constexpr (Op == 0x9C) {
        push(current_flags());
    } else if constexpr (Op == 0x9D) {  // TF may be set now: the loop must look
        set_current_flags(pop());
        return true;
    } else {
        static_assert(detail::kNotInFamily<Op>, "not an opcode of the stack family");
    }
    return false;
}

}  // namespace vorne
