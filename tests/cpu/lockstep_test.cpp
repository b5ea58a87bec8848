// The fast paths against the plain one. run() takes LODSW and the JMP AX
// after it in one turn, runs the system's primitives that the JMP AX
// reaches each in one turn, and moves or fills a repeated MOVS or STOS as
// a block; step() does none of it. The same machine run through run(n) and
// through n steps must end the same: registers, FLAGS, memory, the count.
//
// The code is made for it: a segment of short fragments in the system's
// threaded style, each ending in LODSW; JMP AX or in LODSW followed by
// another form of FFh, with jumps, loops, calls, and string instructions
// (prefixed or not, up or down) whose SI and DI lie near the ends of their
// segments, over segments that run past the top of memory. A good part of
// the fragments are the system's primitives byte for byte, some with a
// byte changed; the stack, the return stack and the address that a store
// primitive writes to lie now and then on the code itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernel_image.hpp"
#include "machine.hpp"

namespace vorne::testing {
namespace {

constexpr uint16_t kCodeEnd = 0xC000;  // code below, the thread's table above
constexpr unsigned kTrials = 24;

class Lockstep {
public:
    explicit Lockstep(uint32_t seed) : random_(seed) {}

    // Lays a fresh machine into `a` and `b` alike.
    void build(Machine& a, Machine& b);
    // A threaded machine's thread wanders off through random cells (a
    // return address from the random stack, an odd SI); this takes it back
    // to a fragment, with SI on a cell of the thread, in both alike.
    void restart_thread(Machine& a, Machine& b);
    bool threaded() const { return threaded_; }

private:
    uint32_t pick(uint32_t n) { return uint32_t(random_() % n); }
    bool chance(uint32_t percent) { return pick(100) < percent; }
    uint16_t word() { return uint16_t(random_()); }

    void emit(std::initializer_list<uint8_t> bytes) { code_.insert(code_.end(), bytes); }
    void emit16(uint16_t v) { emit({uint8_t(v), uint8_t(v >> 8)}); }
    uint16_t here() const { return uint16_t(code_.size()); }
    // An offset, now or later, where a fragment begins.
    uint16_t entry() { return entries_.empty() ? 0 : entries_[pick(uint32_t(entries_.size()))]; }

    void fragment();
    void primitive();
    void body();
    void string_body();
    void tail();

    // SI or DI for a string instruction: anywhere, near the end of the
    // segment, or near its start (where a downward run wraps).
    uint16_t string_index() {
        switch (pick(4)) {
            case 0: return word();
            case 1: return uint16_t(0xFFFF - pick(0x90));
            case 2: return uint16_t(pick(0x90));
            default: return uint16_t(0xC000 + pick(0x4000));
        }
    }

