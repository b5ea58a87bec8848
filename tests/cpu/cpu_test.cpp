// What a single step cannot show: the service stubs, HLT and hardware
// interrupts, the single-step trap, run()'s budget and stop requests, ports,
// and FLAGS as the platform reads and writes it between runs.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <ostream>
#include <vector>

#include "machine.hpp"

namespace vorne::testing {
namespace {

using Stop = Cpu::Stop;

constexpr uint8_t kHlt = 0xF4;
constexpr uint8_t kNop = 0x90;
constexpr uint8_t kIret = 0xCF;
constexpr uint8_t kStc = 0xF9;
constexpr uint8_t kSti = 0xFB;
constexpr uint8_t kCli = 0xFA;
constexpr uint8_t kIncBx = 0x43;
constexpr uint8_t kIncDx = 0x42;

// ---- Service stubs ----------------------------------------------------

struct ServiceCall {
    uint8_t vector;
    Registers regs;   // as the handler saw them
    uint16_t flags;   // flags() as the handler saw it
};

class ServiceStubVector : public ::testing::TestWithParam<uint8_t> {};

TEST_P(ServiceStubVector, HandlerRunsWithTheVectorAndItsChangesOutliveTheIret) {
    const uint8_t vector = GetParam();
    Machine m;
    m.install_stub(vector);
    m.code({kStc, 0xCD, vector, kHlt});
    std::vector<ServiceCall> calls;
    m.cpu.set_service_handler([&](Cpu& cpu, uint8_t v) {
        calls.push_back({v, cpu.regs(), cpu.flags()});
        cpu.regs().ax = 0x1234;
        cpu.regs().di = 0xBEEF;
    });

    EXPECT_EQ(m.cpu.run(100), Stop::Halted);

    ASSERT_EQ(calls.size(), 1u);
    const ServiceCall& call = calls[0];
    EXPECT_EQ(call.vector, vector);
    // The handler runs between the ESC and the stub's IRET.
    EXPECT_EQ(call.regs.cs, kServiceSegment);
    EXPECT_EQ(call.regs.ip, uint16_t(vector * kServiceStride + 2));
    // FLAGS is whole: the carry set before INT, IF cleared by the entry.
    EXPECT_NE(call.flags & flag::CF, 0);
    EXPECT_EQ(call.regs.flags, call.flags);
    EXPECT_EQ(call.flags & flag::IF, 0);
    // The caller's return address is on the stack the handler sees.
    EXPECT_EQ(m.memory.read16(call.regs.ss, call.regs.sp), 0x0103);

    EXPECT_EQ(m.cpu.regs().ax, 0x1234);
    EXPECT_EQ(m.cpu.regs().di, 0xBEEF);
    EXPECT_EQ(m.cpu.regs().cs, kCodeSeg);
    EXPECT_EQ(m.cpu.regs().ip, 0x0104);
    EXPECT_EQ(m.cpu.regs().sp, kStackTop);
}

INSTANTIATE_TEST_SUITE_P(Vectors, ServiceStubVector, ::testing::Values(0x00, 0x10, 0x21, 0xFF));

TEST(ServiceStub, HandlerFlagsHoldUntilTheIretRestoresTheCallers) {
    Machine m;
    // A stub with a JZ over an INC BX between the ESC and the IRET, to see
    // which flags the instructions after the handler find.
    const uint16_t stub = 0x21 * kServiceStride;
    m.put(kServiceSegment, stub, {0xDB, 0xC0, 0x74, 0x01, kIncBx, kIret});
    m.set_vector(0x21, kServiceSegment, stub);
    m.code({kStc, 0xCD, 0x21, kHlt});
    m.cpu.set_service_handler([](Cpu& cpu, uint8_t) {
        // ZF on, CF off in the live FLAGS; CF on in the caller's saved FLAGS,
        // which is how a service reports an error through its IRET.
        cpu.set_flags(uint16_t((cpu.flags() | flag::ZF) & ~flag::CF));
        auto& r = cpu.regs();
        uint16_t saved = cpu.memory().read16(r.ss, uint16_t(r.sp + 4));
        cpu.memory().write16(r.ss, uint16_t(r.sp + 4), uint16_t((saved | flag::CF) & ~flag::ZF));
    });

    m.cpu.step();  // STC
    m.cpu.step();  // INT 21h
    m.cpu.step();  // the ESC, and the handler
    EXPECT_EQ(m.cpu.regs().ip, stub + 2);
    EXPECT_NE(m.cpu.flags() & flag::ZF, 0);
    EXPECT_EQ(m.cpu.flags() & flag::CF, 0);
    m.cpu.step();  // JZ: taken
    EXPECT_EQ(m.cpu.regs().ip, stub + 5);
    m.cpu.step();  // IRET
    EXPECT_EQ(m.cpu.regs().bx, 0);
    EXPECT_EQ(m.cpu.regs().ip, 0x0103);
    EXPECT_NE(m.cpu.flags() & flag::CF, 0);
    EXPECT_EQ(m.cpu.flags() & flag::ZF, 0);
}

struct EscapePlace {
    const char* what;
    uint16_t seg;
    uint16_t off;
    std::vector<uint8_t> prefixes;
    std::optional<uint8_t> vector;  // the call expected, if any
};

std::ostream& operator<<(std::ostream& os, const EscapePlace& p) { return os << p.what; }

class EscapeAt : public ::testing::TestWithParam<EscapePlace> {};

TEST_P(EscapeAt, CallsTheServiceOnlyInsideTheStubArea) {
    const EscapePlace& place = GetParam();
    Machine m;
    uint16_t off = place.off;
    for (uint8_t p : place.prefixes) m.memory.write8(place.seg, off++, p);
    m.put(place.seg, off, {0xDB, 0xC0});
    m.cpu.regs().cs = place.seg;
    m.cpu.regs().ip = place.off;
    std::vector<uint8_t> calls;
    m.cpu.set_service_handler([&](Cpu&, uint8_t v) { calls.push_back(v); });

    m.cpu.step();

    if (place.vector) {
        EXPECT_EQ(calls, std::vector<uint8_t>{*place.vector}) << place.what;
    } else {
        EXPECT_TRUE(calls.empty()) << place.what;
    }
    EXPECT_EQ(m.cpu.regs().ip, uint16_t(off + 2)) << place.what;
}

INSTANTIATE_TEST_SUITE_P(
    Places, EscapeAt,
    ::testing::Values(
        EscapePlace{"first stub", kServiceSegment, 0x0000, {}, 0x00},
        EscapePlace{"last byte of the area", kServiceSegment, 0x03FF, {}, 0xFF},
        EscapePlace{"just past the area", kServiceSegment, 0x0400, {}, std::nullopt},
        EscapePlace{"ordinary code", kCodeSeg, 0x0100, {}, std::nullopt},
        EscapePlace{"same linear address, other segment", 0xEFF0, 0x0184, {}, 0x21},
        EscapePlace{"prefixes are not the ESC's first byte", kServiceSegment, 0x003E, {0x2E, 0xF0}, 0x10}));

TEST(ServiceStub, WithoutHandlerTheEscapeDoesNothing) {
    Machine m;
    m.install_stub(0x21);
    m.code({0xCD, 0x21, kHlt});
    EXPECT_EQ(m.cpu.run(100), Stop::Halted);
    EXPECT_EQ(m.cpu.regs().ip, 0x0103);
    EXPECT_EQ(m.cpu.instructions(), 4u);  // INT, ESC, IRET, HLT
}

// ---- run(): budget and stop requests ---------------------------------------

class RunBudget : public ::testing::TestWithParam<uint64_t> {};

TEST_P(RunBudget, RunsExactlyTheBudget) {
    const uint64_t budget = GetParam();
    Machine m;
    m.code({0xEB, 0xFE});  // JMP $
    EXPECT_EQ(m.cpu.run(budget), Stop::Budget);
    EXPECT_EQ(m.cpu.instructions(), budget);
    EXPECT_EQ(m.cpu.run(budget), Stop::Budget);
    EXPECT_EQ(m.cpu.instructions(), 2 * budget);
    EXPECT_EQ(m.cpu.regs().ip, 0x0100);
}

INSTANTIATE_TEST_SUITE_P(Budgets, RunBudget, ::testing::Values(0, 1, 2, 7, 1000));

TEST(Run, RepeatedStringInstructionCountsOnce) {
    Machine m;
    m.cpu.regs().cx = 5;
    m.cpu.regs().si = 0x0200;
    m.cpu.regs().di = 0x0300;
    m.put(kCodeSeg, 0x0200, {1, 2, 3, 4, 5});
    m.code({0xF3, 0xA4, 0xEB, 0xFE});  // REP MOVSB; JMP $
    EXPECT_EQ(m.cpu.run(1), Stop::Budget);
    EXPECT_EQ(m.cpu.instructions(), 1u);
    EXPECT_EQ(m.cpu.regs().cx, 0);
    EXPECT_EQ(m.cpu.regs().ip, 0x0102);
    EXPECT_EQ(m.memory.read8(kCodeSeg, 0x0304), 5);
}

// Repeated moves and fills that overlap or wrap must come out as the 8086's
// element-by-element loop leaves them, through step() (the plain path) and
// through run() (which moves and fills whole blocks where it can).
struct RepeatedString {
    const char* what;
    uint8_t opcode;  // after F3h
    uint16_t ds, si, es, di, cx;
    bool down;       // DF set
    std::vector<std::pair<uint32_t, uint8_t>> before;  // linear address, byte
    std::vector<std::pair<uint32_t, uint8_t>> after;
    uint16_t si_after, di_after;
};

std::ostream& operator<<(std::ostream& os, const RepeatedString& c) { return os << c.what; }

class RepString : public ::testing::TestWithParam<RepeatedString> {};

TEST_P(RepString, MatchesTheElementwiseLoop) {
    const RepeatedString& c = GetParam();
    for (const bool by_run : {false, true}) {
        const char* path = by_run ? " (run)" : " (step)";
        Machine m;
        for (auto [a, v] : c.before) m.memory.write8(a, v);
        m.code({0xF3, c.opcode});
        auto& r = m.cpu.regs();
        r.ds = c.ds;
        r.si = c.si;
        r.es = c.es;
        r.di = c.di;
        r.cx = c.cx;
        r.ax = 0x2211;
        if (c.down) r.flags = uint16_t(r.flags | flag::DF);
        if (by_run) {
            m.cpu.run(1);
        } else {
            m.cpu.step();
        }
        for (auto [a, v] : c.after) {
            EXPECT_EQ(m.memory.read8(a), v) << c.what << path << " at " << a;
        }
        EXPECT_EQ(r.si, c.si_after) << c.what << path;
        EXPECT_EQ(r.di, c.di_after) << c.what << path;
        EXPECT_EQ(r.cx, 0) << c.what << path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepString,
    ::testing::Values(
        RepeatedString{"MOVSB onto the next byte repeats the first",
                       0xA4, 0x0500, 0x0000, 0x0500, 0x0001, 4, false,
                       {{0x5000, 'A'}, {0x5001, 'B'}, {0x5002, 'C'}, {0x5003, 'D'}},
                       {{0x5000, 'A'}, {0x5001, 'A'}, {0x5002, 'A'}, {0x5003, 'A'}, {0x5004, 'A'}},
                       0x0004, 0x0005},
        RepeatedString{"MOVSW onto the previous byte shifts down",
                       0xA5, 0x0500, 0x0001, 0x0500, 0x0000, 2, false,
                       {{0x5001, 1}, {0x5002, 2}, {0x5003, 3}, {0x5004, 4}},
                       {{0x5000, 1}, {0x5001, 2}, {0x5002, 3}, {0x5003, 4}, {0x5004, 4}},
                       0x0005, 0x0004},
        RepeatedString{"MOVSB across the end of the source segment",
                       0xA4, 0x0500, 0xFFFE, 0x0700, 0x0000, 4, false,
                       {{0x14FFE, 1}, {0x14FFF, 2}, {0x5000, 3}, {0x5001, 4}, {0x15000, 9}},
                       {{0x7000, 1}, {0x7001, 2}, {0x7002, 3}, {0x7003, 4}},
                       0x0002, 0x0004},
        RepeatedString{"STOSB across the end of the destination segment",
                       0xAA, 0x0000, 0x0000, 0x0700, 0xFFFE, 4, false, {},
                       {{0x16FFE, 0x11}, {0x16FFF, 0x11}, {0x7000, 0x11}, {0x7001, 0x11}, {0x17000, 0}},
                       0x0000, 0x0002},
        RepeatedString{"STOSW across the top of memory",
                       0xAB, 0x0000, 0x0000, 0xFFFF, 0x000E, 2, false, {},
                       {{0xFFFFE, 0x11}, {0xFFFFF, 0x22}, {0x00000, 0x11}, {0x00001, 0x22}},
                       0x0000, 0x0012},
        RepeatedString{"MOVSW downwards",
                       0xA5, 0x0500, 0x0002, 0x0700, 0x0012, 2, true,
                       {{0x5000, 1}, {0x5001, 2}, {0x5002, 3}, {0x5003, 4}},
                       {{0x7010, 1}, {0x7011, 2}, {0x7012, 3}, {0x7013, 4}},
                       0xFFFE, 0x000E},
        RepeatedString{"STOSW upwards",
                       0xAB, 0x0000, 0x0000, 0x0700, 0x0010, 3, false, {},
                       {{0x7010, 0x11}, {0x7011, 0x22}, {0x7014, 0x11}, {0x7015, 0x22}, {0x7016, 0}},
                       0x0000, 0x0016}));

// A repeated move onto its own source, a little ahead, reads what it has
// just written: run() lays the repeated pattern as a block where each
// element reads bytes already written whole, and moves word by word where
// a word move's element reads the byte it is about to write. Every
// distance up to 9 bytes and counts around each, for MOVSB and MOVSW,
// against the element-wise loop of step().
TEST(RepString, AMoveOntoItsOwnSourceAheadRepeatsItsFirstBytes) {
    for (const uint8_t opcode : {uint8_t(0xA4), uint8_t(0xA5)}) {
        for (uint16_t distance = 1; distance <= 9; ++distance) {
            for (const unsigned count : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 10u, 17u, 100u, 1000u}) {
                Machine ran;
                Machine stepped;
                for (Machine* m : {&ran, &stepped}) {
                    for (unsigned i = 0; i < 2100; ++i) m->memory.write8(0x0500, uint16_t(i), uint8_t(i * 7 + 1));
                    m->code({0xF3, opcode});
                    auto& r = m->cpu.regs();
                    r.ds = r.es = 0x0500;
                    r.si = 0x0010;
                    r.di = uint16_t(0x0010 + distance);
                    r.cx = uint16_t(count);
                }
                ran.cpu.run(1);
                stepped.cpu.step();
                const std::string what = std::string(opcode == 0xA4 ? "MOVSB" : "MOVSW") + " " +
                                         std::to_string(distance) + " bytes ahead, " + std::to_string(count) +
                                         " times";
                EXPECT_EQ(std::memcmp(ran.memory.data(), stepped.memory.data(), kMemorySize), 0) << what;
                EXPECT_EQ(ran.cpu.regs().si, stepped.cpu.regs().si) << what;
                EXPECT_EQ(ran.cpu.regs().di, stepped.cpu.regs().di) << what;
                EXPECT_EQ(ran.cpu.regs().cx, 0) << what;
            }
        }
    }
}

// A repeated compare stops at the first element against its prefix (REPZ
// at a difference, REPNZ at a match) with that element's flags, SI, DI
// and CX past it; with CX 0 it changes nothing, flags included.
TEST(RepCompare, StopsAtTheFirstElementAgainstThePrefixWithItsFlags) {
    struct Case {
        const char* what;
        uint8_t prefix, opcode;
        uint16_t si, di, cx;
        bool down;
        std::vector<std::pair<uint32_t, uint8_t>> bytes;  // linear address, byte
        uint16_t si_after, di_after, cx_after;
        uint16_t flags_after;  // of CF ZF SF
    };
    constexpr uint16_t kSeen = flag::CF | flag::ZF | flag::SF;
    const Case cases[] = {
        {"REPZ CMPSB at a difference", 0xF3, 0xA6, 0x0000, 0x0000, 5, false,
         {{0x5000, 'A'}, {0x5001, 'B'}, {0x5002, 'C'}, {0x7000, 'A'}, {0x7001, 'B'}, {0x7002, 'D'}},
         0x0003, 0x0003, 2, flag::CF | flag::SF},
        {"REPZ CMPSB to the end of the count", 0xF3, 0xA6, 0x0000, 0x0000, 3, false,
         {{0x5000, 'A'}, {0x5001, 'A'}, {0x5002, 'A'}, {0x7000, 'A'}, {0x7001, 'A'}, {0x7002, 'A'}},
         0x0003, 0x0003, 0, flag::ZF},
        {"REPNZ SCASB at a match", 0xF2, 0xAE, 0x0000, 0x0000, 4, false,
         {{0x7000, 0x05}, {0x7001, 0x07}, {0x7002, 0x11}, {0x7003, 0x11}},
         0x0000, 0x0003, 1, flag::ZF},
        {"REPZ SCASW downwards at a difference", 0xF3, 0xAF, 0x0000, 0x0006, 5, true,
         {{0x7006, 0x11}, {0x7007, 0x22}, {0x7004, 0x11}, {0x7005, 0x22}, {0x7002, 0x00}, {0x7003, 0x30}},
         0x0000, 0x0000, 2, flag::CF | flag::SF},
        {"REPZ CMPSB with CX 0", 0xF3, 0xA6, 0x0010, 0x0020, 0, false, {},
         0x0010, 0x0020, 0, flag::CF},
    };
    for (const Case& c : cases) {
        for (const bool by_run : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << (by_run ? ", run()" : ", step()"));
            Machine m;
            for (auto [a, v] : c.bytes) m.memory.write8(a, v);
            m.code({c.prefix, c.opcode});
            auto& r = m.cpu.regs();
            r.ds = 0x0500;
            r.es = 0x0700;
            r.si = c.si;
            r.di = c.di;
            r.cx = c.cx;
            r.ax = 0x2211;
            // CF set and ZF clear before, so that a compare that ran shows.
            r.flags = uint16_t((r.flags & ~flag::ZF) | flag::CF | (c.down ? flag::DF : 0));
            if (by_run) {
                m.cpu.run(1);
            } else {
                m.cpu.step();
            }
            EXPECT_EQ(r.si, c.si_after);
            EXPECT_EQ(r.di, c.di_after);
            EXPECT_EQ(r.cx, c.cx_after);
            EXPECT_EQ(m.cpu.flags() & kSeen, c.flags_after);
            EXPECT_EQ(r.ip, 0x0102);
        }
    }
}

// A thread of short primitives in the system's style: each ends with
// LODSW; JMP AX, the top of the stack is in BX, the thread loops.
void build_threaded_loop(Machine& m) {
    // 0100: DUP  = PUSH BX; LODSW; JMP AX
    // 0104: PLUS = POP AX; ADD BX,AX; LODSW; JMP AX
    // 010A: LIT  = PUSH BX; LODSW; XCHG AX,BX; LODSW; JMP AX
    // 0110: BRANCH = MOV SI,[SI]; LODSW; JMP AX
    m.put(kCodeSeg, 0x0100, {0x53, 0xAD, 0xFF, 0xE0});
    m.put(kCodeSeg, 0x0104, {0x58, 0x01, 0xC3, 0xAD, 0xFF, 0xE0});
    m.put(kCodeSeg, 0x010A, {0x53, 0xAD, 0x93, 0xAD, 0xFF, 0xE0});
    m.put(kCodeSeg, 0x0110, {0x8B, 0x34, 0xAD, 0xFF, 0xE0});
    // Thread at 0200: LIT 5 DUP PLUS PLUS BRANCH 0200; entered by LODSW; JMP AX at 0300.
    const uint16_t thread[] = {0x010A, 5, 0x0100, 0x0104, 0x0104, 0x0110, 0x0200};
    uint16_t at = 0x0200;
    for (uint16_t cell : thread) {
        m.memory.write16(kCodeSeg, at, cell);
        at = uint16_t(at + 2);
    }
    m.put(kCodeSeg, 0x0300, {0xAD, 0xFF, 0xE0});
    m.cpu.regs().si = 0x0200;
    m.cpu.regs().ip = 0x0300;
}

class ThreadedRun : public ::testing::TestWithParam<uint64_t> {};

TEST_P(ThreadedRun, LeavesTheMachineAsSingleStepsDo) {
    const uint64_t n = GetParam();
    Machine ran;
    Machine stepped;
    build_threaded_loop(ran);
    build_threaded_loop(stepped);

    EXPECT_EQ(ran.cpu.run(n), Stop::Budget);
    for (uint64_t i = 0; i < n; ++i) stepped.cpu.step();

    const Registers& a = ran.cpu.regs();
    const Registers& b = stepped.cpu.regs();
    EXPECT_EQ(ran.cpu.instructions(), n);
    EXPECT_EQ(stepped.cpu.instructions(), n);
    EXPECT_EQ(a.ip, b.ip);
    EXPECT_EQ(a.si, b.si);
    EXPECT_EQ(a.ax, b.ax);
    EXPECT_EQ(a.bx, b.bx);
    EXPECT_EQ(a.sp, b.sp);
    EXPECT_EQ(a.flags, b.flags);
    for (uint16_t off = kStackTop - 64; off < kStackTop; ++off) {
        EXPECT_EQ(ran.memory.read8(kStackSeg, off), stepped.memory.read8(kStackSeg, off));
    }
}

INSTANTIATE_TEST_SUITE_P(Budgets, ThreadedRun, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 10, 33, 1000));

