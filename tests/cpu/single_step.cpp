#include "single_step.hpp"

#include <sys/wait.h>

#include <array>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace vorne::conformance {

namespace {

constexpr std::array<const char*, 14> kRegisterNames = {
    "ax", "bx", "cx", "dx", "cs", "ss", "ds", "es", "sp", "bp", "si", "di", "ip", "flags"};

std::array<uint16_t*, 14> fields(Registers& r) {
    return {&r.ax, &r.bx, &r.cx, &r.dx, &r.cs, &r.ss, &r.ds,
            &r.es, &r.sp, &r.bp, &r.si, &r.di, &r.ip, &r.flags};
}

uint32_t parse_hex(const std::string& token, uint32_t limit, bool& ok) {
    if (token.empty() || token.size() > 8) {
        ok = false;
        return 0;
    }
    uint32_t v = 0;
    for (char c : token) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = unsigned(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = unsigned(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = unsigned(c - 'A' + 10);
        } else {
            ok = false;
            return 0;
        }
        v = v * 16 + digit;
    }
    if (v > limit) ok = false;
    return v;
}

std::vector<std::string> tokens_after_tag(const std::string& line) {
    std::istringstream in(line.substr(1));
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

bool TestReader::read_line(std::string& line) {
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(in_)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c != '\r') line.push_back(char(c));
    }
    if (any) ++line_number_;
    return any;
}

void TestReader::fail(const std::string& what) const {
    throw std::runtime_error(source_ + ":" + std::to_string(line_number_) + ": " + what);
}

std::optional<SingleStepTest> TestReader::next() {
    std::string line;
    do {
        if (!read_line(line)) return std::nullopt;
    } while (line.empty());

    SingleStepTest test;
    auto expect_tag = [&](char tag) {
        if (line.empty() || line[0] != tag || (line.size() > 1 && line[1] != ' ')) {
            fail(std::string("expected a '") + tag + "' line, found \"" + line + "\"");
        }
    };
    auto next_line = [&](char tag) {
        if (!read_line(line)) fail(std::string("record ends before its '") + tag + "' line");
        expect_tag(tag);
    };
    auto registers = [&](Registers& r) {
        auto t = tokens_after_tag(line);
        if (t.size() != 14) fail("expected 14 registers, found " + std::to_string(t.size()));
        auto f = fields(r);
        for (size_t i = 0; i < 14; ++i) {
            bool ok = true;
            *f[i] = uint16_t(parse_hex(t[i], 0xFFFF, ok));
            if (!ok) fail(std::string("bad value for ") + kRegisterNames[i] + ": " + t[i]);
        }
    };
    auto memory = [&](std::vector<MemoryByte>& out) {
        for (const auto& t : tokens_after_tag(line)) {
            auto colon = t.find(':');
            bool ok = colon != std::string::npos;
            uint32_t address = ok ? parse_hex(t.substr(0, colon), kAddressMask, ok) : 0;
            uint32_t value = ok ? parse_hex(t.substr(colon + 1), 0xFF, ok) : 0;
            if (!ok) fail("bad memory byte: " + t);
            out.push_back({address, uint8_t(value)});
        }
    };

    expect_tag('T');
    test.name = line.size() > 2 ? line.substr(2) : "";
    next_line('B');
    for (const auto& t : tokens_after_tag(line)) {
        bool ok = true;
        test.bytes.push_back(uint8_t(parse_hex(t, 0xFF, ok)));
        if (!ok) fail("bad instruction byte: " + t);
    }
    next_line('I');
    registers(test.initial);
    next_line('M');
    memory(test.initial_memory);
    next_line('F');
    registers(test.final);
    next_line('N');
    memory(test.final_memory);
    next_line('K');
    {
        auto t = tokens_after_tag(line);
        bool ok = t.size() == 1;
        test.flags_mask = ok ? uint16_t(parse_hex(t[0], 0xFFFF, ok)) : 0;
        if (!ok) fail("bad flags mask: " + line);
    }
    return test;
}