    std::mt19937 random_;
    std::vector<uint8_t> code_;
    std::vector<uint16_t> entries_;
    uint16_t cs_ = 0;
    // Percent of the fragments that are primitives: in some machines
    // nearly all, so that the thread runs from one to the next for long.
    uint32_t primitive_share_ = 40;
    bool threaded_ = false;
};

void Lockstep::restart_thread(Machine& a, Machine& b) {
    Registers r = a.cpu.regs();
    r.ip = entry();
    r.si = uint16_t(2 * pick(0x8000));
    r.flags = uint16_t(r.flags & ~flag::DF);
    a.cpu.regs() = r;
    b.cpu.regs() = r;
}

void Lockstep::body() {
    // No string instructions in a threaded machine: their blocks would
    // soon wipe out the code.
    switch (pick(threaded_ ? 8 : 10)) {
        case 0:
            break;
        case 1: {  // a register from an immediate, one ALU step
            emit({uint8_t(0xB8 + pick(4))});
            emit16(word());
            static constexpr uint8_t kAlu[][2] = {{0x01, 0xC3}, {0x29, 0xD8}, {0x31, 0xC9},
                                                  {0x21, 0xD2}, {0x19, 0xC8}, {0x11, 0xDA}};
            const auto& op = kAlu[pick(6)];
            emit({op[0], op[1]});
            break;
        }
        case 2: {  // a compare and a conditional jump over a few increments
            emit({0x3D});
            emit16(word());
            const uint8_t skip = uint8_t(1 + pick(3));
            emit({uint8_t(0x70 + pick(16)), skip});
            for (unsigned i = 0; i < skip; ++i) emit({0x43});  // INC BX
            break;
        }
        case 3: {  // a short loop
            emit({0xB9});
            emit16(uint16_t(1 + pick(20)));
            emit({0x42, 0xE2, 0xFD});  // INC DX; LOOP back
            break;
        }
        case 4:
            emit({uint8_t(0x40 + pick(16))});  // INC or DEC a register, SI and SP too
            break;
        case 5:  // PUSH and POP of a pair
            emit({uint8_t(0x50 + pick(8)), uint8_t(0x58 + pick(4))});
            break;
        case 6:  // MOV SI to another place in the thread
            emit({0xBE});
            emit16(uint16_t(kCodeEnd + 2 * pick((0x10000 - kCodeEnd) / 2)));
            break;
        case 7:  // JCXZ over an increment
            emit({0xE3, 0x01, 0x46});
            break;
        default:
            string_body();
            break;
    }
}

void Lockstep::string_body() {
    emit({0x56});  // PUSH SI: the thread goes on where it was
    if (chance(50)) {
        // ES somewhere of its own, at the top of memory, or the code segment.
        static constexpr uint16_t kEs[] = {0x3000, 0xFFFF, 0xF800, 0xFFF0, 0x7FFF};
        const uint16_t es = chance(20) ? cs_ : kEs[pick(5)];
        emit({0xB8});
        emit16(es);
        emit({0x8E, 0xC0});  // MOV ES,AX
    }
    const uint16_t si = string_index();
    const bool overlap = chance(25);
    const uint16_t di = overlap ? uint16_t(si + int(pick(9)) - 4) : string_index();
    emit({0xBE});
    emit16(si);
    emit({0xBF});
    emit16(di);
    uint16_t cx = uint16_t(pick(0x180));
    if (chance(5)) cx = uint16_t(0x8000 + pick(0x8000));
    emit({0xB9});
    emit16(cx);
    emit({uint8_t(chance(30) ? 0xFD : 0xFC)});  // STD or CLD
    if (overlap) emit({0x26});                   // ES: so the source is the destination's segment
    else if (chance(30)) emit({uint8_t(0x26 + 8 * pick(4))});
    static constexpr uint8_t kRep[] = {0xF3, 0xF3, 0xF2, 0x00};
    const uint8_t rep = kRep[pick(4)];
    if (rep != 0) emit({rep});
    static constexpr uint8_t kString[] = {0xA4, 0xA5, 0xAA, 0xAB, 0xA4, 0xA5, 0xAA,
                                          0xAB, 0xA6, 0xA7, 0xAC, 0xAD, 0xAE, 0xAF};
    emit({kString[pick(sizeof kString)]});
    emit({0xFC, 0x5E});  // CLD; POP SI
}

void Lockstep::tail() {
    const uint32_t r = pick(100);
    if (r < 35) {
        emit({0xAD, 0xFF, 0xE0});  // LODSW; JMP AX
    } else if (r < 60) {
        // LODSW and a form of FFh other than JMP AX: the loaded AX must not
        // be jumped to.
        static constexpr uint8_t kOthers[] = {0xC0, 0xC8, 0xD0, 0xE3, 0xF0, 0xE1, 0x20, 0xE8};
        emit({0xAD, 0xFF, kOthers[pick(sizeof kOthers)]});
    } else if (r < 66) {
        emit({0xAD, 0xFF, 0x60, uint8_t(random_())});  // LODSW; JMP [BX+SI+d8]
    } else if (r < 72) {
        emit({0x2E, 0xAD, 0xFF, 0xE0});  // CS: LODSW; JMP AX
    } else if (r < 76) {
        emit({0xF3, 0xAD, 0xFF, 0xE0});  // REP LODSW; JMP AX
    } else if (r < 82) {
        emit({0xE9});  // JMP to another fragment
        emit16(uint16_t(entry() - (here() + 2)));
    } else if (r < 86) {
        emit({0xE8});  // CALL another fragment
        emit16(uint16_t(entry() - (here() + 2)));
    } else if (r < 88) {
        emit({0xC3});  // RET to whatever the stack holds
    } else if (r < 92) {
        emit({0xBB});  // JMP BX to another fragment
        emit16(entry());
        emit({0xFF, 0xE3});
    }
    // Otherwise fall into the next fragment.
}

// The system's primitives as its kernel lays them, NEXT included: the
// bytes that the kernel's map points at for each pattern the fast path
// knows (kernel_image.hpp), so that the code tried is the code run.
struct KernelPrimitive {
    Cpu::Primitive kind;
    std::vector<uint8_t> bytes;
};

const std::vector<KernelPrimitive>& kernel_primitives() {
    static const std::vector<KernelPrimitive> all = [] {
        const KernelImage kernel = KernelImage::read(VORNE_KERNEL_IMAGE, VORNE_KERNEL_MAP);
        std::vector<KernelPrimitive> found;
        for (const PrimitivePattern& p : primitive_patterns()) {
            // A code field's jump goes anywhere; the fragments' own jumps stand for it.
            if (p.site == PrimitivePattern::Site::None || p.kind == Cpu::kJumpNear) continue;
            for (const PatternSite& site : sites_of(kernel, p)) {
                found.push_back({p.kind, kernel.bytes(site.address, p.length)});
                if (p.site == PrimitivePattern::Site::ConstantFields) break;  // one constant will do
            }
        }
        return found;
    }();
    return all;
}

void Lockstep::primitive() {
    const std::vector<KernelPrimitive>& primitives = kernel_primitives();
    const uint32_t which = pick(uint32_t(primitives.size()));
    std::vector<uint8_t> bytes = primitives[which].bytes;
    if (chance(10)) bytes[pick(uint32_t(bytes.size()))] ^= uint8_t(1u << pick(8));  // no longer the primitive
    // In a threaded machine the cells of the thread stay even: SI is set
    // from cells, and DOCOL sets it three past its own odd entry.
    const bool odd = primitives[which].kind == Cpu::kDoCol;
    if (threaded_ && (here() % 2 != 0) != odd) emit({0x90});
    entries_.push_back(here());
    code_.insert(code_.end(), bytes.begin(), bytes.end());
}

void Lockstep::fragment() {
    if (chance(primitive_share_)) {
        primitive();
        return;
    }
    entries_.push_back(here());
    if (chance(3)) emit({0xFD});  // STD: the LODSW of NEXT goes down
    if (chance(5)) {  // BX to the code, where ! and C! would write on it
        emit({0xBB});
        emit16(uint16_t(entry() + pick(24)));
    }
    body();
    if (chance(30)) body();
    tail();
}

void Lockstep::build(Machine& a, Machine& b) {
    static constexpr uint16_t kCs[] = {0x1000, 0x5432, 0xF800, 0xFFFF, 0xF123};
    threaded_ = chance(50);
    cs_ = chance(40) ? word() : kCs[pick(5)];
    // Most threaded machines run below F000h, where run() takes primitives in one turn.
    if (threaded_ && chance(85)) cs_ = uint16_t(pick(0xF000));
    code_.clear();
    entries_.clear();
    const bool threaded = threaded_;
    primitive_share_ = threaded ? 90 : 30;
    while (here() < kCodeEnd - 64) fragment();

    uint8_t* mem = a.memory.data();
    for (uint32_t i = 0; i < kMemorySize; ++i) mem[i] = uint8_t(random_());
    for (uint16_t off = 0; off < code_.size(); ++off) a.memory.write8(cs_, off, code_[off]);
    // The thread: fragments in any order, in the code segment above the code.
    for (uint32_t off = kCodeEnd; off < 0x10000; off += 2) {
        a.memory.write16(cs_, uint16_t(off), entries_[pick(uint32_t(entries_.size()))]);
    }
    // A threaded machine's data segment is all thread, so that SI stays in
    // it wherever a branch of the thread sends it.
    const uint16_t thread_seg = uint16_t(cs_ + 0x1000);
    if (threaded) {
        for (uint32_t off = 0; off < 0x10000; off += 2) {
            a.memory.write16(thread_seg, uint16_t(off), entries_[pick(uint32_t(entries_.size()))]);
        }
    }

    Registers r;
    r.ax = word();
    r.bx = word();
    r.cx = word();
    r.dx = word();
    r.cs = cs_;
    r.ds = threaded ? thread_seg : chance(80) ? cs_ : word();
    r.es = word();
    r.ss = chance(50) ? uint16_t(0x2000) : word();
    r.sp = word();
    r.bp = word();
    r.si = uint16_t(kCodeEnd + 2 * pick((0x10000 - kCodeEnd) / 2));
    r.di = word();
    r.ip = 0;
    if (chance(20)) {  // the stack or the return stack on the code
        r.ss = cs_;
        r.ds = cs_;
        if (chance(50)) {
            r.sp = uint16_t(entry() + pick(24));
        } else {
            r.bp = uint16_t(entry() + pick(24));
        }
    }
    r.flags = uint16_t(word() & ~(flag::TF | flag::IF));  // no trap, no interrupts
    if (threaded && chance(90)) r.flags &= uint16_t(~flag::DF);
    a.cpu.regs() = r;

    std::memcpy(b.memory.data(), mem, kMemorySize);
    b.cpu.regs() = r;
}

std::string describe(const Registers& r) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "ax %04x bx %04x cx %04x dx %04x cs %04x ss %04x ds %04x es %04x sp %04x "
                  "bp %04x si %04x di %04x ip %04x flags %04x",
                  r.ax, r.bx, r.cx, r.dx, r.cs, r.ss, r.ds, r.es, r.sp, r.bp, r.si, r.di, r.ip,
                  r.flags);
    return text;
}