TEST(Run, CodeRunsAcrossTheTopOfMemoryAndBack) {
    Machine m;
    m.code({0xEA, 0x0E, 0x00, 0xFF, 0xFF});        // JMP FAR FFFF:000E
    m.memory.write8(0xFFFFE, kIncBx);              // FFFF:000E
    m.memory.write8(0xFFFFF, kIncBx);              // FFFF:000F
    m.put(0, 0, {kIncBx, 0xEA, 0x00, 0x02, 0x00, 0x10});  // FFFF:0010 is 0000:0000
    m.put(kCodeSeg, 0x0200, {kIncDx, 0xEA, 0x0E, 0x00, 0xFF, 0xFF});  // and back again
    // JMP, 3 INC BX, JMP, INC DX, JMP, 3 INC BX: ten instructions.
    EXPECT_EQ(m.cpu.run(10), Stop::Budget);
    EXPECT_EQ(m.cpu.regs().bx, 6);
    EXPECT_EQ(m.cpu.regs().dx, 1);
    EXPECT_EQ(m.cpu.regs().cs, 0xFFFF);
    EXPECT_EQ(m.cpu.regs().ip, 0x0011);
}

// An instruction whose word (an immediate, a displacement) lies across the
// end of the code segment takes its bytes from FFFFh and 0000h, as IP wraps,
// whether the word starts at FFFEh or straddles from FFFFh; by step() and by
// run() alike.
TEST(Fetch, AWordAtTheEndOfTheSegmentIsFetchedAcrossTheWrapOfIp) {
    struct Case {
        uint16_t at;  // the opcode's offset
        std::vector<uint8_t> bytes;
        uint16_t ax_after;
        uint16_t ip_after;
    };
    const Case cases[] = {
        {0xFFFD, {0xB8, 0x34, 0x12}, 0x1234, 0x0000},        // MOV AX,1234h: the word at FFFEh
        {0xFFFE, {0xB8, 0x34, 0x12}, 0x1234, 0x0001},        // its high byte at 0000h
        {0xFFFC, {0x8B, 0x06, 0x34, 0x12}, 0xBEEF, 0x0000},  // MOV AX,[1234h]: the displacement at FFFEh
        {0xFFFD, {0x8B, 0x06, 0x34, 0x12}, 0xBEEF, 0x0001},  // the displacement across
    };
    for (const Case& c : cases) {
        for (const bool by_run : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "opcode at " << c.at << (by_run ? ", run()" : ", step()"));
            Machine m;
            m.memory.write16(kCodeSeg, 0x1234, 0xBEEF);
            uint16_t off = c.at;
            for (uint8_t b : c.bytes) m.memory.write8(kCodeSeg, off++, b);
            m.cpu.regs().ip = c.at;
            if (by_run) {
                EXPECT_EQ(m.cpu.run(1), Stop::Budget);
            } else {
                m.cpu.step();
            }
            EXPECT_EQ(m.cpu.regs().ax, c.ax_after);
            EXPECT_EQ(m.cpu.regs().ip, c.ip_after);
        }
    }
}

