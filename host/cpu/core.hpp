// The processor's inner helpers: instruction fetch, registers by number,
// memory by segment and offset, ModRM operands, the stack. Everything here is
// inline because the families of opcodes (*_ops.hpp) are made of it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "cpu.hpp"

namespace vorne {

static_assert(std::endian::native == std::endian::little,
              "byte registers are addressed as halves of the word registers");

namespace detail {
// Register numbers as instructions encode them.
inline constexpr uint16_t Registers::*kSegRegs[4] = {&Registers::es, &Registers::cs,
                                                     &Registers::ss, &Registers::ds};
// Where the registers of each number lie in Registers, in bytes: AX CX DX
// BX SP BP SI DI, and AL CL DL BL AH CH DH BH (the low then the high
// halves of AX CX DX BX). A table of offsets, not of pointers to members,
// so that naming a register costs one load of a byte.
inline constexpr uint8_t kWordRegOffsets[8] = {
    offsetof(Registers, ax), offsetof(Registers, cx), offsetof(Registers, dx), offsetof(Registers, bx),
    offsetof(Registers, sp), offsetof(Registers, bp), offsetof(Registers, si), offsetof(Registers, di)};
inline constexpr uint8_t kByteRegOffsets[8] = {
    offsetof(Registers, ax), offsetof(Registers, cx), offsetof(Registers, dx), offsetof(Registers, bx),
    offsetof(Registers, ax) + 1, offsetof(Registers, cx) + 1, offsetof(Registers, dx) + 1,
    offsetof(Registers, bx) + 1};
// The same by ModRM byte, for its reg field and for its r/m field, so that
// a register operand is found without taking the byte apart.
struct ModrmRegOffsets {
    uint8_t reg[256];
    uint8_t rm[256];
};
constexpr ModrmRegOffsets make_modrm_offsets(const uint8_t (&by_number)[8]) {
    ModrmRegOffsets t{};
    for (unsigned b = 0; b < 256; ++b) {
        t.reg[b] = by_number[(b >> 3) & 7];
        t.rm[b] = by_number[b & 7];
    }
    return t;
}
inline constexpr ModrmRegOffsets kModrmWordRegs = make_modrm_offsets(kWordRegOffsets);
inline constexpr ModrmRegOffsets kModrmByteRegs = make_modrm_offsets(kByteRegOffsets);
template <typename T>
constexpr const ModrmRegOffsets& modrm_regs() {
    return sizeof(T) == 1 ? kModrmByteRegs : kModrmWordRegs;
}
inline constexpr unsigned kAx = 0;  // the accumulator, AL or AX
// For the static_assert that ends each family of opcodes.
template <uint8_t Op>
inline constexpr bool kNotInFamily = false;
}  // namespace detail

// Instruction fetch wraps within the code segment.
[[gnu::always_inline]] inline uint8_t Cpu::fetch8(Exec& f) {
    uint8_t v = f.wraps ? mem_[(f.cs_base + f.ip) & kAddressMask] : f.code[f.ip];
    f.ip = uint16_t(f.ip + 1);
    return v;
}

// The instruction byte `ahead` bytes past IP, without moving IP.
[[gnu::always_inline]] inline uint8_t Cpu::peek8(const Exec& f, uint16_t ahead) const {
    const auto ip = uint16_t(f.ip + ahead);
    return f.wraps ? mem_[(f.cs_base + ip) & kAddressMask] : f.code[ip];
}

// After a segment register load, which holds off interrupts and the trap
// for one instruction (so that SS and SP can be loaded as a pair): true
// when the slice must end there, for run() to mind the hold, because the
// budget ends with the load. Otherwise the boundary after it passes inside
// the slice, where nothing is taken: run() takes interrupts and the trap
// only between slices, runs one instruction a slice while the trap is on,
// takes a pending interrupt that IF allows before a slice begins, and
// whatever sets IF or may raise one (STI, POPF, IRET, a service, a port)
// ends the slice.
[[gnu::always_inline]] inline bool Cpu::segment_loaded(const Exec& f) {
    if (f.left <= 1) {
        shadow_ = kHoldsIrq | kHoldsTrap;
        return true;
    }
    return false;
}

// The next instruction is JMP AX (FF E0): a LODSW before it is NEXT. Away
// from the end of a segment that does not wrap, both bytes in one load.
[[gnu::always_inline]] inline bool Cpu::jump_ax_follows(const Exec& f) const {
    if (!f.wraps && f.ip != 0xFFFF) [[likely]] {
        constexpr uint16_t kJumpAx = std::endian::native == std::endian::little ? 0xE0FF : 0xFFE0;
        uint16_t bytes;
        std::memcpy(&bytes, f.code + f.ip, sizeof bytes);
        return bytes == kJumpAx;
    }
    return peek8(f, 0) == 0xFF && peek8(f, 1) == 0xE0;
}

// Loads CS and points the fetch at it. True when the segment is of the
// other kind than the slice runs (see execute.cpp), which must then end.
[[gnu::always_inline]] inline bool Cpu::set_code_segment(Exec& f, uint16_t cs) {
    regs_.cs = cs;
    f.cs_base = uint32_t(cs) << 4;
    f.code = mem_ + f.cs_base;
    return segment_wraps(cs) != f.wraps;
}

// A word in one load unless it straddles the end of the segment.
[[gnu::always_inline]] inline uint16_t Cpu::fetch16(Exec& f) {
    if (!f.wraps && f.ip != 0xFFFF) [[likely]] {
        uint16_t v;
        std::memcpy(&v, f.code + f.ip, sizeof v);
        f.ip = uint16_t(f.ip + 2);
        return v;
    }
    uint16_t lo = fetch8(f);
    return uint16_t(lo | (fetch8(f) << 8));
}

template <typename T>
[[gnu::always_inline]] inline T Cpu::fetch(Exec& f) {
    if constexpr (kBits<T> == 8) {
        return fetch8(f);
    } else {
        return fetch16(f);
    }
}

// The state at the boundary before an instruction, with no prefix in force.
[[gnu::always_inline]] inline Cpu::Exec Cpu::exec_state(bool fast) const {
    const uint32_t base = uint32_t(regs_.cs) << 4;
    return {mem_ + base, base, 1, regs_.ip, segment_wraps(regs_.cs), fast, kNoOverride, 0};
}

// A handler that is not inlined works on a copy of the state, so that the
// slice's own never has its address taken and stays in machine registers;
// where the handler left IP and CS is taken back. True when the handler
// says so or CS now lies on the other side of the top of memory.
template <typename F>
[[gnu::always_inline]] inline bool Cpu::call_out(Exec& f, F&& handler) {
    // Built field by field, and with no budget (no handler out of line
    // needs one): a copy of the whole costs the loop a vector register.
    Exec g{f.code, f.cs_base, 1, f.ip, f.wraps, f.fast, f.seg_override, f.rep};
    bool end = false;
    if constexpr (std::is_void_v<decltype(handler(g))>) {
        handler(g);
    } else {
        end = handler(g);
    }
    f.ip = g.ip;
    f.cs_base = g.cs_base;
    f.code = g.code;
    return end || segment_wraps(regs_.cs) != f.wraps;
}

// NEXT leaves the code at IP to the plain path: the fast path learned
// that it holds no primitive of the system, or a run in one turn begun
// there from the plain path was short (code_cache.hpp), and the plain path
// runs the few primitives of such a run for less than it costs to get in
// and out of one. Both are facts of the bytes at that linear address,
// whatever segment reaches them (the fast path refuses a primitive whose
// bytes would run past the end of the segment all the same), read a
// constant step above the code's own pointer (a segment that does not
// wrap).
[[gnu::always_inline]] inline bool Cpu::next_stays_plain(const Exec& f) const {
    const uint8_t* const at = f.code + f.ip;
    return at[CodeCache::kKindsAbove] == kNoPrimitive + 1 || at[CodeCache::kShortRunsAbove] != 0;
}

// What a run in one turn begun at `entry` from the plain path, with
// `budget`, taught.
[[gnu::always_inline]] inline void Cpu::note_run(uint32_t entry, uint64_t budget, uint64_t ran) {
    // Below this many instructions (three or four primitives) the run
    // costs more than it saves; one the budget cut short tells nothing.
    constexpr uint64_t kWorthwhile = 12;
    constexpr uint64_t kTellingBudget = 64;
    if (ran < kWorthwhile && budget >= kTellingBudget) code_.note_short_run(entry);
}

// The flags an instruction leaves, taken by value and stored field by
// field: through a reference the host keeps a copy of the whole on its
// stack as well, stores an instruction for nothing.
[[gnu::always_inline]] inline void Cpu::keep_flags(LazyFlags flags) {
    lazy_.res = flags.res;
    lazy_.aux = flags.aux;
}

// The register of width T at byte `offset` of regs_ (the tables above).
template <typename T>
[[gnu::always_inline]] inline T& Cpu::reg_at(unsigned offset) {
    return *reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(&regs_) + offset);
}

