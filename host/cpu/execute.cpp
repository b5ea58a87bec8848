// The processor's inner loop and its opcode map.
//
// Each opcode goes to the family of its concern (*_ops.hpp), instantiated
// for that opcode so that its fields are decoded at compile time; the rarer
// instructions of a family call out to the files of their concern. An
// instruction after which the processor must look around (FLAGS reloaded,
// a service ran, a port was touched, a segment register was loaded as the
// budget ends, HLT) ends the slice, so the loop itself checks nothing but
// the count.
//
// The state of the running instruction (Exec: IP, the code segment's base,
// the prefixes, the budget) lives in a local of the loop so that it stays
// in machine registers. The loop's own never carries a prefix, so the
// compiler drops every override and REP test from the common path; a
// prefixed instruction runs through execute_prefixed(), which dispatches
// with prefixes of its own.
//
// run()'s fast paths start from LODSW (string_ops.hpp); primitives.cpp
// explains them.
#include "alu_ops.hpp"
#include "control_ops.hpp"
#include "core.hpp"
#include "flow_ops.hpp"
#include "move_ops.hpp"
#include "opcode_map.hpp"
#include "stack_ops.hpp"
#include "string_ops.hpp"

namespace vorne {

// One instruction whose opcode has been fetched. True when the slice must
// end after it.
[[gnu::always_inline]] inline bool Cpu::dispatch(Exec& f, uint8_t op) {
    switch (op) {
#define VORNE_CASE(op, family) \
    case 0x##op:               \
        return exec_##family<0x##op>(f);
        VORNE_OPCODE_MAP(VORNE_CASE)
#undef VORNE_CASE
    }
    return false;  // not reached: every byte is an opcode
}

// A code segment that reaches past the top of memory (CS above F000h) wraps
// there; every other takes its bytes straight from mem_ + CS * 16, with no
// masking. A slice runs in one kind or the other and ends when CS changes
// kind.
//
// The loop goes from one instruction to the next through a table of labels,
// each handler ending in a jump of its own to the next opcode's, rather
// than through the one jump of a switch: the host's branch predictor then
// learns which opcode follows which (the threaded code's primitives are a
// few short sequences run over and over), where one shared jump would be
// mispredicted on nearly every instruction. Taking a label's address is an
// extension of GCC and Clang, hence the pragma.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
template <bool Wraps>
[[gnu::noinline]] uint64_t Cpu::run_slice(uint64_t limit, bool fast) {
#define VORNE_LABEL(op, family) &&op_##op,
    static const void* const kHandlers[256] = {VORNE_OPCODE_MAP(VORNE_LABEL)};
#undef VORNE_LABEL
    Exec f = exec_state(fast);
    f.wraps = Wraps;
    f.left = limit;
    goto* kHandlers[fetch8(f)];
#define VORNE_HANDLER(op, family)                  \
    op_##op:                                       \
    if (exec_##family<0x##op>(f)) goto slice_ends; \
    if (--f.left == 0) goto budget_spent;          \
    goto* kHandlers[fetch8(f)];
    VORNE_OPCODE_MAP(VORNE_HANDLER)
#undef VORNE_HANDLER
slice_ends:
    regs_.ip = f.ip;
    return limit - f.left + 1;  // the instruction that ends the slice counts
budget_spent:
    regs_.ip = f.ip;
    return limit;
}
#pragma GCC diagnostic pop

// At the start of a slice after a looping primitive was paused
// (primitives.cpp): the plain path up to the loop's top when IP is inside
// the loop (a run that ended within the last few instructions of its
// budget stops there), then the loop in one turn. Returns the instructions
// run; 0 when the loop is not taken up here.
uint64_t Cpu::resume_paused_loop(uint64_t limit) {
    const uint32_t top = paused_loop_;
    paused_loop_ = kNoPausedLoop;
    uint64_t ran = 0;
    while (ran < limit) {
        // Whatever the platform must see first ends the walk, and so does a
        // far jump on the way into a segment that wraps (whose bytes run
        // past the top of memory, where neither this walk nor the fast
        // path reaches).
        if (shadow_ != 0 || stop_requested_ || halted_ || irq_pending_ || segment_wraps(regs_.cs)) return ran;
        const uint32_t at = (uint32_t(regs_.cs) << 4) + regs_.ip;
        if (at - top >= kPausedLoopBytes) return ran;  // the loop was left
        if (at == top) {
            Exec g = exec_state(true);
            const uint64_t n = run_primitives(g, limit - ran);
            if (n == 0) {  // too little budget: the loop stays paused
                paused_loop_ = top;
                return ran;
            }
            regs_.ip = g.ip;
            return ran + n;
        }
        ran += run_slice<false>(1, false);
    }
    paused_loop_ = top;  // the budget ran out on the way to the top
    return ran;
}

uint64_t Cpu::execute(uint64_t limit, bool fast) {
    if (limit == 0) return 0;
    if (!fast) limit = 1;  // step()'s, one instruction: so a longer slice is run()'s (string_ops.hpp)
    // A looping primitive that the last slice's budget cut short goes on
    // in one turn again.
    if (paused_loop_ != kNoPausedLoop) {
        if (fast && !segment_wraps(regs_.cs)) {
            if (const uint64_t n = resume_paused_loop(limit); n != 0) return n;
        } else {
            paused_loop_ = kNoPausedLoop;
        }
    }
    return segment_wraps(regs_.cs) ? run_slice<true>(limit, fast) : run_slice<false>(limit, fast);
}

// Prefixes and the instruction they qualify count as one instruction, run
// on the caller's copy of the state with a budget of one (so LODSW takes no
// JMP AX along).
bool Cpu::execute_prefixed(Exec& f, uint8_t first) {
    f.left = 1;
    uint8_t op = first;
    for (unsigned count = 1;; ++count) {
        switch (op) {
            case 0x26: case 0x2E: case 0x36: case 0x3E:
                f.seg_override = int8_t((op >> 3) & 3);
                break;
            case 0xF2: case 0xF3:
                f.rep = op;
                break;
            default:  // LOCK
                break;
        }
        if (count == kMaxPrefixes) return false;  // the chain ends as an instruction here
        op = fetch8(f);
        if (!is_prefix(op)) break;
    }
    return dispatch(f, op);
}

}  // namespace vorne
