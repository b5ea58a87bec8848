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
// effect: the code cache knows that its bytes are those of the pattern
// (code_cache.hpp: learned once by a compare, forgotten at any store onto
// them, so code the guest or the platform rewrote is never run from a
// stale picture), the slice's budget holds its longest path, DF is clear
// (its LODSW goes up), and no store it makes lands on the bytes of a known
// primitive, its own among them (which the plain path would fetch after
// the store). Operands go through load() and store(), which wrap offsets
// and the top of memory as the instructions do, or straight to the bytes
// of a DS or SS below the top of memory at an offset that does not wrap;
// flags are those that the last instruction to set them leaves (that of
// an ADD, SUB, INC or DEC worked out only once read, RunFlags). Anything
// else falls back to the plain path, which then runs the same
// instructions one by one; primitive_counts() tells how often each
// primitive was taken and how often, and why, it was left.
//
// What ties them down: the build checks every pattern against the kernel's
// bytes (tests/cpu/check_primitives.cpp); tests/cpu/lockstep_test.cpp
// proves that run(n) leaves registers, FLAGS, memory and the count exactly
// as n step()s do over random threaded code made of the kernel's
// primitives; tests/cpu/real_work_test.cpp proves it on the stage-2 build
// and a long session; and the session suite runs again on `vorne --plain`.
#include <algorithm>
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

constexpr uint64_t kLongestOfAll = [] {
    uint64_t most = 0;
    for (const PrimitivePattern& p : kPatterns) most = std::max<uint64_t>(most, p.longest);
    return most;
}();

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

// The pattern of `kind` matches the bytes at `at`.
[[gnu::always_inline]] inline bool matches(unsigned kind, const uint8_t* at) {
    const Words& w = kWordsOf[kind];
    uint64_t differ = 0;
    if (w.count <= kShortWords) [[likely]] {
        for (unsigned n = 0; n < kShortWords; ++n) differ |= (word_at(at, n) ^ w.bytes[n]) & w.mask[n];
    } else {
        for (unsigned n = 0; n < w.count; ++n) differ |= (word_at(at, n) ^ w.bytes[n]) & w.mask[n];
    }
    return differ == 0;
}

// The arithmetic flags through a run of primitives. Most primitives end
// in an ADD, SUB, INC or DEC whose flags the next one overwrites unread, so
// the last of them is kept as its operands and worked out (by the same ALU
// functions, so exactly as the instruction leaves them) only when
// something reads more than CF and AF, or the run ends. Those two are
// cheap to tell from the operands: INC and DEC keep CF, MUL keeps AF.
class RunFlags {
public:
    [[gnu::always_inline]] explicit RunFlags(LazyFlags flags) : done_(flags) {}

    [[gnu::always_inline]] RunFlags& operator=(LazyFlags flags) {
        op_ = Op::kDone;
        done_ = flags;
        return *this;
    }
    [[gnu::always_inline]] void add(uint16_t a, uint16_t b) { keep(Op::kAdd, a, b); }
    [[gnu::always_inline]] void sub(uint16_t a, uint16_t b) { keep(Op::kSub, a, b); }
    // INC and DEC keep CF, which is part of their kind here.
    [[gnu::always_inline]] void inc(uint16_t a, bool carry) { keep(carry ? Op::kIncCarry : Op::kInc, a); }
    [[gnu::always_inline]] void dec(uint16_t a, bool carry) { keep(carry ? Op::kDecCarry : Op::kDec, a); }

    [[gnu::always_inline]] bool cf() const {
        switch (op_) {
            case Op::kAdd: return a_ + b_ > 0xFFFF;
            case Op::kSub: return a_ < b_;
            case Op::kInc:
            case Op::kDec: return false;
            case Op::kIncCarry:
            case Op::kDecCarry: return true;
            case Op::kDone: break;
        }
        return done_.cf();
    }