TEST(Run, StopRequestedByAServiceEndsTheRunAfterTheEscape) {
    Machine m;
    m.install_stub(0x21);
    m.code({0xCD, 0x21, 0xEB, 0xFE});  // INT 21h; JMP $
    int calls = 0;
    m.cpu.set_service_handler([&](Cpu& cpu, uint8_t) {
        ++calls;
        cpu.request_stop();
    });

    EXPECT_EQ(m.cpu.run(1000), Stop::Stopped);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m.cpu.instructions(), 2u);
    EXPECT_EQ(m.cpu.regs().cs, kServiceSegment);
    EXPECT_EQ(m.cpu.regs().ip, 0x21 * kServiceStride + 2);

    // The request is spent: the next run goes on through the IRET.
    EXPECT_EQ(m.cpu.run(1000), Stop::Budget);
    EXPECT_EQ(m.cpu.instructions(), 1002u);
    EXPECT_EQ(m.cpu.regs().cs, kCodeSeg);
    EXPECT_EQ(m.cpu.regs().ip, 0x0102);
}

TEST(Run, StopRequestedBeforeARunEndsItAtOnce) {
    Machine m;
    m.code({0xEB, 0xFE});
    m.cpu.request_stop();
    EXPECT_EQ(m.cpu.run(10), Stop::Stopped);
    EXPECT_EQ(m.cpu.instructions(), 0u);
    EXPECT_EQ(m.cpu.run(10), Stop::Budget);
    EXPECT_EQ(m.cpu.instructions(), 10u);
}

