// The fast paths against the plain one on the system's real work: the
// build's second stage, and a long session of the system at work on its
// workspace, each run twice on the whole PC, once with run()'s shortcuts and
// once on the plain path only (one instruction a turn, as step() goes).
// Both runs keep a clock that follows the instructions run, so that the
// timer's interrupts fall at the same instructions; they must then be the
// same machine at every checkpoint: registers, FLAGS and a hash of memory,
// every kEvery instructions, and the same files and output at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/machine.hpp"
#include "term/typed_lines.hpp"

namespace vorne::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kEvery = uint64_t(1) << 16;
// The PC's time for each instruction run: about what a fast PC of its day took.
constexpr std::chrono::nanoseconds kPerInstruction{200};

struct Point {
    uint64_t count;
    Registers regs;
    uint64_t memory;
};

struct Trace {
    std::vector<Point> points;
    uint64_t instructions = 0;
    RunResult result;
    std::string output;
    uint64_t primitives_taken = 0;  // by the fast path
};

uint64_t memory_hash(const Memory& memory) {
    uint64_t h = 0xCBF29CE484222325u;
    for (uint32_t at = 0; at < kMemorySize; at += 8) {
        uint64_t word;
        std::memcpy(&word, memory.data() + at, sizeof word);
        h = (h ^ word) * 0x100000001B3u;
        h ^= h >> 29;
    }
    return h;
}

Trace run_traced(bool plain, const fs::path& program, const fs::path& root, const std::vector<std::string>& lines) {
    // The clock asks the machine for its count, so it learns the machine
    // once that exists.
    auto machine_of_clock = std::make_shared<Machine*>(nullptr);
    MachineOptions options;
    options.root = root;
    options.plain = plain;
    options.clock = [machine_of_clock] {
        Machine* m = *machine_of_clock;
        return m == nullptr ? std::chrono::nanoseconds(0)
                            : kPerInstruction * int64_t(m->cpu().instructions());
    };
    Machine machine(options);
    *machine_of_clock = &machine;
    machine.load(program);
    Trace trace;
    machine.cpu().set_checkpoints(kEvery, [&](const Cpu& cpu, uint64_t count) {
        trace.points.push_back({count, cpu.regs(), memory_hash(machine.memory())});
    });
    TypedLines frontend(lines);
    trace.result = machine.run(frontend);
    trace.instructions = machine.cpu().instructions();
    for (const Cpu::PrimitiveCount& c : machine.cpu().primitive_counts()) trace.primitives_taken += c.taken;
    trace.output = frontend.output();
    return trace;
}

std::string describe(const Registers& r) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "ax %04x bx %04x cx %04x dx %04x cs %04x ss %04x ds %04x es %04x sp %04x "
                  "bp %04x si %04x di %04x ip %04x flags %04x",
                  r.ax, r.bx, r.cx, r.dx, r.cs, r.ss, r.ds, r.es, r.sp, r.bp, r.si, r.di, r.ip, r.flags);
    return text;
}

// The two runs are one machine: the first checkpoint where they part is
// the failure, with both machines as they stood there.
void expect_same_runs(const Trace& fast, const Trace& plain) {
    ASSERT_GT(fast.points.size(), 10u) << "the work is too short to say anything";
    // Each run took the path it stands for.
    EXPECT_GT(fast.primitives_taken, fast.instructions / 10);
    EXPECT_EQ(plain.primitives_taken, 0u);
    const size_t both = std::min(fast.points.size(), plain.points.size());
    for (size_t i = 0; i < both; ++i) {
        const Point& f = fast.points[i];
        const Point& p = plain.points[i];
        ASSERT_EQ(f.count, p.count);
        ASSERT_TRUE(std::memcmp(&f.regs, &p.regs, sizeof f.regs) == 0 && f.memory == p.memory)
            << "the runs part by instruction " << f.count << "\n fast:  " << describe(f.regs)
            << (f.memory == p.memory ? "" : "\n memory differs") << "\n plain: " << describe(p.regs);
    }
    EXPECT_EQ(fast.points.size(), plain.points.size());
    EXPECT_EQ(fast.instructions, plain.instructions);
    EXPECT_EQ(fast.result.end, plain.result.end);
    EXPECT_EQ(fast.result.status, plain.result.status);
    EXPECT_EQ(fast.output, plain.output);
}