    // AF: the carry or borrow out of bit 3, which shows in bit 4 of the
    // operands and the result together.
    [[gnu::always_inline]] bool af() const {
        switch (op_) {
            case Op::kAdd: return ((a_ ^ b_ ^ (a_ + b_)) & 0x10) != 0;
            case Op::kSub: return ((a_ ^ b_ ^ (a_ - b_)) & 0x10) != 0;
            case Op::kInc:
            case Op::kIncCarry: return ((a_ ^ (a_ + 1)) & 0x10) != 0;
            case Op::kDec:
            case Op::kDecCarry: return ((a_ ^ (a_ - 1)) & 0x10) != 0;
            case Op::kDone: break;
        }
        return done_.af();
    }

    [[gnu::always_inline]] LazyFlags resolved() {
        switch (op_) {
            case Op::kAdd: done_ = alu::add<uint16_t>(a_, b_, false).flags; break;
            case Op::kSub: done_ = alu::sub<uint16_t>(a_, b_, false).flags; break;
            case Op::kInc:
            case Op::kIncCarry: done_ = alu::inc<uint16_t>(a_, op_ == Op::kIncCarry).flags; break;
            case Op::kDec:
            case Op::kDecCarry: done_ = alu::dec<uint16_t>(a_, op_ == Op::kDecCarry).flags; break;
            case Op::kDone: break;
        }
        op_ = Op::kDone;
        return done_;
    }

private:
    enum class Op : uint32_t { kDone, kAdd, kSub, kInc, kIncCarry, kDec, kDecCarry };

    [[gnu::always_inline]] void keep(Op op, uint16_t a) {
        op_ = op;
        a_ = a;
    }
    [[gnu::always_inline]] void keep(Op op, uint16_t a, uint16_t b) {
        keep(op, a);
        b_ = b;
    }

    // Each a whole word, so that each stays in a host register of its own
    // rather than sharing one that every change would mask and merge.
    LazyFlags done_;
    uint32_t a_ = 0;
    uint32_t b_ = 0;  // of ADD and SUB only
    Op op_ = Op::kDone;
};

}  // namespace

static_assert(CodeCache::kMaxLength == PrimitivePattern::kMaxLength);
static_assert(kPatternRoom == CodeCache::kMaxLength);

// The bytes each pattern spans, by what the code cache records (kind + 1).
const std::array<uint8_t, 256>& Cpu::primitive_lengths() {
    static constexpr std::array<uint8_t, 256> kLengths = [] {
        std::array<uint8_t, 256> all{};
        for (unsigned k = 1; k < kPrimitiveKinds; ++k) all[k + 1] = kPatterns[k].length;
        return all;
    }();
    return kLengths;
}

// Each pattern's longest path, by kind.
constexpr std::array<uint8_t, Cpu::kPrimitiveKinds> kLongest = [] {
    std::array<uint8_t, Cpu::kPrimitiveKinds> all{};
    for (unsigned k = 0; k < Cpu::kPrimitiveKinds; ++k) all[k] = kPatterns[k].longest;
    return all;
}();

// Which primitive's bytes lie at `address` (which the host reaches at
// `at`), compared pattern by pattern, and learned so.
[[gnu::noinline]] Cpu::Primitive Cpu::learn_primitive(uint32_t address, const uint8_t* at) {
    Primitive kind = kNoPrimitive;
    for (uint8_t k = 1; k < kPrimitiveKinds; ++k) {
        if (matches(k, at)) {
            kind = Primitive(k);
            break;
        }
    }
    code_.learn(address, uint8_t(kind + 1));
    return kind;
}

// The primitive whose bytes lie at `address` now.
[[gnu::always_inline]] inline Cpu::Primitive Cpu::primitive_at(uint32_t address, const uint8_t* at) {
    const uint8_t known = code_.known(address);
    if (known == CodeCache::kUnknown) [[unlikely]] return learn_primitive(address, at);
    return Primitive(known - 1);
}