bool same(const Registers& a, const Registers& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first addresses where the two memories differ, for the message.
std::string differences(const Memory& a, const Memory& b) {
    std::string out;
    unsigned shown = 0;
    for (uint32_t i = 0; i < kMemorySize && shown < 4; ++i) {
        if (a.read8(i) == b.read8(i)) continue;
        char text[48];
        std::snprintf(text, sizeof text, " %05x: %02x/%02x", unsigned(i), a.read8(i), b.read8(i));
        out += text;
        ++shown;
    }
    return out;
}

class RunAgainstSteps : public ::testing::TestWithParam<uint32_t> {};

// kTrials machines of the maker's, each run in 40 chunks of the budgets
// that `next_budget` draws and stepped as far, compared after each chunk;
// returns the times the fast path left a primitive for a short budget.
template <typename NextBudget>
uint64_t run_in_chunks(Lockstep& maker, std::mt19937& budgets, NextBudget next_budget) {
    uint64_t short_budget = 0;
    for (unsigned trial = 0; trial < kTrials; ++trial) {
        Machine ran;
        Machine stepped;
        maker.build(ran, stepped);
        const std::string start = describe(ran.cpu.regs());
        for (unsigned chunk = 0; chunk < 40; ++chunk) {
            const uint64_t n = next_budget();
            ran.cpu.run(n);
            for (uint64_t i = 0; i < n; ++i) stepped.cpu.step();
            EXPECT_EQ(ran.cpu.instructions(), stepped.cpu.instructions())
                << "trial " << trial << ", from " << start;
            EXPECT_TRUE(same(ran.cpu.regs(), stepped.cpu.regs()))
                << "trial " << trial << " after " << ran.cpu.instructions()
                << " instructions, from " << start << "\n run:  " << describe(ran.cpu.regs())
                << "\n step: " << describe(stepped.cpu.regs());
            EXPECT_EQ(std::memcmp(ran.memory.data(), stepped.memory.data(), kMemorySize), 0)
                << "trial " << trial << " after " << ran.cpu.instructions()
                << " instructions, from " << start << "; memory (run/step):"
                << differences(ran.memory, stepped.memory);
            if (::testing::Test::HasFailure()) return short_budget;
            if (maker.threaded() && budgets() % 2 == 0) maker.restart_thread(ran, stepped);
            if (ran.cpu.halted()) {  // wrong turns reach HLT in the random bytes: wake both
                const auto vector = uint8_t(budgets());
                ran.cpu.interrupt(vector);
                stepped.cpu.interrupt(vector);
            }
        }
        for (const Cpu::PrimitiveCount& count : ran.cpu.primitive_counts()) short_budget += count.short_budget;
    }
    return short_budget;
}

TEST_P(RunAgainstSteps, LeavesTheMachineAsTheSameNumberOfSteps) {
    Lockstep maker(GetParam());
    std::mt19937 budgets(GetParam() ^ 0x5A5A5A5Au);
    // Runs of every length, short ones included, so that a slice ends
    // between a LODSW and its JMP AX now and then.
    run_in_chunks(maker, budgets, [&] { return (budgets() % 4 == 0) ? 1 + budgets() % 3 : 1 + budgets() % 2000; });
}

// Budgets no longer than twice the longest path of any primitive, so that
// most runs end where the fast path must weigh each primitive's own
// longest path against what is left, and some begin there.
TEST_P(RunAgainstSteps, BudgetsNearThePrimitivesLongestPaths) {
    Lockstep maker(GetParam() + 100);
    std::mt19937 budgets(GetParam() ^ 0x3C3C3C3Cu);
    const uint64_t left_short = run_in_chunks(maker, budgets, [&] { return 1 + budgets() % 50; });
    EXPECT_GT(left_short, 0u) << "no run ended on a primitive longer than its budget";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RunAgainstSteps, ::testing::Values(1u, 2u, 3u, 4u));

// A primitive whose own store lands on its bytes, or whose bytes change
// after it ran: the plain path fetches what is there when it gets there,
// and so must run().
struct SelfWrite {
    const char* what;
    std::vector<uint8_t> primitive;  // at 0100h, reached from the thread
    uint16_t bx, sp, bp;             // SS = DS = CS; SI on the thread at 2000h
    uint16_t top;                    // the cell at SS:SP
};

// The kernel's bytes of a code word, as long as the pattern that knows it.
std::vector<uint8_t> kernel_code(const std::string& word) {
    static const KernelImage kernel = KernelImage::read(VORNE_KERNEL_IMAGE, VORNE_KERNEL_MAP);
    for (const PrimitivePattern& p : primitive_patterns()) {
        for (const PatternSite& site : sites_of(kernel, p)) {
            if (site.word == word) return kernel.bytes(site.address, p.length);
        }
    }
    ADD_FAILURE() << "no primitive " << word << " in the kernel";
    return {0x90};
}

// The bytes laid from seg:at on.
void lay_bytes(Machine& m, uint16_t seg, uint16_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) m.memory.write8(seg, uint16_t(at + i), bytes[i]);
}

