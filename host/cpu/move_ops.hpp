// The family of moves, inline: MOV in all its forms, XCHG, LEA, LES and
// LDS, CBW and CWD, SAHF and LAHF, XLAT.
#pragma once

#include <type_traits>

#include "core.hpp"

namespace vorne {

template <uint8_t Op>
[[gnu::always_inline]] inline bool Cpu::exec_move(Exec& f) {
    using T = std::conditional_t<(Op & 1) != 0, uint16_t, uint8_t>;
    if constexpr (Op == 0x86 || Op == 0x87) {
        const Modrm m = decode_modrm(f);
        T& r = reg_field<T>(m.byte);
        const T a = T(read_rm<T>(m));
        write_rm<T>(m, r);
        r = a;
    } else if constexpr (Op == 0x88 || Op == 0x89) {
        const uint8_t byte = fetch8(f);
        if (byte >= 0xC0) [[likely]] {
            rm_field<T>(byte) = reg_field<T>(byte);
        } else {
            const Modrm m = decode_address(f, byte);
            store<T>(m.seg, m.off, reg_field<T>(byte));
        }
    } else if constexpr (Op == 0x8A || Op == 0x8B) {
        const uint8_t byte = fetch8(f);
        if (byte >= 0xC0) [[likely]] {
            reg_field<T>(byte) = rm_field<T>(byte);
        } else {
            const Modrm m = decode_address(f, byte);
            reg_field<T>(byte) = load<T>(m.seg, m.off);
        }
    } else if constexpr (Op == 0x8C) {  // reg 4-7 name ES CS SS DS again
        Modrm m = decode_modrm(f);
        write_rm<uint16_t>(m, sreg(m.reg()));
    } else if constexpr (Op == 0x8D) {  // a register operand has no address: its value stands in
        Modrm m = decode_modrm(f);
        reg16(m.reg()) = m.is_reg() ? reg16(m.rm()) : m.off;
    } else if constexpr (Op == 0x8E) {
        Modrm m = decode_modrm(f);
        sreg(m.reg()) = read_rm<uint16_t>(m);
        if ((m.reg() & 3) == 1) {  // MOV CS: a jump too
            set_code_segment(f, regs_.cs);
            shadow_ = kHoldsIrq | kHoldsTrap;
            return true;
        }
        return segment_loaded(f);
    } else if constexpr (Op == 0x90) {
        // NOP, which is XCHG AX,AX
    } else if constexpr (Op >= 0x91 && Op <= 0x97) {
        uint16_t t = regs_.ax;
        regs_.ax = reg16(Op & 7);
        reg16(Op & 7) = t;
    } else if constexpr (Op == 0x98) {
        regs_.ax = uint16_t(int16_t(int8_t(uint8_t(regs_.ax))));
    } else if constexpr (Op == 0x99) {
        regs_.dx = (regs_.ax & 0x8000) ? 0xFFFF : 0;
    } else if constexpr (Op == 0x9E) {
        set_current_flags(uint16_t((current_flags() & 0xFF00) | (regs_.ax >> 8)));
    } else if constexpr (Op == 0x9F) {
        reg8(4) = uint8_t(current_flags());
    } else if constexpr (Op >= 0xA0 && Op <= 0xA3) {  // the accumulator and a direct address
        const uint16_t seg = segment_or_override(f, regs_.ds);
        const uint16_t off = fetch16(f);
        if constexpr (Op < 0xA2) {
            reg<T>(detail::kAx) = load<T>(seg, off);
        } else {
            store<T>(seg, off, regs_.ax);
        }
    } else if constexpr (Op >= 0xB0 && Op <= 0xB7) {
        reg8(Op & 7) = fetch8(f);
    } else if constexpr (Op >= 0xB8 && Op <= 0xBF) {
        reg16(Op & 7) = fetch16(f);
    } else if constexpr (Op == 0xC4 || Op == 0xC5) {
        Modrm m = decode_modrm(f);
        if (!m.is_reg()) {  // a register has no segment half to load
            reg16(m.reg()) = load<uint16_t>(m.seg, m.off);
            uint16_t seg = load<uint16_t>(m.seg, uint16_t(m.off + 2));
            (Op == 0xC4 ? regs_.es : regs_.ds) = seg;
        }
    } else if constexpr (Op == 0xC6 || Op == 0xC7) {  // the reg field is not looked at
        Modrm m = decode_modrm(f);
        write_rm<T>(m, fetch<T>(f));
    } else if constexpr (Op == 0xD7) {
        reg8(0) = load<uint8_t>(segment_or_override(f, regs_.ds),
                                uint16_t(regs_.bx + uint8_t(regs_.ax)));
    } else {
        static_assert(detail::kNotInFamily<Op>, "not an opcode of the move family");
    }
    return false;
}

}  // namespace vorne