GunzipStream::GunzipStream(const std::string& path) {
    std::string command = "gzip -dc -- " + shell_quote(path);
    pipe_ = ::popen(command.c_str(), "r");
    if (pipe_ == nullptr) throw std::runtime_error(path + ": cannot start gzip: " + std::strerror(errno));
}

GunzipStream::~GunzipStream() {
    if (pipe_ != nullptr) ::pclose(pipe_);
}

bool GunzipStream::close() {
    int status = ::pclose(pipe_);
    pipe_ = nullptr;
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// The instruction without its prefixes, for telling which ones can enter
// an interrupt.
bool may_enter_interrupt(const std::vector<uint8_t>& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        uint8_t b = bytes[i];
        bool prefix = b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || (b >= 0xF0 && b <= 0xF3);
        if (!prefix) break;
        ++i;
    }
    if (i >= bytes.size()) return false;
    uint8_t op = bytes[i];
    if (op == 0xCC || op == 0xCD || op == 0xCE || op == 0xD4) return true;
    if ((op == 0xF6 || op == 0xF7) && i + 1 < bytes.size()) return ((bytes[i + 1] >> 3) & 7) >= 6;
    return false;
}

}  // namespace

std::vector<Mismatch> run_test(const SingleStepTest& test, Memory& memory) {
    PortBus ports;
    Cpu cpu(memory, ports);
    for (const auto& m : test.initial_memory) memory.write8(m.address, m.value);
    cpu.regs() = test.initial;
    cpu.step();

    std::vector<Mismatch> out;
    Registers got = cpu.regs();
    Registers want = test.final;
    auto g = fields(got);
    auto w = fields(want);
    for (size_t i = 0; i < 13; ++i) {
        if (*g[i] != *w[i]) out.push_back({kRegisterNames[i], *w[i], *g[i]});
    }
    const uint16_t mask = test.flags_mask;
    if ((got.flags & mask) != (want.flags & mask)) {
        char what[32];
        std::snprintf(what, sizeof what, "flags & %04x", unsigned(mask));
        out.push_back({what, uint32_t(want.flags & mask), uint32_t(got.flags & mask)});
    }

    // The FLAGS word an interrupt entry pushed is compared under the mask
    // too: it carries the flags a faulting division leaves undefined.
    const bool entered = may_enter_interrupt(test.bytes);
    const uint32_t pushed_lo = linear(want.ss, uint16_t(want.sp + 4));
    const uint32_t pushed_hi = linear(want.ss, uint16_t(want.sp + 5));
    for (const auto& m : test.final_memory) {
        uint8_t value = memory.read8(m.address);
        uint8_t byte_mask = 0xFF;
        if (entered && m.address == pushed_lo) byte_mask = uint8_t(mask);
        if (entered && m.address == pushed_hi) byte_mask = uint8_t(mask >> 8);
        if ((value & byte_mask) != (m.value & byte_mask)) {
            char what[32];
            std::snprintf(what, sizeof what, "memory %05x", unsigned(m.address));
            out.push_back({what, m.value, value});
        }
    }

    // Every other byte must still be zero: a write anywhere else is wrong.
    for (const auto& m : test.final_memory) memory.write8(m.address, 0);
    for (const auto& m : test.initial_memory) memory.write8(m.address, 0);
    const uint8_t* bytes = memory.data();
    for (uint32_t a = 0; a < kMemorySize; a += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + a, sizeof word);
        if (word == 0) continue;
        for (uint32_t b = a; b < a + 8; ++b) {
            if (bytes[b] == 0) continue;
            char what[40];
            std::snprintf(what, sizeof what, "memory %05x (not to be written)", unsigned(b));
            out.push_back({what, 0, bytes[b]});
            memory.write8(b, 0);
        }
    }
    return out;
}

}  // namespace vorne::conformance