TEST(Run, ASegmentOfPrefixesStillEndsInstructions) {
    Machine m;
    for (uint32_t off = 0; off < 0x10000; ++off) m.memory.write8(kCodeSeg, uint16_t(off), 0x26);
    EXPECT_EQ(m.cpu.run(10), Stop::Budget);
    EXPECT_EQ(m.cpu.instructions(), 10u);
}

// ---- HLT and hardware interrupts ---------------------------------------

TEST(Halt, WithNothingToWakeItRunReturnsHalted) {
    Machine m;
    m.code({kCli, kHlt, kIncBx});
    EXPECT_EQ(m.cpu.run(100), Stop::Halted);
    EXPECT_TRUE(m.cpu.halted());
    EXPECT_EQ(m.cpu.regs().ip, 0x0102);
    EXPECT_EQ(m.cpu.instructions(), 2u);

    EXPECT_EQ(m.cpu.run(100), Stop::Halted);
    m.cpu.step();
    EXPECT_EQ(m.cpu.instructions(), 2u);
    EXPECT_EQ(m.cpu.regs().ip, 0x0102);
    EXPECT_EQ(m.cpu.regs().bx, 0);
}

TEST(Halt, PendingIrqWithoutIfDoesNotWake) {
    Machine m;
    m.install_handler(0x08, {kIncDx, kIret});
    m.code({kCli, kHlt});
    m.cpu.raise_irq(0x08);
    EXPECT_EQ(m.cpu.run(100), Stop::Halted);
    EXPECT_EQ(m.cpu.regs().dx, 0);
}