// NEXT (LODSW; JMP AX) at 0, where the run starts, and a jump to itself at
// 0050h, where the thread ends.
void lay_next_and_stop(Machine& m, uint16_t seg) {
    lay_bytes(m, seg, 0x0000, {0xAD, 0xFF, 0xE0});
    lay_bytes(m, seg, 0x0050, {0xEB, 0xFE});
}

// Each case names its word first; the offsets suit the kernel's bytes.
std::vector<SelfWrite> self_writes() {
    struct Case {
        const char* what;
        uint16_t bx, sp, bp, top;
    };
    static constexpr Case kCases[] = {
        {"C! on its POP BX", 0x0103, 0x3000, 0x4000, 0x0090},
        {"! on its POP BX and LODSW", 0x0103, 0x3000, 0x4000, 0x9090},
        {"DUP on its NEXT", 0x9090, 0x0103, 0x4000, 0},
        {"SWAP on its MOV", 0x9090, 0x0102, 0x4000, 0x0000},
        {"OVER on its MOV", 0x9090, 0x0103, 0x4000, 0x0000},
        {"ROT on its PUSH BX", 0x9090, 0x0101, 0x4000, 0},
        {"DOCOL on its XCHG", 0, 0x3000, 0x0105, 0},
        {"(FOR) on its XCHG", 0x9090, 0x3000, 0x0105, 0},
        {"(NEXT) on its JC", 0, 0x3000, 0x0105, 0},
        {"LIT on its NEXT", 0x9090, 0x0106, 0x4000, 0},
        {"POP on its XCHG", 0x9090, 0x0106, 0x4000, 0},
        {"PUSH on its XCHG", 0x9090, 0x3000, 0x0105, 0},
        {"2DUP on its JMP AX", 0x9090, 0x0108, 0x4000, 0},
        {"?DUP on its NEXT", 0x9090, 0x0107, 0x4000, 0},
        {"C@+ on its MOV", 0x0100, 0x0108, 0x4000, 0},
    };
    std::vector<SelfWrite> all;
    for (const Case& c : kCases) {
        const std::string what = c.what;
        all.push_back({c.what, kernel_code(what.substr(0, what.find(' '))), c.bx, c.sp, c.bp, c.top});
    }
    return all;
}

// A threaded machine's registers, all segments `seg`: SI on the thread
// at 2000h, the stack at 3000h, the return stack at 4000h.
Registers threaded_registers(uint16_t seg) {
    Registers r;
    r.cs = r.ds = r.ss = r.es = seg;
    r.si = 0x2000;
    r.sp = 0x3000;
    r.bp = 0x4000;
    r.flags = 0xF002;
    return r;
}

// Lays the case into a machine: LODSW; JMP AX at 0, the primitive at
// 0100h, a jump to itself at 0050h, a thread of the primitive and then
// the jump.
void lay(Machine& m, const SelfWrite& c) {
    constexpr uint16_t seg = 0x1000;
    lay_next_and_stop(m, seg);
    lay_bytes(m, seg, 0x0100, c.primitive);
    m.memory.write16(seg, 0x2000, 0x0100);
    for (uint16_t off = 0x2002; off < 0x2040; off += 2) m.memory.write16(seg, off, 0x0050);
    // The stack's cells, where they are not the code itself.
    const auto on_code = [&](uint16_t off) { return off + 2 > 0x100 && off < 0x100 + c.primitive.size(); };
    if (!on_code(c.sp)) m.memory.write16(seg, c.sp, c.top);
    if (!on_code(c.bp)) m.memory.write16(seg, c.bp, 0x0005);
    Registers r = threaded_registers(seg);
    r.bx = c.bx;
    r.sp = c.sp;
    r.bp = c.bp;
    m.cpu.regs() = r;
}

void expect_same(Machine& ran, Machine& stepped, const char* what) {
    EXPECT_EQ(ran.cpu.instructions(), stepped.cpu.instructions()) << what;
    EXPECT_TRUE(same(ran.cpu.regs(), stepped.cpu.regs()))
        << what << "\n run:  " << describe(ran.cpu.regs()) << "\n step: " << describe(stepped.cpu.regs());
    EXPECT_EQ(std::memcmp(ran.memory.data(), stepped.memory.data(), kMemorySize), 0)
        << what << "; memory (run/step):" << differences(ran.memory, stepped.memory);
}

TEST(RunAgainstSteps, APrimitiveThatWritesOnItsOwnBytes) {
    for (const SelfWrite& c : self_writes()) {
        Machine ran;
        Machine stepped;
        lay(ran, c);
        lay(stepped, c);
        constexpr uint64_t n = 40;
        ran.cpu.run(n);
        for (uint64_t i = 0; i < n; ++i) stepped.cpu.step();
        expect_same(ran, stepped, c.what);
        // The fast path saw the primitive and left it to the plain one.
        uint64_t refused = 0;
        for (const Cpu::PrimitiveCount& count : ran.cpu.primitive_counts()) refused += count.onto_code;
        EXPECT_GT(refused, 0u) << c.what;
    }
}