[[gnu::always_inline]] inline uint16_t& Cpu::reg16(unsigned n) {
    return reg_at<uint16_t>(detail::kWordRegOffsets[n]);
}

[[gnu::always_inline]] inline uint8_t& Cpu::reg8(unsigned n) {
    return reg_at<uint8_t>(detail::kByteRegOffsets[n]);
}

// The register of width T by number, to read or write in place.
template <typename T>
[[gnu::always_inline]] inline T& Cpu::reg(unsigned n) {
    if constexpr (kBits<T> == 8) {
        return reg8(n);
    } else {
        return reg16(n);
    }
}

// The registers that a ModRM byte names in its reg field and (mod 3) in
// its r/m field.
template <typename T>
[[gnu::always_inline]] inline T& Cpu::reg_field(uint8_t modrm) {
    return reg_at<T>(detail::modrm_regs<T>().reg[modrm]);
}
template <typename T>
[[gnu::always_inline]] inline T& Cpu::rm_field(uint8_t modrm) {
    return reg_at<T>(detail::modrm_regs<T>().rm[modrm]);
}

[[gnu::always_inline]] inline uint16_t& Cpu::sreg(unsigned n) { return regs_.*detail::kSegRegs[n & 3]; }

[[gnu::always_inline]] inline uint16_t Cpu::segment_or_override(const Exec& f,
                                                               uint16_t seg) const {
    return f.seg_override == kNoOverride ? seg : regs_.*detail::kSegRegs[f.seg_override];
}