TEST(Irq, WakesAHaltedProcessorAndReturnsPastTheHlt) {
    Machine m;
    m.install_handler(0x08, {kIncDx, kIret});
    m.code({kSti, kHlt, kIncBx, 0xEB, 0xFE});
    EXPECT_EQ(m.cpu.run(100), Stop::Halted);

    m.cpu.raise_irq(0x08);
    EXPECT_EQ(m.cpu.run(100), Stop::Budget);
    EXPECT_FALSE(m.cpu.halted());
    EXPECT_EQ(m.cpu.regs().dx, 1);
    EXPECT_EQ(m.cpu.regs().bx, 1);
    EXPECT_EQ(m.cpu.regs().ip, 0x0103);
    EXPECT_EQ(m.cpu.regs().sp, kStackTop);
}

TEST(Irq, HeldWhileIfIsClearThenTakenOnceTheCallerSetsIt) {
    Machine m;
    m.install_handler(0x08, {kIncDx, kIret});
    m.code({kCli, 0xEB, 0xFE});
    m.cpu.raise_irq(0x08);
    EXPECT_EQ(m.cpu.run(50), Stop::Budget);
    EXPECT_EQ(m.cpu.regs().dx, 0);

    m.cpu.regs().flags = uint16_t(m.cpu.regs().flags | flag::IF);
    EXPECT_EQ(m.cpu.run(50), Stop::Budget);
    EXPECT_EQ(m.cpu.regs().dx, 1);
    EXPECT_EQ(m.cpu.run(50), Stop::Budget);
    EXPECT_EQ(m.cpu.regs().dx, 1);  // taken once
}

TEST(Irq, LowestVectorIsTakenFirst) {
    Machine m;
    m.install_handler(0x08, {kIncBx, kIret});
    m.install_handler(0x20, {0xD1, 0xE3, kIret});  // SHL BX,1
    m.code({0xEB, 0xFE});
    m.cpu.regs().bx = 1;
    m.cpu.regs().flags = uint16_t(m.cpu.regs().flags | flag::IF);
    m.cpu.raise_irq(0x20);
    m.cpu.raise_irq(0x08);
    EXPECT_EQ(m.cpu.run(20), Stop::Budget);
    EXPECT_EQ(m.cpu.regs().bx, 4);  // (1 + 1) * 2; the other order gives 3
}

struct StackSwitch {
    const char* what;
    std::vector<uint8_t> load_ss;  // the instruction that loads SS
    uint16_t ax;
};

std::ostream& operator<<(std::ostream& os, const StackSwitch& c) { return os << c.what; }

class InterruptShadow : public ::testing::TestWithParam<StackSwitch> {};

TEST_P(InterruptShadow, NoIrqBetweenLoadingSsAndTheNextInstruction) {
    const StackSwitch& c = GetParam();
    Machine m;
    m.install_handler(0x08, {kIncDx, kIret});
    uint16_t off = 0x0100;
    m.memory.write16(kStackSeg, uint16_t(kStackTop - 2), 0x2100);  // for POP SS
    m.cpu.regs().sp = uint16_t(kStackTop - 2);
    for (uint8_t b : c.load_ss) m.memory.write8(kCodeSeg, off++, b);
    const uint16_t mov_sp = off;
    off = m.put(kCodeSeg, off, {0xBC, 0x00, 0x02});  // MOV SP,0200h
    const uint16_t after = off;
    m.put(kCodeSeg, off, {kNop, 0xEB, 0xFE});
    m.cpu.regs().ax = c.ax;
    m.cpu.regs().flags = uint16_t(m.cpu.regs().flags | flag::IF);

    m.cpu.step();  // loads SS
    EXPECT_EQ(m.cpu.regs().ss, 0x2100) << c.what;
    EXPECT_EQ(m.cpu.regs().ip, mov_sp) << c.what;
    m.cpu.raise_irq(0x08);
    m.cpu.step();  // MOV SP runs first
    EXPECT_EQ(m.cpu.regs().dx, 0) << c.what;
    EXPECT_EQ(m.cpu.regs().ip, after) << c.what;
    m.cpu.step();  // now the interrupt, onto the new stack, and INC DX
    EXPECT_EQ(m.cpu.regs().dx, 1) << c.what;
    EXPECT_EQ(m.cpu.regs().sp, 0x0200 - 6) << c.what;
    EXPECT_EQ(m.memory.read16(0x2100, 0x0200 - 6), after) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Loads, InterruptShadow,
                         ::testing::Values(StackSwitch{"MOV SS,AX", {0x8E, 0xD0}, 0x2100},
                                           StackSwitch{"POP SS", {0x17}, 0}));