// True when a store of `Size` bytes at seg:off would change the bytes of a
// primitive the fast path knows.
template <unsigned Size>
[[gnu::always_inline]] inline bool Cpu::lands_on_code(uint16_t seg, uint16_t off) const {
    const uint32_t a = linear(seg, off);
    if (off <= 0x10000 - Size && a + Size <= kMemorySize) [[likely]] return code_.marked<Size>(a);
    for (unsigned i = 0; i < Size; ++i) {
        if (code_.marked<1>(linear(seg, uint16_t(off + i)))) return true;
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
    // DF does not change while primitives run: none sets it.
    if ((regs_.flags & flag::DF) != 0) [[unlikely]] {  // the plain path runs all, from the first primitive on
        if (f.ip <= 0xFFFF - kPatternRoom) {
            if (const Primitive kind = primitive_at(f.cs_base + f.ip, f.code + f.ip); kind != kNoPrimitive) {
                ++primitive_counts_[kind].backwards;
            }
        }
        return 0;
    }
    // DS and SS reached as host pointers when their 64 KB lie below the
    // top of memory (neither changes while primitives run); a word at
    // offset FFFFh still goes through load() and store(), which wrap it.
    // One copy of the run for each, so that the common one tests nothing
    // more than the offset.
    const bool direct = regs_.ds <= 0xF000 && regs_.ss <= 0xF000;
    return direct ? run_threaded<true>(f, budget) : run_threaded<false>(f, budget);
}

// The primitives, by kind, in the order of Primitive from kJumpNear on;
// their labels in run_threaded() are on_ and the kind.
#define VORNE_PRIMITIVES(X)                                                                              \
    X(kJumpNear) X(kLit) X(kDoVar) X(kQueryBranch) X(kBranch) X(kDoCol) X(kFor) X(kNext) X(kExit)         \
    X(kFetchIndex) X(kConstant) X(kPlus) X(kMinus) X(kTimes) X(kAnd) X(kOr) X(kXor) X(kOnePlus)           \
    X(kOneMinus) X(kZeroEquals) X(kLess) X(kDup) X(kDrop) X(kTwoDrop) X(kSwap) X(kOver) X(kRot) X(kFetch) \
    X(kStore) X(kCFetch) X(kCStore) X(kULess) X(kMin) X(kEquals) X(kPop) X(kPush) X(kTwoDup)             \
    X(kZeroLess) X(kQueryDup) X(kGreater) X(kNip) X(kCFetchPlus) X(kFind) X(kFindLoop) X(kComp)          \
    X(kSkipEqual) X(kSkipOther)

namespace {

#define VORNE_KIND(kind) Cpu::kind,
constexpr Cpu::Primitive kListed[] = {VORNE_PRIMITIVES(VORNE_KIND)};
#undef VORNE_KIND

constexpr bool listed_in_order() {
    for (unsigned i = 0; i < std::size(kListed); ++i) {
        if (kListed[i] != i + 1) return false;
    }
    return std::size(kListed) + 1 == Cpu::kPrimitiveKinds;
}
static_assert(listed_in_order(), "VORNE_PRIMITIVES lists every primitive once, in the order of Primitive");

}  // namespace

// Each primitive is a label that ends in its own copy of NEXT and of the
// look-up of the next primitive, which jumps through a table of labels by
// what the code cache holds (unknown, none, or a kind): a few host
// instructions between two primitives, and a jump the host can tell apart
// by where it comes from. Taking a label's address and jumping to it are
// GCC's extensions, which Clang shares.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
template <bool kDirect>
uint64_t Cpu::run_threaded(Exec& f, uint64_t budget) {
    uint64_t left = budget;  // of the budget
    // The registers, the flags and IP live in locals through the run, which
    // the host keeps in its own registers: a store into guest memory (bytes,
    // which may alias anything) would otherwise make it reload them all.
    // They go back whenever the run ends or calls out.
    uint16_t ax = regs_.ax, bx = regs_.bx, cx = regs_.cx, dx = regs_.dx;
    uint16_t si = regs_.si, di = regs_.di, sp = regs_.sp, bp = regs_.bp, es = regs_.es;
    const uint16_t ds = regs_.ds, ss = regs_.ss;  // no primitive loads them
    RunFlags lz(lazy_);
    // Inlined, as is all that touches the locals: one that any call saw
    // would live in memory throughout.
    auto write_back = [&]() __attribute__((always_inline)) {
        regs_.ax = ax, regs_.bx = bx, regs_.cx = cx, regs_.dx = dx;
        regs_.si = si, regs_.di = di, regs_.sp = sp, regs_.bp = bp, regs_.es = es;
        lazy_ = lz.resolved();
    };
    uint16_t ip = f.ip;
    const uint8_t* const code_bytes = f.code;
    const uint32_t cs_base = f.cs_base;
    auto leave = [&](uint64_t ran) __attribute__((always_inline)) {
        write_back();
        f.ip = ip;
        return ran;
    };
    // What the code cache holds for each offset of CS (CS does not wrap on
    // this path), and the marks of DS and SS, reached as their bytes are:
    // a constant step above them (memory.hpp).
    const uint8_t* const kinds = code_bytes + CodeCache::kKindsAbove;
    uint8_t* const ds_at = mem_ + (uint32_t(ds) << 4);
    uint8_t* const ss_at = mem_ + (uint32_t(ss) << 4);
    const uint8_t* const ds_marks = ds_at + CodeCache::kMarksAbove;
    const uint8_t* const ss_marks = ss_at + CodeCache::kMarksAbove;
    auto ds_word = [&](uint16_t off) __attribute__((always_inline)) -> uint16_t {
        if (kDirect && off != 0xFFFF) [[likely]] {
            uint16_t v;
            std::memcpy(&v, ds_at + off, sizeof v);
            return v;
        }
        return load<uint16_t>(ds, off);
    };
    auto ds_byte = [&](uint16_t off) __attribute__((always_inline)) -> uint8_t {
        if (kDirect) return ds_at[off];
        return load<uint8_t>(ds, off);
    };
    auto ss_word = [&](uint16_t off) __attribute__((always_inline)) -> uint16_t {
        if (kDirect && off != 0xFFFF) [[likely]] {
            uint16_t v;
            std::memcpy(&v, ss_at + off, sizeof v);
            return v;
        }
        return load<uint16_t>(ss, off);
    };
    auto ss_put = [&](uint16_t off, uint32_t value) __attribute__((always_inline)) {
        if (kDirect && off != 0xFFFF) [[likely]] {
            const auto v = uint16_t(value);
            std::memcpy(ss_at + off, &v, sizeof v);
            return;
        }
        store<uint16_t>(ss, off, value);
    };
    auto pop_ = [&]() __attribute__((always_inline)) -> uint16_t {
        const uint16_t v = ss_word(sp);
        sp = uint16_t(sp + 2);
        return v;
    };
    auto push_ = [&](uint16_t value) __attribute__((always_inline)) {
        sp = uint16_t(sp - 2);
        ss_put(sp, value);
    };
    // XCHG SP,BP; PUSH or POP; XCHG SP,BP: the return stack.
    auto rpush_ = [&](uint16_t value) __attribute__((always_inline)) {
        bp = uint16_t(bp - 2);
        ss_put(bp, value);
    };
    auto rpop_ = [&]() __attribute__((always_inline)) -> uint16_t {
        const uint16_t v = ss_word(bp);
        bp = uint16_t(bp + 2);
        return v;
    };
    // The stores a primitive may make: pushes below SP, below BP, at BP,
    // at BX. None may change a known primitive's bytes (its own among
    // them, which the plain path would fetch after the store): the plain
    // path makes such a store, and the code cache forgets. Each is checked
    // before the primitive's first effect, with SP and BP as it found them.
    auto ss_lands = [&](uint16_t off, unsigned size) __attribute__((always_inline)) -> bool {
        if (kDirect && off <= 0x10000 - size) [[likely]] {
            return size == 2 ? CodeCache::any_marked<2>(ss_marks + off) : CodeCache::any_marked<4>(ss_marks + off);
        }
        return size == 2 ? lands_on_code<2>(ss, off) : lands_on_code<4>(ss, off);
    };
    auto ds_lands = [&](uint16_t off, unsigned size) __attribute__((always_inline)) -> bool {
        if (kDirect && size == 1) return CodeCache::any_marked<1>(ds_marks + off);
        if (kDirect && off != 0xFFFF) [[likely]] return CodeCache::any_marked<2>(ds_marks + off);
        return size == 1 ? lands_on_code<1>(ds, off) : lands_on_code<2>(ds, off);
    };
    auto clear_below_sp = [&](unsigned n) __attribute__((always_inline)) {
        return !ss_lands(uint16_t(sp - 2 * n), 2 * n);
    };
    auto clear_below_bp = [&]() __attribute__((always_inline)) { return !ss_lands(uint16_t(bp - 2), 2); };
    // A comparison's tail: MOV BX,0, then the jump over DEC BX unless
    // the comparison holds; the instructions it took.
    auto comparison = [&](bool holds) __attribute__((always_inline)) -> unsigned {
        bx = 0;
        if (!holds) return 6;
        lz.dec(0, lz.cf());
        bx = 0xFFFF;
        return 7;
    };

    // By what the code cache holds at IP: nothing learned yet, no
    // primitive, or one of each kind.
#define VORNE_TARGET(kind) &&on_##kind,
    static const void* const kTargets[] = {&&learn, &&out, VORNE_PRIMITIVES(VORNE_TARGET)};
#undef VORNE_TARGET
    static_assert(sizeof kTargets / sizeof kTargets[0] == kPrimitiveKinds + 1);

    // To the primitive at IP, if there is one, the budget holds its
    // longest path (when it holds that of any primitive, one compare tells),
    // and the bytes it may span lie within CS.
#define VORNE_DISPATCH()                                  \
    do {                                                  \
        if (ip > 0xFFFF - kPatternRoom) goto out;         \
        if (left < kLongestOfAll) [[unlikely]] goto tight; \
        goto* kTargets[kinds[ip]];                        \
    } while (0)
    // A primitive of `kind` has run `n` instructions; then NEXT: LODSW; JMP AX.
#define VORNE_NEXT(kind, n)                  \
    do {                                     \
        ++primitive_counts_[kind].taken;     \
        left -= (n);                         \
        ax = ds_word(si);                    \
        si = uint16_t(si + 2);               \
        ip = ax;                             \
        VORNE_DISPATCH();                    \
    } while (0)

    VORNE_DISPATCH();

learn:
    learn_primitive(cs_base + ip, code_bytes + ip);  // which the code cache now holds
tight: {
    const uint8_t known = kinds[ip];
    if (known > kNoPrimitive + 1 && left < kLongest[known - 1]) {
        ++primitive_counts_[known - 1].short_budget;
        goto out;
    }
    goto* kTargets[known];
}
    // A store would land on known code: the plain path runs the primitive,
    // which has changed nothing yet (so the code cache at IP still tells
    // its kind, as it does to the ones that share a label).
refused:
    ++primitive_counts_[kinds[ip] - 1].onto_code;
    goto out;

on_kJumpNear:
    ip = uint16_t(ip + 3 + (code_bytes[ip + 1] | (code_bytes[ip + 2] << 8)));
    left -= 1;
    ++primitive_counts_[kJumpNear].taken;
    VORNE_DISPATCH();  // no NEXT of its own
on_kLit:
    if (!clear_below_sp(1)) goto refused;
    push_(bx);
    bx = ds_word(si);
    si = uint16_t(si + 2);
    VORNE_NEXT(kLit, 5);
on_kDoVar: {
    if (!clear_below_sp(1)) goto refused;
    push_(bx);
    const uint16_t cfa = ax;
    ax = bx;
    lz.add(cfa, 3);
    bx = uint16_t(cfa + 3);
    VORNE_NEXT(kDoVar, 5);
}
on_kQueryBranch:
    lz = LazyFlags::logic<uint16_t>(bx);
    if (bx == 0) {
        bx = pop_();
        si = ds_word(si);
        VORNE_NEXT(kQueryBranch, 6);
    }
    bx = pop_();
    lz.inc(uint16_t(si + 1), false);  // INC SI twice; OR cleared CF
    si = uint16_t(si + 2);
    VORNE_NEXT(kQueryBranch, 7);
on_kBranch:
    si = ds_word(si);
    VORNE_NEXT(kBranch, 3);
on_kDoCol: {
    if (!clear_below_bp()) goto refused;
    rpush_(si);
    const uint16_t cfa = ax;
    ax = si;
    lz.add(cfa, 3);
    si = uint16_t(cfa + 3);
    VORNE_NEXT(kDoCol, 7);
}
on_kFor:
    if (!clear_below_bp()) goto refused;
    rpush_(bx);
    bx = pop_();
    si = ds_word(si);
    VORNE_NEXT(kFor, 7);
on_kNext: {
    if (ss_lands(bp, 2)) goto refused;
    const uint16_t count = ss_word(bp);
    lz.sub(count, 1);
    ss_put(bp, uint16_t(count - 1));
    if (count != 0) {
        si = ds_word(si);
        VORNE_NEXT(kNext, 5);
    }
    bp = uint16_t(bp + 2);  // INC BP twice, INC SI twice: CF stays set
    lz.inc(uint16_t(si + 1), true);
    si = uint16_t(si + 2);
    VORNE_NEXT(kNext, 8);
}
on_kExit:
    si = rpop_();
    VORNE_NEXT(kExit, 5);
on_kFetchIndex:
    if (!clear_below_sp(1)) goto refused;
    push_(bx);
    bx = ss_word(bp);
    VORNE_NEXT(kFetchIndex, 4);
on_kConstant:
    if (!clear_below_sp(1)) goto refused;
    push_(bx);
    bx = uint16_t(code_bytes[ip + 2] | (code_bytes[ip + 3] << 8));
    VORNE_NEXT(kConstant, 4);
on_kPlus:
    ax = pop_();
    lz.add(bx, ax);
    bx = uint16_t(bx + ax);
    VORNE_NEXT(kPlus, 4);
on_kMinus: {
    const uint16_t below = pop_();
    lz.sub(below, bx);
    bx = uint16_t(below - bx);
    VORNE_NEXT(kMinus, 5);
}
on_kTimes: {
    const uint32_t product = uint32_t(pop_()) * bx;
    bx = uint16_t(product);
    dx = uint16_t(product >> 16);
    const bool upper_used = (product >> 16) != 0;
    // CF and OF tell whether DX is used, AF stays as it was.
    lz = LazyFlags(LazyFlags::sign_extend<uint16_t>(product >> 16),
                   (uint32_t(upper_used) << LazyFlags::kCfBit) | (uint32_t(lz.af()) << LazyFlags::kAfBit));
    VORNE_NEXT(kTimes, 5);
}
on_kAnd:
    ax = pop_();
    bx = uint16_t(bx & ax);
    lz = LazyFlags::logic<uint16_t>(bx);
    VORNE_NEXT(kAnd, 4);
on_kOr:
    ax = pop_();
    bx = uint16_t(bx | ax);
    lz = LazyFlags::logic<uint16_t>(bx);
    VORNE_NEXT(kOr, 4);
on_kXor:
    ax = pop_();
    bx = uint16_t(bx ^ ax);
    lz = LazyFlags::logic<uint16_t>(bx);
    VORNE_NEXT(kXor, 4);
on_kOnePlus:
    lz.inc(bx, lz.cf());
    bx = uint16_t(bx + 1);
    VORNE_NEXT(kOnePlus, 3);
on_kOneMinus:
    lz.dec(bx, lz.cf());
    bx = uint16_t(bx - 1);
    VORNE_NEXT(kOneMinus, 3);
on_kZeroEquals: {
    const AluOut less = alu::sub<uint16_t>(bx, 1, false);
    const AluOut out = alu::sbb<uint16_t>(less.value, less.value, less.flags.cf());
    lz = out.flags;
    bx = uint16_t(out.value);
    VORNE_NEXT(kZeroEquals, 4);
}
on_kLess: {
    ax = pop_();
    const LazyFlags flags = alu::sub<uint16_t>(ax, bx, false).flags;
    lz = flags;
    VORNE_NEXT(kLess, comparison(flags.sf() != flags.of()));
}
on_kDup:
    if (!clear_below_sp(1)) goto refused;
    push_(bx);
    VORNE_NEXT(kDup, 3);
on_kDrop:
    bx = pop_();
    VORNE_NEXT(kDrop, 3);
on_kTwoDrop:
    pop_();
    bx = pop_();
    VORNE_NEXT(kTwoDrop, 4);
on_kSwap:
    if (ss_lands(sp, 2)) goto refused;
    ax = pop_();
    push_(bx);
    bx = ax;
    VORNE_NEXT(kSwap, 5);
on_kOver:
    if (ss_lands(sp, 2) || !clear_below_sp(1)) goto refused;
    ax = pop_();
    push_(ax);
    push_(bx);
    bx = ax;
    VORNE_NEXT(kOver, 6);
on_kRot:
    if (ss_lands(uint16_t(sp + 2), 2) || ss_lands(sp, 2)) goto refused;
    dx = pop_();
    ax = pop_();
    push_(dx);
    push_(bx);
    bx = ax;
    VORNE_NEXT(kRot, 7);
on_kFetch:
    bx = ds_word(bx);
    VORNE_NEXT(kFetch, 3);
on_kStore:
    if (ds_lands(bx, 2)) goto refused;
    ax = pop_();
    if (kDirect && bx != 0xFFFF) {  // no mark to tell the code cache of
        std::memcpy(ds_at + bx, &ax, sizeof ax);
    } else {
        store<uint16_t>(ds, bx, ax);
    }
    bx = pop_();
    VORNE_NEXT(kStore, 5);
on_kCFetch:
    bx = ds_byte(bx);
    lz = LazyFlags::logic<uint8_t>(0);
    VORNE_NEXT(kCFetch, 4);
on_kCStore:
    if (ds_lands(bx, 1)) goto refused;
    ax = pop_();
    if (kDirect) {  // no mark to tell the code cache of
        ds_at[bx] = uint8_t(ax);
    } else {
        store<uint8_t>(ds, bx, ax);
    }
    bx = pop_();
    VORNE_NEXT(kCStore, 5);
on_kULess: {
    const AluOut diff = alu::sub<uint16_t>(pop_(), bx, false);
    const AluOut out = alu::sbb<uint16_t>(bx, bx, diff.flags.cf());
    lz = out.flags;
    bx = uint16_t(out.value);
    VORNE_NEXT(kULess, 5);
}
on_kMin: {
    ax = pop_();
    const LazyFlags flags = alu::sub<uint16_t>(ax, bx, false).flags;
    lz = flags;
    if (flags.sf() != flags.of()) {
        bx = ax;
        VORNE_NEXT(kMin, 6);
    }
    VORNE_NEXT(kMin, 5);
}
on_kEquals: {
    const AluOut diff = alu::sub<uint16_t>(bx, pop_(), false);
    const AluOut less = alu::sub<uint16_t>(diff.value, 1, false);
    const AluOut out = alu::sbb<uint16_t>(less.value, less.value, less.flags.cf());
    lz = out.flags;
    bx = uint16_t(out.value);
    VORNE_NEXT(kEquals, 6);
}
on_kPop:
    if (!clear_below_sp(1)) goto refused;
    push_(bx);
    bx = rpop_();
    VORNE_NEXT(kPop, 6);
on_kPush:
    if (!clear_below_bp()) goto refused;
    rpush_(bx);
    bx = pop_();
    VORNE_NEXT(kPush, 6);
on_kTwoDup:
    if (ss_lands(sp, 2) || !clear_below_sp(2)) goto refused;
    ax = pop_();
    push_(ax);
    push_(bx);
    push_(ax);
    VORNE_NEXT(kTwoDup, 6);
on_kZeroLess: {
    const bool top = (bx & 0x8000) != 0;
    const uint32_t shifted = uint16_t(bx << 1);
    const AluOut out = alu::sbb<uint16_t>(shifted, shifted, top);
    lz = out.flags;
    bx = uint16_t(out.value);
    VORNE_NEXT(kZeroLess, 4);
}
on_kQueryDup:
    if (!clear_below_sp(1)) goto refused;
    lz = LazyFlags::logic<uint16_t>(bx);
    if (bx != 0) {
        push_(bx);
        VORNE_NEXT(kQueryDup, 5);
    }
    VORNE_NEXT(kQueryDup, 4);
on_kGreater: {
    ax = pop_();
    const LazyFlags flags = alu::sub<uint16_t>(ax, bx, false).flags;
    lz = flags;
    VORNE_NEXT(kGreater, comparison(!(flags.zf() || flags.sf() != flags.of())));
}
on_kNip:
    ax = pop_();
    VORNE_NEXT(kNip, 3);
on_kCFetchPlus: {
    if (!clear_below_sp(1)) goto refused;
    const uint16_t byte = ds_byte(bx);
    lz.inc(bx, false);
    push_(uint16_t(bx + 1));
    bx = byte;
    VORNE_NEXT(kCFetchPlus, 7);
}
on_kComp: {
    if (ss_lands(uint16_t(sp + 2), 2)) goto refused;  // PUSH DS
    cx = bx;
    di = pop_();
    ax = pop_();
    dx = si;
    si = ax;
    push_(ds);
    es = pop_();
    bx = 0;
    lz = LazyFlags::logic<uint16_t>(0);
    unsigned n = 12;
    if (cx != 0) {  // REPZ CMPSB, then the order of the pair that differs
        uint8_t a = 0;
        uint8_t b = 0;
        do {
            a = load<uint8_t>(ds, si);
            b = load<uint8_t>(es, di);
            si = uint16_t(si + 1);
            di = uint16_t(di + 1);
            cx = uint16_t(cx - 1);
        } while (cx != 0 && a == b);
        lz = alu::sub<uint8_t>(a, b, false).flags;
        n = a == b ? 14 : a < b ? 16 : 17;
        if (a != b) bx = a < b ? 0xFFFF : 1;
    }
    si = dx;
    VORNE_NEXT(kComp, n);
}
on_kSkipEqual:
on_kSkipOther: {
    if (ss_lands(uint16_t(sp + 2), 2)) goto refused;  // PUSH DS, PUSH DI
    const Primitive kind = Primitive(kinds[ip] - 1);
    ax = bx;
    cx = pop_();
    di = pop_();
    push_(ds);
    es = pop_();
    unsigned n = 10;
    if (cx != 0) {  // REPZ or REPNZ SCASB, then back onto the byte it stopped at
        const bool while_equal = kind == kSkipEqual;
        const uint8_t wanted = uint8_t(ax);
        uint8_t b = 0;
        do {
            b = load<uint8_t>(es, di);
            di = uint16_t(di + 1);
            cx = uint16_t(cx - 1);
        } while (cx != 0 && (b == wanted) == while_equal);
        lz = alu::sub<uint8_t>(wanted, b, false).flags;
        n = 12;
        if ((b == wanted) != while_equal) {
            const AluOut back = alu::dec<uint16_t>(di, lz.cf());
            const AluOut count = alu::inc<uint16_t>(cx, back.flags.cf());
            di = uint16_t(back.value);
            cx = uint16_t(count.value);
            lz = count.flags;
            n = 14;
        }
    }
    push_(di);
    bx = cx;
    VORNE_NEXT(kind, n);
}
on_kFind:
on_kFindLoop: {
    const Primitive kind = Primitive(kinds[ip] - 1);
    // The stores: DS below SP and the saved SI at SP at the entry; the
    // result at SP once the loop is left.
    if (kind == kFind ? ss_lands(uint16_t(sp - 2), 4) : ss_lands(sp, 2)) goto refused;
    uint64_t ran = 0;
    uint16_t loop_top = ip;
    if (kind == kFind) {
        push_(ds);
        es = pop_();
        const uint16_t context = uint16_t(code_bytes[ip + 3] | (code_bytes[ip + 4] << 8));
        const AluOut head = alu::sub<uint16_t>(context, bx, false);
        lz = head.flags;
        ax = uint16_t(head.value);
        bx = ax;
        dx = pop_();
        push_(si);
        ran = 7;
        loop_top = uint16_t(ip + 11);
    }
    bool left_loop = false;
    write_back();
    ran += search_headers(left - ran, left_loop);
    ax = regs_.ax, bx = regs_.bx, cx = regs_.cx, dx = regs_.dx;
    si = regs_.si, di = regs_.di, sp = regs_.sp, bp = regs_.bp, es = regs_.es;
    lz = lazy_;
    if (!left_loop) {  // the budget ran out: the next slice goes on from the loop's top
        ip = loop_top;
        ++primitive_counts_[kind].taken;
        paused_loop_ = cs_base + loop_top;
        return leave(budget - left + ran);
    }
    VORNE_NEXT(kind, ran);
}

out:
    return leave(budget - left);
#undef VORNE_NEXT
#undef VORNE_DISPATCH
}
#pragma GCC diagnostic pop

#undef VORNE_PRIMITIVES

}  // namespace vorne
