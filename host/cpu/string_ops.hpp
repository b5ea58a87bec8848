// The string family, inline: LODSW, with the JMP AX that follows it in the
// threaded code and the primitives after it (the fast paths, explained in
// primitives.cpp); the other string instructions, and any with a REP
// prefix, go out of line to string.cpp.
#pragma once

#include "core.hpp"

namespace vorne {

template <uint8_t Op>
[[gnu::always_inline]] inline bool Cpu::exec_string(Exec& f) {
    if constexpr (Op == 0xAD) {
        if (f.rep != 0) return call_out(f, [&](Exec& g) { string_op(g, Op); });
        regs_.ax = load<uint16_t>(segment_or_override(f, regs_.ds), regs_.si);
        step_string_index(regs_.si, 2);
        if (f.left > 1 && jump_ax_follows(f)) {
            f.ip = regs_.ax;
            --f.left;
            // On a copy of the state, so that the slice's own stays in
            // registers; this LODSW still counts when the handler returns.
            // (A slice with room for more is run()'s: f.fast holds.)
            if (f.left > 2 && !f.wraps && !next_stays_plain(f)) {
                Exec g{f.code, f.cs_base, 1, f.ip, false, true, kNoOverride, 0};
                const uint64_t budget = f.left - 1;
                const uint64_t ran = run_primitives(g, budget);
                note_run(f.cs_base + f.ip, budget, ran);
                f.left -= ran;
                f.ip = g.ip;
                // A looping primitive that the budget cut short: the next
                // slice takes it up where it stopped.
                if (paused_loop_ != kNoPausedLoop) return true;
            }
        }
    } else if constexpr ((Op >= 0xA4 && Op <= 0xA7) || (Op >= 0xAA && Op <= 0xAF)) {
        return call_out(f, [&](Exec& g) { string_op(g, Op); });
    } else {
        static_assert(detail::kNotInFamily<Op>, "not an opcode of the string family");
    }
    return false;
}

}  // namespace vorne