TEST(Irq, WaitsForTheInstructionAfterSti) {
    Machine m;
    m.install_handler(0x08, {kIncDx, kIret});
    m.code({kCli, kSti, kIncBx, kIncBx, 0xEB, 0xFE});
    m.cpu.step();  // CLI
    m.cpu.raise_irq(0x08);
    m.cpu.step();  // STI
    m.cpu.step();  // the first INC BX still runs before the interrupt
    EXPECT_EQ(m.cpu.regs().bx, 1);
    EXPECT_EQ(m.cpu.regs().dx, 0);
    m.cpu.step();  // the interrupt, then INC DX
    EXPECT_EQ(m.cpu.regs().dx, 1);
    EXPECT_EQ(m.stack_word(0), 0x0103);
}

TEST(Irq, StiThenHltWakesOnAnInterruptAlreadyPending) {
    Machine m;
    m.install_handler(0x08, {kIncDx, kIret});
    m.code({kSti, kHlt, kIncBx, 0xEB, 0xFE});
    m.cpu.raise_irq(0x08);
    EXPECT_EQ(m.cpu.run(4), Stop::Budget);  // STI, HLT, then the interrupt: INC DX, IRET
    EXPECT_EQ(m.cpu.regs().dx, 1);
    EXPECT_EQ(m.cpu.regs().ip, 0x0102);
    EXPECT_FALSE(m.cpu.halted());
}

TEST(Irq, RunTakesItAfterTheShadowToo) {
    Machine m;
    m.install_handler(0x08, {kIncDx, kIret});
    m.code({0x8E, 0xD0, 0xBC, 0x00, 0x02, 0xEB, 0xFE});  // MOV SS,AX; MOV SP,200h; JMP $
    m.cpu.regs().ax = 0x2100;
    m.cpu.regs().flags = uint16_t(m.cpu.regs().flags | flag::IF);
    m.cpu.raise_irq(0x08);
    EXPECT_EQ(m.cpu.run(1), Stop::Budget);  // the IRQ goes first, on the old stack
    EXPECT_EQ(m.cpu.regs().cs, kHandlerSeg);
    EXPECT_EQ(m.cpu.run(1), Stop::Budget);  // IRET
    EXPECT_EQ(m.cpu.regs().ip, 0x0100);
    EXPECT_EQ(m.cpu.regs().sp, kStackTop);
    m.cpu.raise_irq(0x08);
    m.cpu.regs().flags = uint16_t(m.cpu.regs().flags & ~flag::IF);
    EXPECT_EQ(m.cpu.run(1), Stop::Budget);  // MOV SS with IF clear
    m.cpu.regs().flags = uint16_t(m.cpu.regs().flags | flag::IF);
    EXPECT_EQ(m.cpu.run(2), Stop::Budget);  // MOV SP, then the interrupt and INC DX
    EXPECT_EQ(m.cpu.regs().dx, 2);
    EXPECT_EQ(m.memory.read16(0x2100, 0x0200 - 6), 0x0105);
}

// An interrupt raised after a run (or a step) that ended with MOV SS waits
// for the MOV SP after it, though none was pending when the load ran.
TEST(Irq, RaisedJustAfterASegmentLoadWaitsOneInstruction) {
    for (const bool by_run : {true, false}) {
        Machine m;
        m.install_handler(0x08, {kIncDx, kIret});
        m.code({0x8E, 0xD0, 0xBC, 0x00, 0x02, 0xEB, 0xFE});  // MOV SS,AX; MOV SP,200h; JMP $
        m.cpu.regs().ax = 0x2100;
        m.cpu.regs().flags = uint16_t(m.cpu.regs().flags | flag::IF);
        auto one = [&] {
            if (by_run) {
                m.cpu.run(1);
            } else {
                m.cpu.step();
            }
        };
        one();  // MOV SS, nothing pending
        m.cpu.raise_irq(0x08);
        one();  // MOV SP, then the interrupt (a run enters it at its end, a step at the next)
        one();  // INC DX
        const char* const path = by_run ? "run" : "step";
        EXPECT_EQ(m.cpu.regs().dx, 1) << path;
        EXPECT_EQ(m.cpu.regs().ss, 0x2100) << path;
        EXPECT_EQ(m.cpu.regs().sp, 0x0200 - 6) << path << ": the interrupt's frame on the new stack";
        EXPECT_EQ(m.memory.read16(0x2100, 0x0200 - 6), 0x0105) << path << ": returning past MOV SP";
    }
}

// A run goes on past a segment register load when no interrupt waits; one
// raised between runs is still held for the instruction after a load, as
// single steps hold it. Runs of each length from 1 to 12 against as many
// steps, an interrupt raised before each, and then the trap on.
TEST(Irq, SegmentLoadsInARunHoldItAsStepsDo) {
    // PUSH DS; POP ES; MOV AX,SS; MOV SS,AX; INC BX; JMP to the start
    auto lay = [](Machine& m) {
        m.install_handler(0x08, {kIncDx, kIret});
        m.install_handler(0x01, {0x41, kIret});  // INC CX
        m.code({0x1E, 0x07, 0x8C, 0xD0, 0x8E, 0xD0, 0x43, 0xEB, 0xF7});
        m.cpu.regs().flags = uint16_t(m.cpu.regs().flags | flag::IF);
    };
    Machine ran;
    Machine stepped;
    lay(ran);
    lay(stepped);
    auto expect_same = [&](const char* what, unsigned length) {
        const Registers& a = ran.cpu.regs();
        const Registers& b = stepped.cpu.regs();
        EXPECT_EQ(ran.cpu.instructions(), stepped.cpu.instructions()) << what << length;
        EXPECT_TRUE(a.cs == b.cs && a.ip == b.ip && a.ss == b.ss && a.sp == b.sp && a.es == b.es &&
                    a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && ran.cpu.flags() == stepped.cpu.flags())
            << what << length;
    };
    for (unsigned length = 1; length <= 12; ++length) {
        ran.cpu.raise_irq(0x08);
        stepped.cpu.raise_irq(0x08);
        ran.cpu.run(length);
        for (unsigned i = 0; i < length; ++i) stepped.cpu.step();
        expect_same("interrupts, a run of ", length);
    }
    EXPECT_GT(ran.cpu.regs().dx, 6) << "the interrupts were taken";
    ran.cpu.set_flags(uint16_t(ran.cpu.flags() | flag::TF));
    stepped.cpu.set_flags(uint16_t(stepped.cpu.flags() | flag::TF));
    for (unsigned length = 1; length <= 12; ++length) {
        ran.cpu.run(length);
        for (unsigned i = 0; i < length; ++i) stepped.cpu.step();
        expect_same("the trap, a run of ", length);
    }
    EXPECT_GT(ran.cpu.regs().cx, 6) << "the trap was taken";
    ran.cpu.run(1000);
    for (unsigned i = 0; i < 1000; ++i) stepped.cpu.step();
    expect_same("the trap, a run of ", 1000);
}

