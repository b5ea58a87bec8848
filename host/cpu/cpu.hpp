// The 8086 in real mode. Public interface shared by the platform, the
// conformance runner and the benchmarks; the decoder and execution units live
// behind it in this folder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "flags.hpp"
#include "code_cache.hpp"
#include "lazy_flags.hpp"
#include "memory.hpp"
#include "ports.hpp"

namespace vorne {

// Field order is that of the single-step test records.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t cs = 0, ss = 0, ds = 0, es = 0;
    uint16_t sp = 0, bp = 0, si = 0, di = 0;
    uint16_t ip = 0, flags = 0xF002;
};

// The platform serves chosen interrupt vectors in C++ through stubs in a ROM
// segment. The stub for vector n sits at kServiceSegment:(n * kServiceStride)
// and is the ESC instruction DB C0 followed by IRET (CF). When the processor
// executes an ESC opcode whose first byte lies inside the stub area and a
// service handler is installed, it calls the handler with n before it goes on
// to the IRET. Guest code may repoint or chain a vector like any other.
// Nothing else costs anything: the check sits on the ESC opcodes only.
inline constexpr uint16_t kServiceSegment = 0xF000;
inline constexpr uint16_t kServiceStride = 4;
inline constexpr uint32_t kServiceBase = uint32_t(kServiceSegment) << 4;
inline constexpr uint32_t kServiceAreaSize = 256 * kServiceStride;

class Cpu {
public:
    enum class Stop {
        Budget,   // the instruction budget ran out
        Halted,   // HLT with no interrupt that can be taken
        Stopped,  // request_stop() was called (by a service, usually)
    };

    using ServiceHandler = std::function<void(Cpu&, uint8_t vector)>;

    Cpu(Memory& memory, PortBus& ports);

    Registers& regs() { return regs_; }
    const Registers& regs() const { return regs_; }
    Memory& memory() { return memory_; }

    // FLAGS as the guest would read them (PUSHF), and a way to set them.
    uint16_t flags() const;
    void set_flags(uint16_t value);

    // Execute one instruction: prefixes and their instruction count as one,
    // a repeated string instruction runs to completion. Takes a pending
    // hardware interrupt (IF set) or the single-step trap (TF) as the 8086
    // does, between instructions. This is the plain path, with none of
    // run()'s shortcuts: a repeated string instruction goes element by
    // element.
    void step();

    // Execute until `budget` instructions have run, the processor halts with
    // nothing to wake it, or a stop is requested. Takes the fast paths
    // (primitives.cpp explains them); it leaves the machine exactly as
    // `budget` calls of step() would.
    Stop run(uint64_t budget);

    // Enter interrupt `vector` now, as INT n does: push FLAGS, CS, IP, clear
    // IF and TF, load CS:IP from the vector table.
    void interrupt(uint8_t vector);

    // Hardware interrupt request from the platform: taken before the next
    // instruction once IF is set; wakes a halted processor.
    void raise_irq(uint8_t vector);

    // With `plain` set, run() takes none of its shortcuts: it executes one
    // instruction a turn on the plain path, as step() does.
    void set_plain(bool plain) { plain_ = plain; }
    bool plain() const { return plain_; }

    void request_stop() { stop_requested_ = true; }
    bool halted() const { return halted_; }

    // Instructions executed since construction.
    uint64_t instructions() const { return instructions_; }

    void set_service_handler(ServiceHandler handler) { service_ = std::move(handler); }

    // Calls `at` with the count whenever step() or run() has brought the
    // instructions executed to a multiple of `every`, with the machine as
    // it stands there (every = 0 or no function: never). Two runs of the
    // same work, one on the plain path, are compared so at the same counts.
    using Checkpoint = std::function<void(const Cpu&, uint64_t count)>;
    void set_checkpoints(uint64_t every, Checkpoint at);

private:
    // The execution core lives in this folder: core.hpp (fetch, operands,
    // stack), execute.cpp (the opcode map and the loop), the families of
    // opcodes inline in *_ops.hpp, and the rarer handlers in alu.cpp,
    // muldiv.cpp, string.cpp, flow.cpp, interrupts.cpp. While step() or
    // run() executes, the arithmetic flags live in lazy_ and the other FLAGS
    // bits in regs_.flags; outside, and around every call out, regs_.flags
    // holds all.

    // A decoded ModRM byte and, for a memory operand, the address it names.
    struct Modrm {
        uint8_t byte;
        uint16_t seg;
        uint16_t off;
        bool is_reg() const { return byte >= 0xC0; }
        unsigned reg() const { return (byte >> 3) & 7u; }
        unsigned rm() const { return byte & 7u; }
    };

    static constexpr int8_t kNoOverride = -1;
    static constexpr uint8_t kRepNz = 0xF2;
    static constexpr uint8_t kRepZ = 0xF3;
    // A chain of prefixes this long ends as an instruction of its own, so a
    // segment full of prefix bytes cannot hold the processor in one step.
    static constexpr unsigned kMaxPrefixes = 255;