// Each byte of each primitive changed after the primitive ran once in
// run(), through write8() or the pointer of data() by turns, so that what
// run() found there before is stale. Its stores go elsewhere here.
TEST(RunAgainstSteps, APrimitiveRewrittenAfterItRan) {
    for (SelfWrite c : self_writes()) {
        c.bx = 0x5000;
        c.sp = 0x3000;
        c.bp = 0x4000;
        for (size_t at = 0; at < c.primitive.size(); ++at) {
            Machine ran;
            Machine stepped;
            lay(ran, c);
            lay(stepped, c);
            ran.cpu.run(40);
            for (Machine* m : {&ran, &stepped}) {
                const uint8_t changed = uint8_t(c.primitive[at] ^ 0x08);
                if (at % 2 == 0) {
                    m->memory.write8(0x1000, uint16_t(0x100 + at), changed);
                } else {  // the loaders' and front ends' way
                    m->memory.data()[linear(0x1000, uint16_t(0x100 + at))] = changed;
                }
                Registers r = ran.cpu.regs();
                r.ip = 0;
                r.si = 0x2000;
                r.sp = 0x3000;
                r.bp = 0x4000;
                r.flags = 0xF002;
                m->cpu.regs() = r;
            }
            stepped.cpu.regs() = ran.cpu.regs();
            std::memcpy(stepped.memory.data(), ran.memory.data(), kMemorySize);
            const uint64_t before = ran.cpu.instructions();
            ran.cpu.run(40);
            for (int i = 0; i < 40; ++i) stepped.cpu.step();
            EXPECT_EQ(ran.cpu.instructions() - before, 40u) << c.what << ", byte " << at;
            EXPECT_TRUE(same(ran.cpu.regs(), stepped.cpu.regs()))
                << c.what << ", byte " << at << "\n run:  " << describe(ran.cpu.regs())
                << "\n step: " << describe(stepped.cpu.regs());
            EXPECT_EQ(std::memcmp(ran.memory.data(), stepped.memory.data(), kMemorySize), 0)
                << c.what << ", byte " << at << "; memory (run/step):" << differences(ran.memory, stepped.memory);
        }
    }
}

// 1+ rewritten into 1- by the code that runs between its two turns, each
// way the processor or the platform writes memory: the fast path knew 1+
// at its bytes, so it must forget it at the store and learn 1- there.
TEST(RunAgainstSteps, APrimitiveRewrittenWithinTheRun) {
    constexpr uint16_t seg = 0x1000;
    const std::vector<uint8_t> plus = kernel_code("1+");
    const std::vector<uint8_t> minus = kernel_code("1-");
    ASSERT_EQ(plus.size(), minus.size());
    ASSERT_TRUE(std::equal(plus.begin() + 1, plus.end(), minus.begin() + 1)) << "1+ and 1- differ past their first byte";
    const uint8_t dec = minus[0];
    const uint8_t next = minus[1];
    struct Case {
        const char* what;
        std::vector<uint8_t> writer;  // at 0200h, ending in NEXT (added)
        bool by_store_primitive;      // the writer is the kernel's ! with the new bytes on the stack
    };
    const std::vector<Case> cases = {
        {"MOV byte", {0xC6, 0x06, 0x00, 0x01, dec}, false},
        {"MOV word", {0xC7, 0x06, 0x00, 0x01, dec, next}, false},
        {"a word at ES:FFFF whose high byte wraps onto it",
         {0xB8, 0x10, 0x10, 0x8E, 0xC0, 0x26, 0xC7, 0x06, 0xFF, 0xFF, 0x00, dec}, false},
        {"STOSB", {0xBF, 0x00, 0x01, 0xB0, dec, 0xAA}, false},
        {"REP STOSB ending on it", {0xBF, 0xF0, 0x00, 0xB9, 0x11, 0x00, 0xB0, dec, 0xF3, 0xAA}, false},
        {"REP STOSW from an odd offset", {0xBF, 0xF1, 0x00, 0xB9, 0x08, 0x00, 0xB8, dec, dec, 0xF3, 0xAB}, false},
        {"REP MOVSB over it",
         {0x56, 0xBE, 0xF0, 0x37, 0xBF, 0xF0, 0x00, 0xB9, 0x14, 0x00, 0xF3, 0xA4, 0x5E}, false},
        {"PUSH onto it", {0xBC, 0x02, 0x01, 0xB8, dec, next, 0x50, 0xBC, 0x00, 0x30}, false},
        {"a service that writes it", {0xCD, 0x60}, false},
        {"the kernel's ! onto it", kernel_code("!"), true},
    };
    for (const Case& c : cases) {
        auto lay_case = [&](Machine& m) {
            lay_next_and_stop(m, seg);
            lay_bytes(m, seg, 0x0100, plus);
            std::vector<uint8_t> writer = c.writer;
            if (!c.by_store_primitive) writer.insert(writer.end(), {0xAD, 0xFF, 0xE0});
            lay_bytes(m, seg, 0x0200, writer);
            lay_bytes(m, seg, 0x37F0, std::vector<uint8_t>(16, 0x90));  // what MOVSB copies
            lay_bytes(m, seg, 0x3800, minus);
            const uint16_t thread[] = {0x0100, 0x0200, 0x0100, 0x0050};
            for (unsigned i = 0; i < 4; ++i) m.memory.write16(seg, uint16_t(0x2000 + 2 * i), thread[i]);
            m.memory.write16(seg, 0x3000, uint16_t(dec | next << 8));  // what ! stores
            m.memory.write16(seg, 0x3002, 0x0007);                    // and the cell it takes after
            m.install_stub(0x60);
            m.cpu.set_service_handler([&m, dec](Cpu&, uint8_t vector) {
                if (vector == 0x60) m.memory.write8(0x1000, 0x0100, dec);
            });
            Registers r = threaded_registers(seg);
            r.bx = 0x00FF;  // 1+ makes it the address that ! stores at
            m.cpu.regs() = r;
        };
        Machine ran;
        Machine stepped;
        lay_case(ran);
        lay_case(stepped);
        constexpr uint64_t n = 80;
        ran.cpu.run(n);
        for (uint64_t i = 0; i < n; ++i) stepped.cpu.step();
        expect_same(ran, stepped, c.what);
        const Cpu::PrimitiveCounts& counts = ran.cpu.primitive_counts();
        EXPECT_EQ(counts[Cpu::kOnePlus].taken, 1u) << c.what << ": the fast path took 1+ before the store";
        EXPECT_EQ(counts[Cpu::kOneMinus].taken, 1u) << c.what << ": and 1- after it";
        EXPECT_EQ(ran.cpu.regs().bx, c.by_store_primitive ? 0x0006 : 0x00FF) << c.what;
        if (c.by_store_primitive) {
            EXPECT_EQ(counts[Cpu::kStore].onto_code, 1u) << c.what;
        }
    }
}