// ---- The single-step trap -------------------------------------------------

TEST(Trap, FollowsEachInstructionAfterTheOneThatSetTf) {
    Machine m;
    const uint16_t handler = m.install_handler(0x01, {kIncDx, kIret});
    // PUSHF; POP AX; OR AH,1; PUSH AX; POPF; NOP; NOP; JMP $
    m.code({0x9C, 0x58, 0x80, 0xCC, 0x01, 0x50, 0x9D, kNop, kNop, 0xEB, 0xFE});
    for (int i = 0; i < 5; ++i) m.cpu.step();
    EXPECT_NE(m.cpu.flags() & flag::TF, 0);
    EXPECT_EQ(m.cpu.regs().ip, 0x0107);  // no trap after the POPF itself
    EXPECT_EQ(m.cpu.regs().cs, kCodeSeg);

    m.cpu.step();  // the first NOP, then the trap
    EXPECT_EQ(m.cpu.regs().cs, kHandlerSeg);
    EXPECT_EQ(m.cpu.regs().ip, handler);
    EXPECT_EQ(m.stack_word(0), 0x0108);
    EXPECT_EQ(m.stack_word(1), kCodeSeg);
    EXPECT_NE(m.stack_word(2) & flag::TF, 0);
    EXPECT_EQ(m.cpu.flags() & flag::TF, 0);

    m.cpu.step();  // INC DX: the handler itself is not stepped
    EXPECT_EQ(m.cpu.regs().dx, 1);
    EXPECT_EQ(m.cpu.regs().cs, kHandlerSeg);
    m.cpu.step();  // IRET restores TF; the trap waits for the next instruction
    EXPECT_EQ(m.cpu.regs().cs, kCodeSeg);
    EXPECT_EQ(m.cpu.regs().ip, 0x0108);
    EXPECT_NE(m.cpu.flags() & flag::TF, 0);

    m.cpu.step();  // the second NOP, then the trap again
    EXPECT_EQ(m.cpu.regs().cs, kHandlerSeg);
    EXPECT_EQ(m.stack_word(0), 0x0109);
}

TEST(Trap, RunTakesItAfterEveryInstruction) {
    Machine m;
    m.install_handler(0x01, {kIncDx, kIret});
    m.code({kIncBx, kIncBx, kIncBx, 0xEB, 0xFE});  // ...; JMP $
    m.cpu.regs().flags = uint16_t(m.cpu.regs().flags | flag::TF);
    // Each instruction is followed by the two of the handler.
    EXPECT_EQ(m.cpu.run(12), Stop::Budget);
    EXPECT_EQ(m.cpu.regs().bx, 3);
    EXPECT_EQ(m.cpu.regs().dx, 4);
    EXPECT_EQ(m.cpu.regs().cs, kCodeSeg);
    EXPECT_EQ(m.cpu.regs().ip, 0x0103);
}

// ---- FLAGS between runs, interrupt(), ports ---------------------------------

struct FlagsWord {
    uint16_t written;
    uint16_t read;
};

class FlagsNormalized : public ::testing::TestWithParam<FlagsWord> {};