    // The state of the running instruction: where its bytes come from (IP,
    // and the base of CS), the prefixes in force, what the slice may still
    // run, whether run()'s shortcuts may be taken. It is the one place that
    // holds them while instructions execute: every handler takes it by
    // reference, and regs_.ip is brought up to date only when a slice ends
    // or a service or port of the platform is called. CS itself stays in
    // regs_.cs; set_code_segment() derives cs_base and code from it.
    struct Exec {
        const uint8_t* code;  // mem_ + cs_base, used when the segment does not wrap
        uint32_t cs_base;
        uint64_t left;        // instructions the slice may still run, this one included
        uint16_t ip;
        bool wraps;           // CS above F000h: the segment runs past 1 MB
        bool fast;            // run(), not step(): block moves and fills allowed; else one instruction
        int8_t seg_override;  // kNoOverride, or 0-3 for ES CS SS DS
        uint8_t rep;          // 0, kRepNz or kRepZ
    };

    // cpu.cpp: moving the flags between regs_.flags and lazy_.
    void load_flags();
    void save_flags();
    uint16_t current_flags() const;
    void set_current_flags(uint16_t value);

    // core.hpp: fetch, registers, memory, operands, stack.
    Exec exec_state(bool fast) const;
    static constexpr bool segment_wraps(uint16_t cs) { return cs > 0xF000; }
    bool set_code_segment(Exec& f, uint16_t cs);
    uint8_t fetch8(Exec& f);
    uint8_t peek8(const Exec& f, uint16_t ahead) const;
    bool jump_ax_follows(const Exec& f) const;
    bool segment_loaded(const Exec& f);
    uint16_t fetch16(Exec& f);
    template <typename T> T fetch(Exec& f);
    void keep_flags(LazyFlags flags);
    template <typename T> T& reg_at(unsigned offset);
    uint16_t& reg16(unsigned n);
    uint8_t& reg8(unsigned n);
    template <typename T> T& reg(unsigned n);
    template <typename T> T& reg_field(uint8_t modrm);
    template <typename T> T& rm_field(uint8_t modrm);
    uint16_t& sreg(unsigned n);
    uint16_t segment_or_override(const Exec& f, uint16_t seg) const;
    template <typename T> T load(uint16_t seg, uint16_t off) const;
    template <typename T> void store(uint16_t seg, uint16_t off, uint32_t value);
    Modrm decode_modrm(Exec& f);
    Modrm decode_address(Exec& f, uint8_t byte);
    template <typename T> T read_rm(const Modrm& m);
    template <typename T> void write_rm(const Modrm& m, uint32_t value);
    void push(uint16_t value);
    uint16_t pop();
    template <unsigned Code> bool condition() const;
    void step_string_index(uint16_t& index, unsigned size);
    template <typename F> bool call_out(Exec& f, F&& handler);

    // execute.cpp: one slice of instructions; returns how many ran.
    uint64_t execute(uint64_t limit, bool fast);
    template <bool Wraps> uint64_t run_slice(uint64_t limit, bool fast);
    bool dispatch(Exec& f, uint8_t op);
    bool execute_prefixed(Exec& f, uint8_t first);
    static constexpr bool is_prefix(uint8_t op) {
        return op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E || (op >= 0xF0 && op <= 0xF3);
    }

    // The families of opcodes, each a template on the opcode so that its
    // fields are decoded at compile time; true when the slice must end.
    template <uint8_t Op> bool exec_alu(Exec& f);      // alu_ops.hpp
    template <uint8_t Op> bool exec_move(Exec& f);     // move_ops.hpp
    template <uint8_t Op> bool exec_stack(Exec& f);    // stack_ops.hpp
    template <uint8_t Op> bool exec_flow(Exec& f);     // flow_ops.hpp
    template <uint8_t Op> bool exec_string(Exec& f);   // string_ops.hpp
    template <uint8_t Op> bool exec_control(Exec& f);  // control_ops.hpp

    // alu.cpp: shifts and rotates, decimal and ASCII adjustment.
    template <typename T> void shift(const Modrm& m, unsigned count);
    void decimal_adjust(uint8_t opcode);
    void ascii_adjust(uint8_t opcode);

    // muldiv.cpp: TEST NOT NEG MUL IMUL DIV IDIV (F6h/F7h), AAM and AAD.
    void unary_group(Exec& f, uint8_t opcode);
    template <typename T> void unary(Exec& f, const Modrm& m);
    template <typename T> void multiply(const Exec& f, uint32_t operand, bool is_signed);
    template <typename T> void divide(Exec& f, uint32_t operand, bool is_signed);
    template <typename T> void divide_error(Exec& f, uint32_t upper, uint32_t divisor);
    void adjust_after_multiply(Exec& f, uint8_t base);
    void adjust_before_divide(uint8_t base);