// A thread that goes from code of no primitive (NOP; NEXT) to DUP DROP
// BRANCH and back: the run in one turn from DUP ends after three
// primitives, which the plain path runs for less. The first visit of a
// run() takes it in one turn, the others leave it to the plain path, and
// the next run() tries again. (APrimitiveRewrittenWithinTheRun has a
// short run at code that changes.)
TEST(RunAgainstSteps, AShortRunIsLeftToThePlainPath) {
    constexpr uint16_t seg = 0x1000;
    const std::vector<uint8_t> dup = kernel_code("DUP");
    auto lay_case = [&](Machine& m) {
        lay_bytes(m, seg, 0x0000, {0xAD, 0xFF, 0xE0});
        lay_bytes(m, seg, 0x0100, dup);
        lay_bytes(m, seg, 0x0200, kernel_code("DROP"));
        lay_bytes(m, seg, 0x0300, kernel_code("BRANCH"));
        lay_bytes(m, seg, 0x0400, {0x90, 0xAD, 0xFF, 0xE0});
        const uint16_t thread[] = {0x0400, 0x0100, 0x0200, 0x0300, 0x2000};
        for (unsigned i = 0; i < std::size(thread); ++i) m.memory.write16(seg, uint16_t(0x2000 + 2 * i), thread[i]);
        m.cpu.regs() = threaded_registers(seg);
    };
    Machine ran;
    Machine stepped;
    lay_case(ran);
    lay_case(stepped);
    auto run_both = [&](uint64_t n) {
        ran.cpu.run(n);
        for (uint64_t i = 0; i < n; ++i) stepped.cpu.step();
    };
    constexpr uint64_t n = 3000;  // some 250 passes through the thread
    run_both(n);
    expect_same(ran, stepped, "the first run()");
    EXPECT_EQ(ran.cpu.primitive_counts()[Cpu::kDup].taken, 1u) << "the run in one turn was tried once";
    run_both(n);
    expect_same(ran, stepped, "the second run()");
    EXPECT_EQ(ran.cpu.primitive_counts()[Cpu::kDup].taken, 2u) << "and once more in the next run()";
}

// The code cache's tables lie in room that Memory keeps: a processor made
// on memory that another ran on (as each program load makes one) must
// not find what the other learned. The first learns 1+ at 0100h; the
// bytes become 1- through data(), which tells only that all may have
// changed; the second must run 1-.
TEST(RunAgainstSteps, AProcessorAfterAnotherLearnsAfresh) {
    constexpr uint16_t seg = 0x1000;
    const std::vector<uint8_t> plus = kernel_code("1+");
    const std::vector<uint8_t> minus = kernel_code("1-");
    Memory memory;
    PortBus ports;
    auto lay_thread = [&](Cpu& cpu) {
        for (size_t i = 0; i < 3; ++i) memory.write8(seg, uint16_t(i), std::array<uint8_t, 3>{0xAD, 0xFF, 0xE0}[i]);
        memory.write8(seg, 0x0050, 0xEB);
        memory.write8(seg, 0x0051, 0xFE);
        memory.write16(seg, 0x2000, 0x0100);
        memory.write16(seg, 0x2002, 0x0100);
        memory.write16(seg, 0x2004, 0x0050);
        cpu.regs() = threaded_registers(seg);
        cpu.regs().bx = 0x0010;
    };
    {
        Cpu first(memory, ports);
        for (size_t i = 0; i < plus.size(); ++i) memory.write8(seg, uint16_t(0x0100 + i), plus[i]);
        lay_thread(first);
        first.run(40);
        ASSERT_EQ(first.primitive_counts()[Cpu::kOnePlus].taken, 2u);
        ASSERT_EQ(first.regs().bx, 0x0012);
    }
    std::memcpy(memory.data() + linear(seg, 0x0100), minus.data(), minus.size());
    Cpu second(memory, ports);
    lay_thread(second);
    second.run(40);
    EXPECT_EQ(second.regs().bx, 0x000E) << "1- twice, not the 1+ that the first processor knew there";
    EXPECT_EQ(second.primitive_counts()[Cpu::kOneMinus].taken, 2u);
}