TEST_P(FlagsNormalized, ReservedBitsReadAsTheProcessorKeepsThem) {
    Machine m;
    m.cpu.set_flags(GetParam().written);
    EXPECT_EQ(m.cpu.flags(), GetParam().read);
    m.code({0x9C});  // PUSHF
    m.cpu.step();
    EXPECT_EQ(m.memory.read16(kStackSeg, kStackTop - 2), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Words, FlagsNormalized,
                         ::testing::Values(FlagsWord{0x0000, 0xF002}, FlagsWord{0xFFFF, 0xFFD7},
                                           FlagsWord{0x0028, 0xF002}, FlagsWord{0x08C5, 0xF8C7}));

struct CarryCase {
    uint16_t flags_written;  // by the platform, between two runs
    uint16_t bx_after;
};

class CallerFlags : public ::testing::TestWithParam<CarryCase> {};

TEST_P(CallerFlags, RunLeavesThemWholeInRegsAndTakesTheCallersChanges) {
    Machine m;
    // STC; JC +1; INC BX; JMP $
    m.code({kStc, 0x72, 0x01, kIncBx, 0xEB, 0xFE});
    m.cpu.regs().flags = 0xF002;
    EXPECT_EQ(m.cpu.run(1), Stop::Budget);
    EXPECT_EQ(m.cpu.regs().flags, 0xF003);

    m.cpu.regs().flags = GetParam().flags_written;
    EXPECT_EQ(m.cpu.run(3), Stop::Budget);
    EXPECT_EQ(m.cpu.regs().bx, GetParam().bx_after);
}

INSTANTIATE_TEST_SUITE_P(Carry, CallerFlags,
                         ::testing::Values(CarryCase{0xF003, 0}, CarryCase{0xF002, 1},
                                           CarryCase{0x0000, 1}, CarryCase{0x08C5, 0}));

TEST(Interrupt, EntersTheVectorAsIntDoes) {
    Machine m;
    m.set_vector(0x30, 0x4000, 0x1234);
    const uint16_t before = uint16_t(0xF002 | flag::IF | flag::TF | flag::CF);
    m.cpu.regs().flags = before;
    m.cpu.interrupt(0x30);
    EXPECT_EQ(m.cpu.regs().cs, 0x4000);
    EXPECT_EQ(m.cpu.regs().ip, 0x1234);
    EXPECT_EQ(m.cpu.regs().sp, kStackTop - 6);
    EXPECT_EQ(m.stack_word(0), 0x0100);
    EXPECT_EQ(m.stack_word(1), kCodeSeg);
    EXPECT_EQ(m.stack_word(2), before);
    EXPECT_EQ(m.cpu.flags(), uint16_t(0xF002 | flag::CF));
}

// ---- Divide errors ------------------------------------------------------

// The division routine that DIV and AAM share subtracts the divisor from the
// upper half of the dividend first and sets the six arithmetic flags from
// it; a subtraction that does not borrow is the divide error, entered at
// once. So the FLAGS word pushed holds the flags of upper - divisor, beside
// IF and DF as they were. AAM divides AL alone (upper half 0), so AAM 0
// always pushes 0 - 0: ZF and PF set, the other four clear.
struct DivideErrorCase {
    const char* what;
    std::vector<uint8_t> code;
    uint16_t ax, bx;
    uint16_t flags_before;
    uint16_t flags_pushed;
};

std::ostream& operator<<(std::ostream& os, const DivideErrorCase& c) { return os << c.what; }

class DivideError : public ::testing::TestWithParam<DivideErrorCase> {};

TEST_P(DivideError, PushesTheFlagsOfTheFirstSubtraction) {
    const DivideErrorCase& c = GetParam();
    Machine m;
    m.set_vector(0, kHandlerSeg, 0x0040);
    uint16_t next = 0x0100;
    for (uint8_t b : c.code) m.memory.write8(kCodeSeg, next++, b);
    auto& r = m.cpu.regs();
    r.ax = c.ax;
    r.bx = c.bx;
    r.flags = c.flags_before;
    m.cpu.step();

    EXPECT_EQ(r.cs, kHandlerSeg) << c.what;
    EXPECT_EQ(r.ip, 0x0040) << c.what;
    EXPECT_EQ(r.sp, kStackTop - 6) << c.what;
    EXPECT_EQ(m.stack_word(0), next) << c.what;  // the 8086 pushes the next instruction
    EXPECT_EQ(m.stack_word(1), kCodeSeg) << c.what;
    EXPECT_EQ(m.stack_word(2), c.flags_pushed) << c.what;
    EXPECT_EQ(m.cpu.flags(), c.flags_pushed & ~(flag::IF | flag::TF)) << c.what;
    EXPECT_EQ(r.ax, c.ax) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DivideError,
    ::testing::Values(
        DivideErrorCase{"AAM 0, all clear before", {0xD4, 0x00}, 0x0000, 0, 0xF002, 0xF046},
        DivideErrorCase{"AAM 0, all six set before", {0xD4, 0x00}, 0x12FF, 0, 0xF8D7, 0xF046},
        DivideErrorCase{"AAM 0 keeps DF, AL with odd parity", {0xD4, 0x00}, 0x8001, 0,
                        0xF483, 0xF446},
        DivideErrorCase{"AAM 0 pushes IF as it was", {0xD4, 0x00}, 0xFF80, 0, 0xF201, 0xF246},
        // DIV BL: AH - BL. 05h - 0 leaves PF (two bits set), no borrow.
        DivideErrorCase{"DIV BL by zero", {0xF6, 0xF3}, 0x0512, 0x0000, 0xF0C3, 0xF006},
        // 12h - 10h = 02h: one bit set, so PF clear; ZF, SF, AF, CF clear.
        DivideErrorCase{"DIV BL whose quotient does not fit", {0xF6, 0xF3}, 0x1234, 0x0010,
                        0xF0D5, 0xF002},
        // AH equal to BL: 30h - 30h = 0, ZF and PF.
        DivideErrorCase{"DIV BL by the upper half itself", {0xF6, 0xF3}, 0x3000, 0x0030,
                        0xF002, 0xF046}));

struct PortCase {
    const char* what;
    std::vector<uint8_t> code;
    std::vector<PortAccess> log;
    uint16_t ax_after;
};

std::ostream& operator<<(std::ostream& os, const PortCase& c) { return os << c.what; }

class Ports : public ::testing::TestWithParam<PortCase> {};

TEST_P(Ports, TransfersGoThroughThePortBus) {
    const PortCase& c = GetParam();
    Machine m;
    uint16_t off = 0x0100;
    for (uint8_t b : c.code) m.memory.write8(kCodeSeg, off++, b);
    m.cpu.regs().ax = 0x125A;
    m.cpu.regs().dx = 0x03F8;
    m.cpu.step();
    EXPECT_EQ(m.ports.log, c.log) << c.what;
    EXPECT_EQ(m.cpu.regs().ax, c.ax_after) << c.what;
    EXPECT_EQ(m.cpu.regs().ip, off) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    InAndOut, Ports,
    ::testing::Values(
        PortCase{"OUT 61h,AL", {0xE6, 0x61}, {{true, 0x61, 0x5A}}, 0x125A},
        PortCase{"OUT 40h,AX", {0xE7, 0x40}, {{true, 0x40, 0x5A}, {true, 0x41, 0x12}}, 0x125A},
        PortCase{"OUT DX,AL", {0xEE}, {{true, 0x3F8, 0x5A}}, 0x125A},
        PortCase{"OUT DX,AX", {0xEF}, {{true, 0x3F8, 0x5A}, {true, 0x3F9, 0x12}}, 0x125A},
        PortCase{"IN AL,60h", {0xE4, 0x60}, {{false, 0x60, 0x40}}, 0x1240},
        PortCase{"IN AX,60h", {0xE5, 0x60}, {{false, 0x60, 0x40}, {false, 0x61, 0x41}}, 0x4140},
        PortCase{"IN AL,DX", {0xEC}, {{false, 0x3F8, 0x40}}, 0x1240},
        PortCase{"IN AX,DX", {0xED}, {{false, 0x3F8, 0x40}, {false, 0x3F9, 0x41}}, 0x4140}));

TEST(Ports, AHandlerCanStopTheRunAfterItsInstruction) {
    Machine m;
    m.code({0xEE, kIncBx, 0xEB, 0xFE});  // OUT DX,AL; INC BX; JMP $
    m.ports.on_access = [&] { m.cpu.request_stop(); };
    EXPECT_EQ(m.cpu.run(100), Stop::Stopped);
    EXPECT_EQ(m.cpu.regs().ip, 0x0101);
    EXPECT_EQ(m.cpu.regs().bx, 0);
    EXPECT_EQ(m.cpu.instructions(), 1u);
}

TEST(Ports, AHandlerCanRaiseAnIrqTakenBeforeTheNextInstruction) {
    Machine m;
    m.install_handler(0x08, {kIncDx, kIret});
    m.code({0xEE, kIncBx, 0xEB, 0xFE});
    m.cpu.regs().flags = uint16_t(m.cpu.regs().flags | flag::IF);
    m.ports.on_access = [&] { m.cpu.raise_irq(0x08); };
    EXPECT_EQ(m.cpu.run(2), Stop::Budget);  // OUT, then the interrupt and INC DX
    EXPECT_EQ(m.cpu.regs().dx, 1);
    EXPECT_EQ(m.cpu.regs().bx, 0);
    EXPECT_EQ(m.stack_word(0), 0x0101);
}

}  // namespace
}  // namespace vorne::testing
