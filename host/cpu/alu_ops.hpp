// The arithmetic family, inline: the eight ALU operations in their six
// forms (00h-3Dh), INC and DEC of a word register (40h-4Fh), the immediate
// group (80h-83h), TEST (84h, 85h, A8h, A9h), the carry and the adjustments;
// the shifting of shifts, multiply and divide go out of line to alu.cpp and
// muldiv.cpp.
#pragma once

#include <type_traits>

#include "alu.hpp"
#include "core.hpp"

namespace vorne {

template <uint8_t Op>
[[gnu::always_inline]] inline bool Cpu::exec_alu(Exec& f) {
    // Bit 0 of these opcodes is the width.
    using T = std::conditional_t<(Op & 1) != 0, uint16_t, uint8_t>;
    if constexpr (Op < 0x40 && (Op & 7) < 6) {
        // The operation in bits 3-5; r/m,reg, then reg,r/m, then acc,imm.
        constexpr unsigned kOperation = (Op >> 3) & 7;
        constexpr unsigned kForm = (Op & 7) >> 1;
        if constexpr (kForm < 2) {
            // r/m,reg or reg,r/m: a register operand takes no address.
            const uint8_t byte = fetch8(f);
            if (byte >= 0xC0) [[likely]] {
                T& dst = kForm == 0 ? rm_field<T>(byte) : reg_field<T>(byte);
                const T src = kForm == 0 ? reg_field<T>(byte) : rm_field<T>(byte);
                const AluOut out = alu::operate<kOperation, T>(dst, src, lazy_.cf());
                if constexpr (alu::writes_result(kOperation)) dst = T(out.value);
                keep_flags(out.flags);
                return false;
            }
            const Modrm m = decode_address(f, byte);
            if constexpr (kForm == 0) {
                const AluOut out =
                    alu::operate<kOperation, T>(load<T>(m.seg, m.off), reg_field<T>(byte), lazy_.cf());
                keep_flags(out.flags);
                if constexpr (alu::writes_result(kOperation)) store<T>(m.seg, m.off, out.value);
            } else {
                T& dst = reg_field<T>(byte);
                const AluOut out = alu::operate<kOperation, T>(dst, load<T>(m.seg, m.off), lazy_.cf());
                keep_flags(out.flags);
                if constexpr (alu::writes_result(kOperation)) dst = T(out.value);
            }
        } else {
            const uint32_t imm = fetch<T>(f);
            T& acc = reg<T>(detail::kAx);
            const AluOut out = alu::operate<kOperation, T>(acc, imm, lazy_.cf());
            keep_flags(out.flags);
            if constexpr (alu::writes_result(kOperation)) acc = T(out.value);
        }
    } else if constexpr (Op == 0x27 || Op == 0x2F) {
        decimal_adjust(Op);
    } else if constexpr (Op == 0x37 || Op == 0x3F) {
        ascii_adjust(Op);
    } else if constexpr (Op >= 0x40 && Op <= 0x4F) {  // INC, then DEC, by register
        uint16_t& r = reg16(Op & 7);
        const uint32_t a = r;
        const uint32_t wide = (Op & 8) != 0 ? a - 1 : a + 1;
        keep_flags(alu::step_flags<uint16_t>(a, wide, lazy_));
        r = uint16_t(wide);
    } else if constexpr (Op >= 0x80 && Op <= 0x83) {
        // The operation in the reg field, an immediate operand; 83h takes a
        // byte and extends its sign to a word, 82h is the byte form again.
        using W = std::conditional_t<(Op & 1) != 0, uint16_t, uint8_t>;
        const uint8_t byte = fetch8(f);
        const bool is_reg = byte >= 0xC0;
        const Modrm m = is_reg ? Modrm{byte, 0, 0} : decode_address(f, byte);
        const uint32_t a = is_reg ? rm_field<W>(byte) : load<W>(m.seg, m.off);
        const uint32_t imm = (Op == 0x83) ? uint32_t(uint16_t(int8_t(fetch8(f)))) : uint32_t(fetch<W>(f));
        // Each operation spelled out, so that each is inlined.
        const bool carry = lazy_.cf();
        AluOut out;
        switch ((byte >> 3) & 7) {
            case 0: out = alu::operate<0, W>(a, imm, carry); break;
            case 1: out = alu::operate<1, W>(a, imm, carry); break;
            case 2: out = alu::operate<2, W>(a, imm, carry); break;
            case 3: out = alu::operate<3, W>(a, imm, carry); break;
            case 4: out = alu::operate<4, W>(a, imm, carry); break;
            case 5: out = alu::operate<5, W>(a, imm, carry); break;
            case 6: out = alu::operate<6, W>(a, imm, carry); break;
            default:  // CMP only sets the flags
                keep_flags(alu::operate<alu::kCmp, W>(a, imm, carry).flags);
                return false;
        }
        if (is_reg) {
            rm_field<W>(byte) = W(out.value);
        } else {
            store<W>(m.seg, m.off, out.value);
        }
        keep_flags(out.flags);
    } else if constexpr (Op == 0x84 || Op == 0x85) {
        const uint8_t byte = fetch8(f);
        if (byte >= 0xC0) {
            keep_flags(LazyFlags::logic<T>(rm_field<T>(byte) & reg_field<T>(byte)));
        } else {
            const Modrm m = decode_address(f, byte);
            keep_flags(LazyFlags::logic<T>(load<T>(m.seg, m.off) & reg_field<T>(byte)));
        }
    } else if constexpr (Op == 0xA8 || Op == 0xA9) {
        keep_flags(LazyFlags::logic<T>(reg<T>(detail::kAx) & fetch<T>(f)));
    } else if constexpr (Op >= 0xD0 && Op <= 0xD3) {
        // The operand decoded here, the shifting out of line (alu.cpp); no
        // copy of the state, which a shift cannot change. D2h/D3h take the
        // whole of CL as the count; the 8086 does not mask it.
        const Modrm m = decode_modrm(f);
        shift<T>(m, (Op & 2) != 0 ? (regs_.cx & 0xFFu) : 1u);
    } else if constexpr (Op == 0xD4) {
        const uint8_t base = fetch8(f);
        return call_out(f, [&](Exec& g) { adjust_after_multiply(g, base); });
    } else if constexpr (Op == 0xD5) {
        adjust_before_divide(fetch8(f));
    } else if constexpr (Op == 0xD6) {  // SALC: AL from the carry
        reg8(0) = lazy_.cf() ? 0xFF : 0x00;
    } else if constexpr (Op == 0xF5) {
        lazy_.set_cf(!lazy_.cf());
    } else if constexpr (Op == 0xF6 || Op == 0xF7) {
        return call_out(f, [&](Exec& g) { unary_group(g, Op); });
    } else if constexpr (Op == 0xF8 || Op == 0xF9) {
        lazy_.set_cf(Op == 0xF9);
    } else {
        static_assert(detail::kNotInFamily<Op>, "not an opcode of the arithmetic family");
    }
    return false;
}

}  // namespace vorne
