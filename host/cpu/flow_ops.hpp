// The family of control transfers, inline: conditional jumps, loops, near
// jumps, calls and returns, FFh's near transfers, INC, DEC and PUSH (the
// threaded code's JMP AX among them); far transfers, interrupts and FEh go
// out of line to flow.cpp and interrupts.cpp.
#pragma once

#include "alu.hpp"
#include "core.hpp"

namespace vorne {

template <uint8_t Op>
[[gnu::always_inline]] inline bool Cpu::exec_flow(Exec& f) {
    // A short jump: its displacement is fetched whether it is taken or not.
    auto jump_short = [&](bool taken) {
        auto disp = int8_t(fetch8(f));
        if (taken) f.ip = uint16_t(f.ip + disp);
    };
    if constexpr (Op >= 0x60 && Op <= 0x7F) {  // Jcc; 60h-6Fh decode as 70h-7Fh on the 8086
        jump_short(condition<Op & 0x0F>());
    } else if constexpr (Op == 0x9A) {
        const uint16_t off = fetch16(f);
        const uint16_t seg = fetch16(f);
        return call_out(f, [&](Exec& g) { call_far(g, seg, off); });
    } else if constexpr ((Op >= 0xC0 && Op <= 0xC3) || (Op >= 0xC8 && Op <= 0xCB)) {
        // C0h-C3h and C8h-CBh: bit 1 of these opcodes does not matter to the
        // 8086, so C0h/C1h are RET imm/RET and C8h/C9h RETF imm/RETF.
        const uint16_t release = (Op & 1) == 0 ? fetch16(f) : 0;
        if constexpr (Op < 0xC8) {  // the near return stays inline, as the near call does
            f.ip = pop();
            regs_.sp = uint16_t(regs_.sp + release);
        } else {
            return call_out(f, [&](Exec& g) { return_far(g, release); });
        }
    } else if constexpr (Op == 0xCC) {
        return call_out(f, [&](Exec& g) { enter_interrupt(g, 3); });
    } else if constexpr (Op == 0xCD) {
        const uint8_t vector = fetch8(f);
        return call_out(f, [&](Exec& g) { enter_interrupt(g, vector); });
    } else if constexpr (Op == 0xCE) {
        if (lazy_.of()) return call_out(f, [&](Exec& g) { enter_interrupt(g, 4); });
    } else if constexpr (Op == 0xCF) {  // FLAGS reloaded: the loop must look
        call_out(f, [&](Exec& g) { return_interrupt(g); });
        return true;
    } else if constexpr (Op == 0xE0 || Op == 0xE1 || Op == 0xE2) {  // LOOPNZ LOOPZ LOOP
        regs_.cx = uint16_t(regs_.cx - 1);
        bool taken = regs_.cx != 0;
        if constexpr (Op == 0xE0) taken = taken && !lazy_.zf();
        if constexpr (Op == 0xE1) taken = taken && lazy_.zf();
        jump_short(taken);
    } else if constexpr (Op == 0xE3) {
        jump_short(regs_.cx == 0);
    } else if constexpr (Op == 0xE8) {
        const uint16_t disp = fetch16(f);
        push(f.ip);
        f.ip = uint16_t(f.ip + disp);
    } else if constexpr (Op == 0xE9) {
        const uint16_t disp = fetch16(f);
        f.ip = uint16_t(f.ip + disp);
    } else if constexpr (Op == 0xEA) {
        const uint16_t off = fetch16(f);
        const uint16_t seg = fetch16(f);
        f.ip = off;
        return set_code_segment(f, seg);
    } else if constexpr (Op == 0xEB) {
        jump_short(true);
    } else if constexpr (Op == 0xFE) {
        return call_out(f, [&](Exec& g) { group_fe(g); });
    } else if constexpr (Op == 0xFF) {  // all but the far transfers stay inline
        const uint8_t modrm = peek8(f, 0);
        if ((modrm & 0xF8) == 0xE0) {  // JMP reg16, the dispatch's JMP AX
            f.ip = reg16(modrm & 7);
            return false;
        }
        const Modrm m = decode_modrm(f);
        switch (m.reg()) {
            case 0:  // INC, then DEC, of a word
            case 1: {
                const uint32_t v = read_rm<uint16_t>(m);
                const uint32_t wide = m.reg() == 0 ? v + 1 : v - 1;
                write_rm<uint16_t>(m, wide);
                keep_flags(alu::step_flags<uint16_t>(v, wide, lazy_));
                return false;
            }
            case 2: {
                const uint16_t target = read_rm<uint16_t>(m);
                push(f.ip);
                f.ip = target;
                return false;
            }
            case 4:
                f.ip = read_rm<uint16_t>(m);
                return false;
            case 6:  // PUSH, and 7 again: SP moves first, so PUSH SP pushes the new SP
            case 7:
                regs_.sp = uint16_t(regs_.sp - 2);
                store<uint16_t>(regs_.ss, regs_.sp, read_rm<uint16_t>(m));
                return false;
            default:
                return call_out(f, [&](Exec& g) { far_group_ff(g, m); });
        }
    } else {
        static_assert(detail::kNotInFamily<Op>, "not an opcode of the flow family");
    }
    return false;
}

}  // namespace vorne
