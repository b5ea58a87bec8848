// The family of control transfers, inline: conditional jumps, loops, near
// jumps and calls, JMP through a register or memory (the threaded code's
// JMP AX among them); far transfers, returns, interrupts and the rest of
// FEh and FFh go out of line to flow.cpp and interrupts.cpp.
#pragma once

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
    } else if constexpr (Op == 0xFF) {  // JMP r/m (the dispatch's JMP AX) stays inline
        const uint8_t modrm = peek8(f, 0);
        if ((modrm & 0xF8) == 0xE0) {  // JMP reg16
            f.ip = reg16(modrm & 7);
            return false;
        }
        Modrm m = decode_modrm(f);
        if (m.reg() == 4) {
            f.ip = read_rm<uint16_t>(m);
            return false;
        }
        return call_out(f, [&](Exec& g) { group_ff(g, m); });
    } else {
        static_assert(detail::kNotInFamily<Op>, "not an opcode of the flow family");
    }
    return false;
}

}  // namespace vorne
