// run()'s fast paths, explained here once. step() is the plain path: one
// instruction, a repeated string instruction element by element; the
// single-step tests judge it. run() (unless set_plain) adds three shortcuts:
//
// - LODSW takes the JMP AX that follows it in the same turn, counting both
//   (string_ops.hpp): the threaded code's NEXT. Inside a slice nothing can
//   come between the two.
// - The primitive that JMP AX reaches, when its bytes are right now exactly
//   those of one of the system's primitives (primitive_patterns.hpp), runs
//   as one piece of C++ here, and so does the next, and the next.
// - A REP MOVS or REP STOS that wraps nothing and does not read what it
//   wrote is moved or filled as a block (string.cpp).
//
// A primitive's exactness rests on four checks made before its first
// effect: its bytes are compared with the pattern every time it is taken
// (a cache by address remembers which pattern and the first eight bytes,
// so code the guest rewrote is never run from a stale picture), the
// slice's budget holds its longest path, DF is clear (its LODSW goes up),
// and no store it makes lands on its own bytes (which the plain path would
// fetch after the store). Operands go through load() and store(), which
// wrap offsets and the top of memory as the instructions do; flags are
// those that the last instruction to set them leaves. Anything else falls
// back to the plain path, which then runs the same instructions one by
// one; primitive_counts() tells how often each primitive was taken and
// how often, and why, it was left.
//
// What ties them down: the build checks every pattern against the kernel's
// bytes (tests/cpu/check_primitives.cpp); tests/cpu/lockstep_test.cpp
// proves that run(n) leaves registers, FLAGS, memory and the count exactly
// as n step()s do over random threaded code made of the kernel's
// primitives; tests/cpu/real_work_test.cpp proves it on the stage-2 build
// and a long session; and the session suite runs again on `vorne --plain`.
#include <array>
#include <cstring>
#include <iterator>

#include "alu.hpp"
#include "core.hpp"
#include "primitive_patterns.hpp"