// A primitive whose ADD, SUB, INC or DEC sets the flags, then one that
// reads them (the CF that INC and DEC keep, the AF that MUL keeps, the
// sign and overflow that < weighs), on operands at the edges of carry,
// sign, overflow and the half-carry, with CF set and clear before; a run
// of each length, so that it also ends between the two and after each.
TEST(RunAgainstSteps, FlagsThatOnePrimitiveSetsAndTheNextReads) {
    static constexpr const char* kSetters[] = {"+", "-", "1+", "1-", "C@+"};
    static constexpr const char* kReaders[] = {"1+", "1-", "*", "<"};
    static constexpr uint16_t kValues[] = {0x0000, 0x0001, 0x000F, 0x0010, 0x7FFF, 0x8000, 0xFFFF};
    constexpr uint16_t seg = 0x1000;
    for (const char* setter : kSetters) {
        for (const char* reader : kReaders) {
            const std::vector<uint8_t> first = kernel_code(setter);
            const std::vector<uint8_t> second = kernel_code(reader);
            // Two machines for all the cases of the pair, laid afresh for each.
            Machine ran;
            Machine stepped;
            auto taken = [&] {
                uint64_t all = 0;
                for (const Cpu::PrimitiveCount& count : ran.cpu.primitive_counts()) all += count.taken;
                return all;
            };
            for (const uint16_t bx : kValues) {
                for (const uint16_t below : kValues) {
                    for (const uint16_t flags : {uint16_t(0xF002), uint16_t(0xF003)}) {
                        auto lay_pair = [&](Machine& m) {
                            lay_next_and_stop(m, seg);
                            lay_bytes(m, seg, 0x0100, first);
                            lay_bytes(m, seg, 0x0200, second);
                            m.memory.write16(seg, 0x2000, 0x0100);
                            m.memory.write16(seg, 0x2002, 0x0200);
                            m.memory.write16(seg, 0x2004, 0x0050);
                            m.memory.write16(seg, 0x3000, below);
                            m.memory.write16(seg, 0x3002, uint16_t(below ^ 0x8001));
                            Registers r = threaded_registers(seg);
                            r.bx = bx;
                            r.flags = flags;
                            m.cpu.regs() = r;
                        };
                        for (uint64_t n = 1; n <= 20; ++n) {
                            lay_pair(ran);
                            lay_pair(stepped);
                            const uint64_t taken_before = taken();
                            ran.cpu.run(n);
                            for (uint64_t i = 0; i < n; ++i) stepped.cpu.step();
                            char what[96];
                            std::snprintf(what, sizeof what, "%s then %s, bx %04x, below %04x, flags %04x, %u instructions",
                                          setter, reader, bx, below, flags, unsigned(n));
                            expect_same(ran, stepped, what);
                            if (n == 20) {
                                EXPECT_GE(taken() - taken_before, 2u) << what << ": the fast path took both";
                            }
                            if (::testing::Test::HasFailure()) return;
                        }
                    }
                }
            }
        }
    }
}

// DUP as the kernel lays it: PUSH BX; NEXT.
constexpr uint8_t kDupCode[] = {0x53, 0xAD, 0xFF, 0xE0};

// A primitive's code at 0100h, NEXT at `next_at` (where the run starts),
// and a thread of the primitive that goes on through DUPs at 0050h, so
// that a miscount shows in SP.
void lay_before_dups(Machine& m, uint16_t seg, uint16_t next_at, const std::vector<uint8_t>& code) {
    lay_bytes(m, seg, 0x0100, code);
    lay_bytes(m, seg, next_at, {0xAD, 0xFF, 0xE0});
    lay_bytes(m, seg, 0x0050, std::vector<uint8_t>(std::begin(kDupCode), std::end(kDupCode)));
    m.memory.write16(seg, 0x2000, 0x0100);
    for (uint16_t off = 0x2002; off < 0x2200; off += 2) m.memory.write16(seg, off, 0x0050);
}

// The dictionary search run by the fast path as one loop: a chain of
// headers laid as the system lays them, searched for a name it holds, one
// behind an indirect header, and one it lacks; every run cut in two at
// every instruction, so that the loop is paused and taken up again at
// each place, and the second half cut again where the plain path must
// walk back to the loop's top.
TEST(RunAgainstSteps, ADictionarySearchCutAtEveryInstruction) {
    constexpr uint16_t seg = 0x1000;
    constexpr uint16_t kThreadHead = 0x0156;  // CONTEXT (0158h) less FORTH's number
    struct Header {
        const char* name;
        bool indirect;
    };
    const Header chain[] = {{"DUP", false}, {"SWAP", false}, {"OVER", true}, {"ROT", false},
                            {"2DUP", false}, {"MIN", false}, {"MAX", false}};
    const std::vector<uint8_t> find = kernel_code("-FIND");
    auto lay = [&](Machine& m, const char* wanted) {
        lay_before_dups(m, seg, 0x0000, find);
        // Oldest first; each header: view, link, count, name, code field.
        uint16_t at = 0x3000;
        uint16_t link = 0;
        for (const Header& h : chain) {
            const uint16_t length = uint16_t(std::strlen(h.name));
            m.memory.write16(seg, at, 0);
            m.memory.write16(seg, uint16_t(at + 2), link);
            link = uint16_t(at + 2);
            m.memory.write8(seg, uint16_t(at + 4), uint8_t(length));
            for (uint16_t i = 0; i < length; ++i) m.memory.write8(seg, uint16_t(at + 5 + i), uint8_t(h.name[i]));
            const uint16_t code = uint16_t(at + 5 + length);
            m.memory.write8(seg, code, h.indirect ? 0xD6 : 0xE9);
            m.memory.write16(seg, uint16_t(code + 1), 0x4444);
            at = uint16_t(code + 8);
        }
        m.memory.write16(seg, kThreadHead, link);
        const uint16_t length = uint16_t(std::strlen(wanted));
        m.memory.write8(seg, 0x5000, uint8_t(length));
        for (uint16_t i = 0; i < length; ++i) m.memory.write8(seg, uint16_t(0x5001 + i), uint8_t(wanted[i]));
        Registers r = threaded_registers(seg);
        r.es = 0x7777;
        r.bx = 2;
        r.sp = 0x6FFE;
        r.bp = 0x8000;
        m.memory.write16(seg, r.sp, 0x5000);
        m.cpu.regs() = r;
    };
    for (const char* wanted : {"DUP", "OVER", "MAX", "PICK", "ROTS"}) {
        // The search alone: where the thread reaches the jump to itself.
        Machine probe;
        lay(probe, wanted);
        uint64_t total = 0;
        while (probe.cpu.regs().ip != 0x0050 && total < 1000) {  // the first DUP
            probe.cpu.step();
            ++total;
        }
        ASSERT_LT(total, 1000u) << wanted;
        for (uint64_t first = 1; first <= total; ++first) {
            for (uint64_t second : {uint64_t(3), total}) {
                Machine ran;
                Machine stepped;
                lay(ran, wanted);
                lay(stepped, wanted);
                for (uint64_t n : {first, second, total + 2}) {
                    ran.cpu.run(n);
                    for (uint64_t i = 0; i < n; ++i) stepped.cpu.step();
                    const std::string what = std::string(wanted) + ", cut after " + std::to_string(first) +
                                             " and " + std::to_string(second) + ", at " +
                                             std::to_string(ran.cpu.instructions());
                    expect_same(ran, stepped, what.c_str());
                }
            }
        }
        // Taken in one turn, not on the plain path.
        Machine whole;
        lay(whole, wanted);
        whole.cpu.run(total + 2);
        EXPECT_EQ(whole.cpu.primitive_counts()[Cpu::kFind].taken, 1u) << wanted;
    }
}