// A word at offset FFFFh takes its high byte from offset 0 of the segment.
template <typename T>
[[gnu::always_inline]] inline T Cpu::load(uint16_t seg, uint16_t off) const {
    if constexpr (kBits<T> == 8) {
        return mem_[linear(seg, off)];
    } else {
        // Below the last byte of memory the sum needs no wrapping.
        const uint32_t sum = (uint32_t(seg) << 4) + off;
        if (off != 0xFFFF && sum < kAddressMask) [[likely]] {
            uint16_t v;
            std::memcpy(&v, mem_ + sum, sizeof v);
            return v;
        }
        return uint16_t(mem_[linear(seg, off)] | (mem_[linear(seg, uint16_t(off + 1))] << 8));
    }
}

// Each store tells the code cache first, which forgets a primitive whose
// bytes it changes.
template <typename T>
[[gnu::always_inline]] inline void Cpu::store(uint16_t seg, uint16_t off, uint32_t value) {
    if constexpr (kBits<T> == 8) {
        const uint32_t a = linear(seg, off);
        code_.storing(a);
        mem_[a] = uint8_t(value);
    } else {
        const uint32_t sum = (uint32_t(seg) << 4) + off;  // as in load()
        if (off != 0xFFFF && sum < kAddressMask) [[likely]] {
            if (CodeCache::any_marked<2>(mem_ + sum + CodeCache::kMarksAbove)) [[unlikely]] code_.storing(sum, 2);
            const auto v = uint16_t(value);
            std::memcpy(mem_ + sum, &v, sizeof v);
            return;
        }
        const uint32_t a = linear(seg, off);
        const uint32_t high = linear(seg, uint16_t(off + 1));
        code_.storing(a);
        code_.storing(high);
        mem_[a] = uint8_t(value);
        mem_[high] = uint8_t(value >> 8);
    }
}