    // string.cpp: MOVS CMPS STOS LODS SCAS, repeated or not.
    void string_op(const Exec& f, uint8_t opcode);
    template <typename T, unsigned Kind> void string_run(uint16_t src_seg, uint8_t rep);
    bool string_block(unsigned kind, unsigned size, uint16_t src_seg);

    // flow.cpp: far transfers, returns and the FE/FF groups.
    void call_far(Exec& f, uint16_t seg, uint16_t off);
    void jump_far(Exec& f, uint16_t seg, uint16_t off);
    void return_far(Exec& f, uint16_t release);
    void return_interrupt(Exec& f);
    void group_fe(Exec& f);
    void far_group_ff(Exec& f, const Modrm& m);

    // primitives.cpp: the threaded code's primitives in one turn each,
    // after a LODSW; JMP AX of run(). Returns the instructions run, at most
    // `budget`.
public:
    enum Primitive : uint8_t {
        kNoPrimitive, kJumpNear, kLit, kDoVar, kQueryBranch, kBranch, kDoCol, kFor, kNext,
        kExit, kFetchIndex, kConstant, kPlus, kMinus, kTimes, kAnd, kOr, kXor, kOnePlus,
        kOneMinus, kZeroEquals, kLess, kDup, kDrop, kTwoDrop, kSwap, kOver, kRot, kFetch,
        kStore, kCFetch, kCStore, kULess, kMin, kEquals, kPop, kPush, kTwoDup, kZeroLess,
        kQueryDup, kGreater, kNip, kCFetchPlus, kFind, kFindLoop, kComp, kSkipEqual, kSkipOther, kPrimitiveKinds
    };

    // How often run() took each primitive in one turn, and how often NEXT
    // reached one but left it to the plain path, by the reason why.
    struct PrimitiveCount {
        uint64_t taken = 0;
        uint64_t short_budget = 0;  // the slice had fewer instructions left than its longest path
        uint64_t backwards = 0;     // DF was set: its LODSW would go down
        uint64_t onto_code = 0;     // one of its stores would land on a known primitive (its own, say)
    };
    using PrimitiveCounts = std::array<PrimitiveCount, kPrimitiveKinds>;
    const PrimitiveCounts& primitive_counts() const { return primitive_counts_; }

private:
    uint64_t run_primitives(Exec& f, uint64_t budget);
    template <bool kDirect> uint64_t run_threaded(Exec& f, uint64_t budget);
    uint64_t search_headers(uint64_t budget, bool& left_loop);
    uint64_t resume_paused_loop(uint64_t limit);
    Primitive primitive_at(uint32_t address, const uint8_t* at);
    Primitive learn_primitive(uint32_t address, const uint8_t* at);
    static const std::array<uint8_t, 256>& primitive_lengths();
    bool next_stays_plain(const Exec& f) const;
    void note_run(uint32_t entry, uint64_t budget, uint64_t ran);
    template <unsigned Size> bool lands_on_code(uint16_t seg, uint16_t off) const;
    // Forgets the learned code when the platform may have written memory.
    void notice_platform_writes();

    // interrupts.cpp: boundaries between instructions, entering a vector,
    // the service stubs, ports.
    uint64_t step_boundary(bool fast);
    void enter_interrupt(Exec& f, uint8_t vector);
    void enter_interrupt(uint8_t vector);
    bool take_pending_irq();
    bool escape(Exec& f, uint32_t opcode_address);
    void reach_checkpoint(uint64_t count);
    void port_io(const Exec& f, uint8_t opcode, uint16_t port);

    Memory& memory_;
    PortBus& ports_;
    uint8_t* mem_;  // memory_.data(), which never moves
    Registers regs_;
    LazyFlags lazy_;
    ServiceHandler service_;

    bool stop_requested_ = false;
    bool halted_ = false;
    // What the last instruction holds off until the next one has run: a
    // segment register load holds interrupts and the trap (so SS and SP can
    // be set as a pair), STI holds interrupts.
    static constexpr uint8_t kHoldsIrq = 1;
    static constexpr uint8_t kHoldsTrap = 2;
    uint8_t shadow_ = 0;
    std::array<uint64_t, 4> pending_irqs_{};  // one bit a vector
    bool irq_pending_ = false;
    uint64_t instructions_ = 0;
    uint64_t checkpoint_every_ = 0;
    Checkpoint checkpoint_;

    // What the fast path learned of the code it reached (code_cache.hpp).
    CodeCache code_;
    PrimitiveCounts primitive_counts_{};
    // Where run_primitives() left a looping primitive that the budget cut
    // short: the linear address of the loop's top, whose bytes follow for
    // kPausedLoopBytes; the next slice takes the loop up again there.
    static constexpr uint32_t kNoPausedLoop = ~0u;
    static constexpr uint32_t kPausedLoopBytes = 45;
    uint32_t paused_loop_ = kNoPausedLoop;
    bool plain_ = false;
};

}  // namespace vorne
