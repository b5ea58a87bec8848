// Single-step test records: one instruction, the machine before and after.
// The format (seven lines a test, hexadecimal numbers) is described in the
// README beside the test files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cpu/cpu.hpp"

namespace vorne::conformance {

struct MemoryByte {
    uint32_t address;
    uint8_t value;
};

struct SingleStepTest {
    std::string name;               // disassembly, for messages
    std::vector<uint8_t> bytes;     // the instruction, prefixes included
    Registers initial;
    std::vector<MemoryByte> initial_memory;
    Registers final;
    std::vector<MemoryByte> final_memory;
    uint16_t flags_mask = 0xFFFF;   // the FLAGS bits that are defined
};

// Reads the records of one decompressed stream, line by line.
class TestReader {
public:
    explicit TestReader(std::FILE* in, std::string source) : in_(in), source_(std::move(source)) {}

    // The next test; nothing at the end of the stream. A malformed record
    // throws std::runtime_error naming the source and line.
    std::optional<SingleStepTest> next();

private:
    bool read_line(std::string& line);
    [[noreturn]] void fail(const std::string& what) const;

    std::FILE* in_;
    std::string source_;
    unsigned line_number_ = 0;
};

// Runs `gzip -dc` on a file and reads its output.
class GunzipStream {
public:
    explicit GunzipStream(const std::string& path);
    ~GunzipStream();
    GunzipStream(const GunzipStream&) = delete;
    GunzipStream& operator=(const GunzipStream&) = delete;

    std::FILE* get() const { return pipe_; }
    // Waits for gzip; false if it reported an error.
    bool close();

private:
    std::FILE* pipe_ = nullptr;
};

// One difference between the expected and the actual final state.
struct Mismatch {
    std::string what;  // "ax", "flags & f72a", "memory 12345"
    uint32_t expected;
    uint32_t got;
};

// Loads the test into a fresh processor on `memory` (all zero, and left all
// zero again, so one Memory serves a whole run), executes one step and
// compares. Bytes written outside the test's final memory are reported.
std::vector<Mismatch> run_test(const SingleStepTest& test, Memory& memory);

}  // namespace vorne::conformance