// The effective address of a memory operand, with the segment it defaults
// to (SS when BP takes part) unless a prefix overrides it.
[[gnu::always_inline]] inline Cpu::Modrm Cpu::decode_modrm(Exec& f) {
    const uint8_t byte = fetch8(f);
    if (byte >= 0xC0) return {byte, 0, 0};
    return decode_address(f, byte);
}

// The address that a ModRM byte of mod 0-2 names, its displacement fetched.
[[gnu::always_inline]] inline Cpu::Modrm Cpu::decode_address(Exec& f, uint8_t byte) {
    const unsigned mod = byte >> 6;
    uint16_t off = 0;
    bool stack_based = false;
    switch (byte & 7) {
        case 0: off = uint16_t(regs_.bx + regs_.si); break;
        case 1: off = uint16_t(regs_.bx + regs_.di); break;
        case 2: off = uint16_t(regs_.bp + regs_.si); stack_based = true; break;
        case 3: off = uint16_t(regs_.bp + regs_.di); stack_based = true; break;
        case 4: off = regs_.si; break;
        case 5: off = regs_.di; break;
        case 6:
            if (mod == 0) {
                off = fetch16(f);
            } else {
                off = regs_.bp;
                stack_based = true;
            }
            break;
        default: off = regs_.bx; break;
    }
    if (mod == 1) {
        off = uint16_t(off + int8_t(fetch8(f)));
    } else if (mod == 2) {
        off = uint16_t(off + fetch16(f));
    }
    return {byte, segment_or_override(f, stack_based ? regs_.ss : regs_.ds), off};
}

template <typename T>
[[gnu::always_inline]] inline T Cpu::read_rm(const Modrm& m) {
    if (m.is_reg()) return rm_field<T>(m.byte);
    return load<T>(m.seg, m.off);
}

template <typename T>
[[gnu::always_inline]] inline void Cpu::write_rm(const Modrm& m, uint32_t value) {
    if (m.is_reg()) {
        rm_field<T>(m.byte) = T(value);
    } else {
        store<T>(m.seg, m.off, value);
    }
}

[[gnu::always_inline]] inline void Cpu::push(uint16_t value) {
    regs_.sp = uint16_t(regs_.sp - 2);
    store<uint16_t>(regs_.ss, regs_.sp, value);
}

[[gnu::always_inline]] inline uint16_t Cpu::pop() {
    uint16_t v = load<uint16_t>(regs_.ss, regs_.sp);
    regs_.sp = uint16_t(regs_.sp + 2);
    return v;
}

// SI and DI move by the operand size, down when DF is set.
[[gnu::always_inline]] inline void Cpu::step_string_index(uint16_t& index, unsigned size) {
    index = uint16_t((regs_.flags & flag::DF) ? index - size : index + size);
}

// The sixteen conditions of Jcc, in the order of the opcode's low nibble:
// O B Z BE S P L LE, each followed by its negation.
template <unsigned Code>
[[gnu::always_inline]] inline bool Cpu::condition() const {
    bool r = false;
    if constexpr (Code >> 1 == 0) {
        r = lazy_.of();
    } else if constexpr (Code >> 1 == 1) {
        r = lazy_.cf();
    } else if constexpr (Code >> 1 == 2) {
        r = lazy_.zf();
    } else if constexpr (Code >> 1 == 3) {
        r = lazy_.cf() || lazy_.zf();
    } else if constexpr (Code >> 1 == 4) {
        r = lazy_.sf();
    } else if constexpr (Code >> 1 == 5) {
        r = lazy_.pf();
    } else if constexpr (Code >> 1 == 6) {
        r = lazy_.sf() != lazy_.of();
    } else {
        r = lazy_.zf() || (lazy_.sf() != lazy_.of());
    }
    return (Code & 1) ? !r : r;
}

}  // namespace vorne