namespace vorne {

namespace {

// The patterns as words of bytes and words of masks (a wildcard or a byte
// past the end masks nothing), so that a check is a few compares: three
// for all but the long ones. The bytes read lie within the segment: IP
// stays this far below its end.
constexpr unsigned kWords = (PrimitivePattern::kMaxLength + 7) / 8;
constexpr unsigned kShortWords = 3;
constexpr uint16_t kPatternRoom = 8 * kWords;

struct Words {
    uint64_t bytes[kWords];
    uint64_t mask[kWords];
    unsigned count;  // words that the pattern fills
};

constexpr auto kPatterns = primitive_patterns();

constexpr std::array<Words, Cpu::kPrimitiveKinds> make_words() {
    std::array<Words, Cpu::kPrimitiveKinds> all{};
    for (unsigned k = 0; k < Cpu::kPrimitiveKinds; ++k) {
        for (unsigned i = 0; i < kPatterns[k].length; ++i) {
            if (kPatterns[k].bytes[i] == PrimitivePattern::kAny) continue;
            all[k].bytes[i / 8] |= uint64_t(uint8_t(kPatterns[k].bytes[i])) << (8 * (i % 8));
            all[k].mask[i / 8] |= uint64_t(0xFF) << (8 * (i % 8));
        }
        all[k].count = (kPatterns[k].length + 7) / 8;
    }
    return all;
}
constexpr std::array<Words, Cpu::kPrimitiveKinds> kWordsOf = make_words();

[[gnu::always_inline]] inline uint64_t word_at(const uint8_t* at, unsigned n) {
    uint64_t v;
    std::memcpy(&v, at + 8 * n, sizeof v);
    return v;
}

// Words `from` onwards of the pattern match the bytes at `at`.
[[gnu::always_inline]] inline bool matches(unsigned kind, const uint8_t* at, unsigned from) {
    const Words& w = kWordsOf[kind];
    uint64_t differ = 0;
    if (w.count <= kShortWords) [[likely]] {
        for (unsigned n = from; n < kShortWords; ++n) differ |= (word_at(at, n) ^ w.bytes[n]) & w.mask[n];
    } else {
        for (unsigned n = from; n < w.count; ++n) differ |= (word_at(at, n) ^ w.bytes[n]) & w.mask[n];
    }
    return differ == 0;
}

}  // namespace

// The primitive whose bytes lie at `address` now, by the cache: an entry
// remembers the first eight bytes it was made from, and the rest of a
// longer pattern is compared every time.
[[gnu::always_inline]] inline Cpu::Primitive Cpu::primitive_at(uint32_t address) {
    const uint8_t* at = mem_ + address;
    const uint64_t head = word_at(at, 0);
    PrimitiveEntry& e = primitive_cache_[address % kPrimitiveCacheSize];
    if (e.address != address || e.head != head) [[unlikely]] {
        e.address = address;
        e.head = head;
        e.kind = kNoPrimitive;
        for (uint8_t k = 1; k < kPrimitiveKinds; ++k) {
            if (matches(k, at, 0)) {
                e.kind = Primitive(k);
                break;
            }
        }
        return e.kind;
    }
    if (kWordsOf[e.kind].count > 1 && !matches(e.kind, at, 1)) return kNoPrimitive;
    return e.kind;
}

// True when SS's 64 KB reach into CS's, where the primitives lie: only
// then may a push or a store at BP land on one.
static bool segments_meet(uint16_t ss, uint32_t cs_base) {
    const uint32_t d = (cs_base - (uint32_t(ss) << 4)) & kAddressMask;
    return !(d >= 0x10000 && d + 0x10000 <= kMemorySize);
}

// True when a store of `size` bytes at seg:off would land on the bytes
// [code, code + length) of the running primitive.
static bool lands_on(uint16_t seg, uint16_t off, unsigned size, uint32_t code, unsigned length) {
    const uint32_t a = linear(seg, off);
    if (off <= 0x10000 - size && a + size <= kMemorySize) [[likely]] {  // no wrap: one range
        return a < code + length && code < a + size;
    }
    for (unsigned i = 0; i < size; ++i) {
        if (linear(seg, uint16_t(off + i)) - code < length) return true;
    }
    return false;
}

// The loop of the dictionary search (-FIND), header by header from the
// link that BX points at, for as long as `budget` holds one more header's
// longest way out. Leaves the registers as the instructions would, up to
// the NEXT (which the caller makes) when it has left the loop; returns the
// instructions run, that NEXT included.
[[gnu::noinline]] uint64_t Cpu::search_headers(uint64_t budget, bool& left_loop) {
    constexpr unsigned kMiss = 11;      // MOV BX,[BX] to JMP loop
    constexpr unsigned kLongestOut = 18;  // a match through an indirect header, NEXT included
    Registers& r = regs_;
    uint64_t ran = 0;
    while (budget - ran >= kLongestOut) {
        r.bx = load<uint16_t>(r.ds, r.bx);
        if (r.bx == 0) {  // OR BX,BX; JZ: the end of the chain
            lazy_ = LazyFlags::logic<uint16_t>(0);
            r.si = pop();
            push(r.dx);
            r.bx = 0xFFFF;
            left_loop = true;
            return ran + 8;
        }
        // MOV SI,DX; LEA DI,[BX+2]; XOR CX,CX; MOV CL,[SI]; INC CX; REPZ CMPSB
        r.si = r.dx;
        r.di = uint16_t(r.bx + 2);
        unsigned count = load<uint8_t>(r.ds, r.si) + 1u;
        uint8_t a = 0;
        uint8_t b = 0;
        do {
            a = load<uint8_t>(r.ds, r.si);
            b = load<uint8_t>(r.es, r.di);
            r.si = uint16_t(r.si + 1);
            r.di = uint16_t(r.di + 1);
            --count;
        } while (count != 0 && a == b);
        r.cx = uint16_t(count);
        lazy_ = alu::sub<uint8_t>(a, b, false).flags;
        if (a != b) {  // JNZ; JMP loop
            ran += kMiss;
            continue;
        }
        // CMP BYTE [DI],D6h; JNZ; MOV DI,[DI+1]; POP SI; PUSH DI; XOR BX,BX
        const bool indirect = load<uint8_t>(r.ds, r.di) == 0xD6;
        ran += 10 + 2 + 5;
        if (indirect) {
            r.di = load<uint16_t>(r.ds, uint16_t(r.di + 1));
            ran += 1;
        }
        r.si = pop();
        push(r.di);
        r.bx = 0;
        lazy_ = LazyFlags::logic<uint16_t>(0);
        left_loop = true;
        return ran;
    }
    return ran;
}

uint64_t Cpu::run_primitives(Exec& f, uint64_t budget) {
    uint64_t used = 0;
    // Neither changes while primitives run: none loads SS or CS or sets DF.
    const bool stack_meets_code = segments_meet(regs_.ss, f.cs_base);
    const bool backwards = (regs_.flags & flag::DF) != 0;
    // DS and SS as host pointers when their 64 KB lie below the top of
    // memory (neither changes while primitives run); a word at offset
    // FFFFh still goes through load() and store(), which wrap it.
    const bool direct = regs_.ds <= 0xF000 && regs_.ss <= 0xF000;
    uint8_t* const ds_at = mem_ + (uint32_t(regs_.ds) << 4);
    uint8_t* const ss_at = mem_ + (uint32_t(regs_.ss) << 4);
    auto ds_word = [&](uint16_t off) -> uint16_t {
        if (direct && off != 0xFFFF) [[likely]] {
            uint16_t v;
            std::memcpy(&v, ds_at + off, sizeof v);
            return v;
        }
        return load<uint16_t>(regs_.ds, off);
    };
    auto ss_word = [&](uint16_t off) -> uint16_t {
        if (direct && off != 0xFFFF) [[likely]] {
            uint16_t v;
            std::memcpy(&v, ss_at + off, sizeof v);
            return v;
        }
        return load<uint16_t>(regs_.ss, off);
    };
    auto ss_put = [&](uint16_t off, uint32_t value) {
        if (direct && off != 0xFFFF) [[likely]] {
            const auto v = uint16_t(value);
            std::memcpy(ss_at + off, &v, sizeof v);
            return;
        }
        store<uint16_t>(regs_.ss, off, value);
    };
    auto pop_ = [&]() -> uint16_t {
        const uint16_t v = ss_word(regs_.sp);
        regs_.sp = uint16_t(regs_.sp + 2);
        return v;
    };
    auto push_ = [&](uint16_t value) {
        regs_.sp = uint16_t(regs_.sp - 2);
        ss_put(regs_.sp, value);
    };
    while (f.ip <= 0xFFFF - kPatternRoom) {
        const uint32_t code = f.cs_base + f.ip;
        const Primitive kind = primitive_at(code);
        if (kind == kNoPrimitive) break;
        PrimitiveCount& counted = primitive_counts_[kind];
        if (backwards) [[unlikely]] {
            ++counted.backwards;
            break;
        }
        const PrimitivePattern& p = kPatterns[kind];
        if (budget - used < p.longest) {
            ++counted.short_budget;
            break;
        }
        Registers& r = regs_;
        const uint16_t sp = r.sp;
        const uint16_t bp = r.bp;
        // The stores a primitive may make: pushes below SP, below BP, at BP, at BX.
        auto ss_lands = [&](uint16_t off, unsigned size) {
            return stack_meets_code && lands_on(r.ss, off, size, code, p.length);
        };
        auto clear_below_sp = [&](unsigned n) { return !ss_lands(uint16_t(sp - 2 * n), 2 * n); };
        auto clear_below_bp = [&] { return !ss_lands(uint16_t(bp - 2), 2); };
        // A comparison's tail: MOV BX,0, then the jump over DEC BX unless
        // the comparison holds; the instructions it took.
        auto comparison = [&](bool holds) -> unsigned {
            r.bx = 0;
            if (!holds) return 6;
            const AluOut out = alu::dec<uint16_t>(0, lazy_.cf());
            lazy_ = out.flags;
            r.bx = uint16_t(out.value);
            return 7;
        };
        unsigned n = 0;
        switch (kind) {
            case kNoPrimitive:
            case kPrimitiveKinds:
                break;
            case kJumpNear:
                f.ip = uint16_t(f.ip + 3 + (f.code[f.ip + 1] | (f.code[f.ip + 2] << 8)));
                used += 1;
                ++counted.taken;
                continue;  // no NEXT of its own
            case kLit:
                if (!clear_below_sp(1)) break;
                push_(r.bx);
                r.bx = ds_word(r.si);
                r.si = uint16_t(r.si + 2);
                n = 5;
                break;
            case kDoVar: {
                if (!clear_below_sp(1)) break;
                push_(r.bx);
                const uint16_t cfa = r.ax;
                r.ax = r.bx;
                const AluOut out = alu::add<uint16_t>(cfa, 3, false);
                lazy_ = out.flags;
                r.bx = uint16_t(out.value);
                n = 5;
                break;
            }
            case kQueryBranch: {
                lazy_ = LazyFlags::logic<uint16_t>(r.bx);
                const bool zero = r.bx == 0;
                r.bx = pop_();
                if (zero) {
                    r.si = ds_word(r.si);
                    n = 6;
                } else {
                    AluOut out = alu::inc<uint16_t>(r.si, lazy_.cf());
                    out = alu::inc<uint16_t>(out.value, out.flags.cf());
                    lazy_ = out.flags;
                    r.si = uint16_t(out.value);
                    n = 7;
                }
                break;
            }
            case kBranch:
                r.si = ds_word(r.si);
                n = 3;
                break;
            case kDoCol: {
                if (!clear_below_bp()) break;
                r.bp = uint16_t(bp - 2);
                ss_put(r.bp, r.si);
                const uint16_t cfa = r.ax;
                r.ax = r.si;
                const AluOut out = alu::add<uint16_t>(cfa, 3, false);
                lazy_ = out.flags;
                r.si = uint16_t(out.value);
                n = 7;
                break;
            }
            case kFor:
                if (!clear_below_bp()) break;
                r.bp = uint16_t(bp - 2);
                ss_put(r.bp, r.bx);
                r.bx = pop_();
                r.si = ds_word(r.si);
                n = 7;
                break;
            case kNext: {
                if (ss_lands(bp, 2)) break;
                const AluOut count = alu::sub<uint16_t>(ss_word(bp), 1, false);
                lazy_ = count.flags;
                ss_put(bp, count.value);
                if (!lazy_.cf()) {
                    r.si = ds_word(r.si);
                    n = 5;
                } else {
                    const AluOut b = alu::inc<uint16_t>(uint16_t(bp + 1), true);
                    r.bp = uint16_t(b.value);
                    AluOut s = alu::inc<uint16_t>(r.si, true);
                    s = alu::inc<uint16_t>(s.value, true);
                    lazy_ = s.flags;
                    r.si = uint16_t(s.value);
                    n = 8;
                }
                break;
            }
            case kExit:
                r.si = ss_word(bp);
                r.bp = uint16_t(bp + 2);
                n = 5;
                break;
            case kFetchIndex:
                if (!clear_below_sp(1)) break;
                push_(r.bx);
                r.bx = ss_word(bp);
                n = 4;
                break;
            case kConstant:
                if (!clear_below_sp(1)) break;
                push_(r.bx);
                r.bx = uint16_t(f.code[f.ip + 2] | (f.code[f.ip + 3] << 8));
                n = 4;
                break;
            case kPlus: {
                r.ax = pop_();
                const AluOut out = alu::add<uint16_t>(r.bx, r.ax, false);
                lazy_ = out.flags;
                r.bx = uint16_t(out.value);
                n = 4;
                break;
            }
            case kMinus: {
                const AluOut out = alu::sub<uint16_t>(pop_(), r.bx, false);
                lazy_ = out.flags;
                r.bx = uint16_t(out.value);
                n = 5;
                break;
            }
            case kTimes: {
                const uint32_t product = uint32_t(pop_()) * r.bx;
                r.bx = uint16_t(product);
                r.dx = uint16_t(product >> 16);
                const bool upper_used = (product >> 16) != 0;
                lazy_.set_result<uint16_t>(product >> 16);
                lazy_.set_cf(upper_used);
                lazy_.set_of(upper_used);
                n = 5;
                break;
            }
            case kAnd:
            case kOr:
            case kXor: {
                r.ax = pop_();
                const uint16_t v = kind == kAnd  ? uint16_t(r.bx & r.ax)
                                   : kind == kOr ? uint16_t(r.bx | r.ax)
                                                 : uint16_t(r.bx ^ r.ax);
                lazy_ = LazyFlags::logic<uint16_t>(v);
                r.bx = v;
                n = 4;
                break;
            }
            case kOnePlus:
            case kOneMinus: {
                const AluOut out = kind == kOnePlus ? alu::inc<uint16_t>(r.bx, lazy_.cf())
                                                    : alu::dec<uint16_t>(r.bx, lazy_.cf());
                lazy_ = out.flags;
                r.bx = uint16_t(out.value);
                n = 3;
                break;
            }
            case kZeroEquals: {
                const AluOut less = alu::sub<uint16_t>(r.bx, 1, false);
                const AluOut out = alu::sbb<uint16_t>(less.value, less.value, less.flags.cf());
                lazy_ = out.flags;
                r.bx = uint16_t(out.value);
                n = 4;
                break;
            }
            case kLess:
                r.ax = pop_();
                lazy_ = alu::sub<uint16_t>(r.ax, r.bx, false).flags;
                n = comparison(lazy_.sf() != lazy_.of());
                break;
            case kDup:
                if (!clear_below_sp(1)) break;
                push_(r.bx);
                n = 3;
                break;
            case kDrop:
                r.bx = pop_();
                n = 3;
                break;
            case kTwoDrop:
                pop_();
                r.bx = pop_();
                n = 4;
                break;
            case kSwap:
                if (ss_lands(sp, 2)) break;
                r.ax = pop_();
                push_(r.bx);
                r.bx = r.ax;
                n = 5;
                break;
            case kOver:
                if (ss_lands(sp, 2) || !clear_below_sp(1)) break;
                r.ax = pop_();
                push_(r.ax);
                push_(r.bx);
                r.bx = r.ax;
                n = 6;
                break;
            case kRot:
                if (ss_lands(uint16_t(sp + 2), 2) ||
                    ss_lands(sp, 2)) {
                    break;
                }
                r.dx = pop_();
                r.ax = pop_();
                push_(r.dx);
                push_(r.bx);
                r.bx = r.ax;
                n = 7;
                break;
            case kFetch:
                r.bx = ds_word(r.bx);
                n = 3;
                break;
            case kStore:
                if (lands_on(r.ds, r.bx, 2, code, p.length)) break;
                r.ax = pop_();
                store<uint16_t>(r.ds, r.bx, r.ax);
                r.bx = pop_();
                n = 5;
                break;
            case kCFetch:
                r.bx = load<uint8_t>(r.ds, r.bx);
                lazy_ = LazyFlags::logic<uint8_t>(0);
                n = 4;
                break;
            case kCStore:
                if (lands_on(r.ds, r.bx, 1, code, p.length)) break;
                r.ax = pop_();
                store<uint8_t>(r.ds, r.bx, r.ax);
                r.bx = pop_();
                n = 5;
                break;
            case kULess: {
                const AluOut diff = alu::sub<uint16_t>(pop_(), r.bx, false);
                const AluOut out = alu::sbb<uint16_t>(r.bx, r.bx, diff.flags.cf());
                lazy_ = out.flags;
                r.bx = uint16_t(out.value);
                n = 5;
                break;
            }
            case kMin:
                r.ax = pop_();
                lazy_ = alu::sub<uint16_t>(r.ax, r.bx, false).flags;
                if (lazy_.sf() != lazy_.of()) {
                    r.bx = r.ax;
                    n = 6;
                } else {
                    n = 5;
                }
                break;
            case kEquals: {
                const AluOut diff = alu::sub<uint16_t>(r.bx, pop_(), false);
                const AluOut less = alu::sub<uint16_t>(diff.value, 1, false);
                const AluOut out = alu::sbb<uint16_t>(less.value, less.value, less.flags.cf());
                lazy_ = out.flags;
                r.bx = uint16_t(out.value);
                n = 6;
                break;
            }
            case kPop:
                if (!clear_below_sp(1)) break;
                push_(r.bx);
                r.bx = ss_word(bp);
                r.bp = uint16_t(bp + 2);
                n = 6;
                break;
            case kPush:
                if (!clear_below_bp()) break;
                r.bp = uint16_t(bp - 2);
                ss_put(r.bp, r.bx);
                r.bx = pop_();
                n = 6;
                break;
            case kTwoDup:
                if (ss_lands(sp, 2) || !clear_below_sp(2)) break;
                r.ax = pop_();
                push_(r.ax);
                push_(r.bx);
                push_(r.ax);
                n = 6;
                break;
            case kZeroLess: {
                const bool top = (r.bx & 0x8000) != 0;
                const uint32_t shifted = uint16_t(r.bx << 1);
                const AluOut out = alu::sbb<uint16_t>(shifted, shifted, top);
                lazy_ = out.flags;
                r.bx = uint16_t(out.value);
                n = 4;
                break;
            }
            case kQueryDup:
                if (!clear_below_sp(1)) break;
                lazy_ = LazyFlags::logic<uint16_t>(r.bx);
                if (r.bx != 0) {
                    push_(r.bx);
                    n = 5;
                } else {
                    n = 4;
                }
                break;
            case kGreater:
                r.ax = pop_();
                lazy_ = alu::sub<uint16_t>(r.ax, r.bx, false).flags;
                n = comparison(!(lazy_.zf() || lazy_.sf() != lazy_.of()));
                break;
            case kNip:
                r.ax = pop_();
                n = 3;
                break;
            case kCFetchPlus: {
                if (!clear_below_sp(1)) break;
                const uint16_t byte = load<uint8_t>(r.ds, r.bx);
                const AluOut next = alu::inc<uint16_t>(r.bx, false);
                lazy_ = next.flags;
                push_(uint16_t(next.value));
                r.bx = byte;
                n = 7;
                break;
            }
            case kComp: {
                if (ss_lands(uint16_t(sp + 2), 2)) break;  // PUSH DS
                r.cx = r.bx;
                r.di = pop_();
                r.ax = pop_();
                r.dx = r.si;
                r.si = r.ax;
                push_(r.ds);
                r.es = pop_();
                r.bx = 0;
                lazy_ = LazyFlags::logic<uint16_t>(0);
                n = 12;
                if (r.cx != 0) {  // REPZ CMPSB, then the order of the pair that differs
                    uint8_t a = 0;
                    uint8_t b = 0;
                    do {
                        a = load<uint8_t>(r.ds, r.si);
                        b = load<uint8_t>(r.es, r.di);
                        r.si = uint16_t(r.si + 1);
                        r.di = uint16_t(r.di + 1);
                        r.cx = uint16_t(r.cx - 1);
                    } while (r.cx != 0 && a == b);
                    lazy_ = alu::sub<uint8_t>(a, b, false).flags;
                    n = a == b ? 14 : a < b ? 16 : 17;
                    if (a != b) r.bx = a < b ? 0xFFFF : 1;
                }
                r.si = r.dx;
                break;
            }
            case kSkipEqual:
            case kSkipOther: {
                if (ss_lands(uint16_t(sp + 2), 2)) break;  // PUSH DS, PUSH DI
                r.ax = r.bx;
                r.cx = pop_();
                r.di = pop_();
                push_(r.ds);
                r.es = pop_();
                n = 10;
                if (r.cx != 0) {  // REPZ or REPNZ SCASB, then back onto the byte it stopped at
                    const bool while_equal = kind == kSkipEqual;
                    const uint8_t wanted = uint8_t(r.ax);
                    uint8_t b = 0;
                    do {
                        b = load<uint8_t>(r.es, r.di);
                        r.di = uint16_t(r.di + 1);
                        r.cx = uint16_t(r.cx - 1);
                    } while (r.cx != 0 && (b == wanted) == while_equal);
                    lazy_ = alu::sub<uint8_t>(wanted, b, false).flags;
                    n = 12;
                    if ((b == wanted) != while_equal) {
                        const AluOut di = alu::dec<uint16_t>(r.di, lazy_.cf());
                        const AluOut cx = alu::inc<uint16_t>(r.cx, di.flags.cf());
                        r.di = uint16_t(di.value);
                        r.cx = uint16_t(cx.value);
                        lazy_ = cx.flags;
                        n = 14;
                    }
                }
                push_(r.di);
                r.bx = r.cx;
                break;
            }
            case kFind:
            case kFindLoop: {
                // The stores: DS below SP and the saved SI at SP at the
                // entry; the result at SP once the loop is left.
                if (kind == kFind ? ss_lands(uint16_t(sp - 2), 4)
                                  : ss_lands(sp, 2)) {
                    break;
                }
                uint64_t ran = 0;
                uint16_t loop_top = f.ip;
                if (kind == kFind) {
                    push_(r.ds);
                    r.es = pop_();
                    const uint16_t context = uint16_t(f.code[f.ip + 3] | (f.code[f.ip + 4] << 8));
                    const AluOut head = alu::sub<uint16_t>(context, r.bx, false);
                    lazy_ = head.flags;
                    r.ax = uint16_t(head.value);
                    r.bx = r.ax;
                    r.dx = pop_();
                    push_(r.si);
                    ran = 7;
                    loop_top = uint16_t(f.ip + 11);
                }
                bool left_loop = false;
                ran += search_headers(budget - used - ran, left_loop);
                if (!left_loop) {  // the budget ran out: the next slice goes on from the loop's top
                    f.ip = loop_top;
                    ++counted.taken;
                    paused_loop_ = f.cs_base + loop_top;
                    return used + ran;
                }
                n = unsigned(ran);
                break;
            }
        }
        if (n == 0) {  // a store would land on its own bytes: the plain path runs it
            ++counted.onto_itself;
            break;
        }
        ++counted.taken;
        // NEXT: LODSW; JMP AX
        r.ax = ds_word(r.si);
        r.si = uint16_t(r.si + 2);
        f.ip = r.ax;
        used += n;
    }
    return used;
}

}  // namespace vorne