std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RealWork : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = fs::temp_directory_path() / ("vorne-real-work-" + std::to_string(::getpid()));
        fs::remove_all(scratch_);
    }
    void TearDown() override { fs::remove_all(scratch_); }

    // A fresh copy of `from` for one run.
    fs::path drive(const std::string& name, const std::vector<fs::path>& from) {
        const fs::path root = scratch_ / name;
        fs::create_directories(root);
        for (const fs::path& f : from) fs::copy(f, root / f.filename(), fs::copy_options::recursive);
        return root;
    }

    fs::path scratch_;
};

TEST_F(RealWork, TheSecondStageBuildIsTheSameOnThePlainPath) {
    const fs::path stage2 = VORNE_STAGE2_DRIVE;
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(stage2)) {
        if (entry.path().filename() != "PROGRAM.BIN") sources.push_back(entry.path());
    }
    const std::vector<std::string> lines = {"INCLUDE BUILD.FTH", "SAVE PROGRAM.BIN"};
    const fs::path fast_root = drive("fast", sources);
    const fs::path plain_root = drive("plain", sources);
    const Trace fast = run_traced(false, VORNE_KERNEL_IMAGE, fast_root, lines);
    const Trace plain = run_traced(true, VORNE_KERNEL_IMAGE, plain_root, lines);
    expect_same_runs(fast, plain);
    const std::vector<uint8_t> saved = file_bytes(fast_root / "PROGRAM.BIN");
    EXPECT_GT(saved.size(), 0x8000u) << "the fast run saved no program";
    EXPECT_TRUE(saved == file_bytes(plain_root / "PROGRAM.BIN")) << "the two runs saved different programs";
}

// The workspace's example screens and documents, and the classic small
// programs, one line each.
TEST_F(RealWork, ASessionOnTheWorkspaceIsTheSameOnThePlainPath) {
    std::vector<fs::path> files;
    for (const char* name : {"VORNE.SCR", "VORNE.DOW", "YOURFILE.SCR"}) {
        files.push_back(fs::path(VORNE_WORKSPACE_FILES) / name);
    }
    for (const char* name : {"FONTS.WP", "MARKERS.WP", "SCRIPTS.WP"}) files.push_back(fs::path(VORNE_EXAMPLES) / name);
    const std::vector<std::string> lines = {
        "1 LOAD", "2 LOAD", "3 LOAD", "4 LOAD",
        "INCLUDE FONTS.WP", "INCLUDE MARKERS.WP", "INCLUDE SCRIPTS.WP",
        ": T ( n -- ) 0 SWAP FOR 1000 FOR I 3 * + NEXT NEXT DROP ;  200 T",
        "8190 CONSTANT SIZE  CREATE FLAGS SIZE ALLOT",
        ": SIEVE ( -- n ) FLAGS SIZE 1 FILL 0 SIZE FOR SIZE 1- I - DUP FLAGS + C@ IF DUP DUP + 3 + "
        "DUP ROT + BEGIN DUP SIZE < WHILE 0 OVER FLAGS + C! OVER + REPEAT 2DROP 1+ ELSE DROP THEN NEXT ;",
        "SIEVE . SIEVE . SIEVE .",
        ": FIB ( n -- n' ) RECURSIVE DUP 2 < IF EXIT THEN DUP 1- FIB SWAP 2 - FIB + ;  20 FIB .",
        "CREATE BLOCKS 2000 ALLOT  BLOCKS 1000 65 FILL",
        "BLOCKS BLOCKS 1+ 999 CMOVE  BLOCKS BLOCKS 1000 + 1000 CMOVE  BLOCKS 1999 + C@ .",
        "\" Changed\" COUNT 2000 BLOCK SWAP CMOVE UPDATE FLUSH  2000 BLOCK 7 TYPE",
        "WORDS",
    };
    const fs::path fast_root = drive("fast", files);
    const fs::path plain_root = drive("plain", files);
    const Trace fast = run_traced(false, VORNE_PROGRAM, fast_root, lines);
    const Trace plain = run_traced(true, VORNE_PROGRAM, plain_root, lines);
    expect_same_runs(fast, plain);
    EXPECT_NE(fast.output.find("FizzBuzz"), std::string::npos) << fast.output;
    EXPECT_NE(fast.output.find("Changed"), std::string::npos) << fast.output;
    EXPECT_NE(fast.output.find(" 6765 "), std::string::npos) << fast.output;  // 20 FIB
    EXPECT_NE(fast.output.find(" 65 ok"), std::string::npos) << fast.output;  // the filled block, moved
    EXPECT_TRUE(file_bytes(fast_root / "YOURFILE.SCR") == file_bytes(plain_root / "YOURFILE.SCR"));
}

}  // namespace
}  // namespace vorne::testing