// The string compare in one turn against its instructions one by one:
// equal, each order, no length, strings that wrap at the end of the
// segment, and a compare as long as the segment.
TEST(RunAgainstSteps, TheStringCompareInOneTurn) {
    constexpr uint16_t seg = 0x1000;
    struct Case {
        const char* what;
        uint16_t first, second, count;
        std::string first_text, second_text;
        int16_t result;  // what COMP leaves
    };
    const std::vector<Case> cases = {
        {"equal", 0x3000, 0x4000, 5, "HELLO", "HELLO", 0},
        {"less", 0x3000, 0x4000, 5, "HELLA", "HELLO", -1},
        {"greater", 0x3000, 0x4000, 5, "HELP!", "HELLO", 1},
        {"unsigned bytes", 0x3000, 0x4000, 3, "\xF0" "AB", "\x10" "AB", 1},
        {"no length", 0x3000, 0x4000, 0, "A", "B", 0},
        {"wraps", 0xFFFD, 0x4000, 6, "ABCDEF", "ABCDEF", 0},
        {"the whole segment", 0x5000, 0x5000, 0xFFFF, "", "", 0},
    };
    const std::vector<uint8_t> comp = kernel_code("COMP");
    auto lay = [&](Machine& m, const Case& c) {
        lay_before_dups(m, seg, 0x0060, comp);  // NEXT clear of the strings that wrap to 0
        for (size_t i = 0; i < c.first_text.size(); ++i) {
            m.memory.write8(seg, uint16_t(c.first + i), uint8_t(c.first_text[i]));
        }
        for (size_t i = 0; i < c.second_text.size(); ++i) {
            m.memory.write8(seg, uint16_t(c.second + i), uint8_t(c.second_text[i]));
        }
        Registers r = threaded_registers(seg);
        r.es = 0x7777;
        r.ip = 0x0060;
        r.bx = c.count;
        r.sp = 0x6FFC;
        r.bp = 0x8000;
        m.memory.write16(seg, 0x6FFE, c.first);
        m.memory.write16(seg, 0x6FFC, c.second);
        m.cpu.regs() = r;
    };
    for (const Case& c : cases) {
        for (uint64_t first = 1; first <= 20; ++first) {
            Machine ran;
            Machine stepped;
            lay(ran, c);
            lay(stepped, c);
            for (uint64_t n : {first, uint64_t(20)}) {
                ran.cpu.run(n);
                for (uint64_t i = 0; i < n; ++i) stepped.cpu.step();
                const std::string what = std::string(c.what) + ", cut after " + std::to_string(first);
                expect_same(ran, stepped, what.c_str());
            }
            EXPECT_EQ(int16_t(ran.cpu.regs().bx), c.result) << c.what;
        }
        Machine whole;
        lay(whole, c);
        whole.cpu.run(40);
        EXPECT_EQ(whole.cpu.primitive_counts()[Cpu::kComp].taken, 1u) << c.what;
    }
}

// The scans past a run of one byte (-LEADING=) and up to the next of it
// (-LEADING<>) in one turn, against their instructions one by one: a run
// that ends, one that fills the string, no string, a string that wraps.
TEST(RunAgainstSteps, TheByteScansInOneTurn) {
    constexpr uint16_t seg = 0x1000;
    struct Case {
        const char* word;
        uint16_t at, count;
        std::string text;
        uint16_t left;  // the count that the scan leaves
    };
    const std::vector<Case> cases = {
        {"-LEADING=", 0x3000, 8, "   WORD ", 5},
        {"-LEADING=", 0x3000, 4, "    ", 0},
        {"-LEADING=", 0x3000, 0, "", 0},
        {"-LEADING=", 0xFFFE, 5, "  ABC", 3},
        {"-LEADING<>", 0x3000, 8, "WORD    ", 4},
        {"-LEADING<>", 0x3000, 4, "WORD", 0},
        {"-LEADING<>", 0x3000, 0, "", 0},
        {"-LEADING<>", 0xFFFD, 6, "ABC DE", 3},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> code = kernel_code(c.word);
        auto lay = [&](Machine& m) {
            lay_before_dups(m, seg, 0x0060, code);  // NEXT clear of the strings that wrap to 0
            for (size_t i = 0; i < c.text.size(); ++i) m.memory.write8(seg, uint16_t(c.at + i), uint8_t(c.text[i]));
            Registers r = threaded_registers(seg);
            r.es = 0x7777;
            r.ip = 0x0060;
            r.bx = ' ';
            r.sp = 0x6FFC;
            r.bp = 0x8000;
            r.flags = 0xF0D7;  // the arithmetic flags set, for a scan of nothing to keep
            m.memory.write16(seg, 0x6FFE, c.at);
            m.memory.write16(seg, 0x6FFC, c.count);
            m.cpu.regs() = r;
        };
        const std::string name = std::string(c.word) + " of \"" + c.text + "\"";
        for (uint64_t first = 1; first <= 20; ++first) {
            Machine ran;
            Machine stepped;
            lay(ran);
            lay(stepped);
            for (uint64_t n : {first, uint64_t(20)}) {
                ran.cpu.run(n);
                for (uint64_t i = 0; i < n; ++i) stepped.cpu.step();
                expect_same(ran, stepped, (name + ", cut after " + std::to_string(first)).c_str());
            }
        }
        Machine whole;
        lay(whole);
        whole.cpu.run(40);
        const Cpu::Primitive kind = std::string(c.word) == "-LEADING=" ? Cpu::kSkipEqual : Cpu::kSkipOther;
        EXPECT_EQ(whole.cpu.primitive_counts()[kind].taken, 1u) << name;
        EXPECT_EQ(whole.cpu.regs().bx, c.left) << name;
    }
}

}  // namespace
}  // namespace vorne::testing
