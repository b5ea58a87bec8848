// The PC in-process with typed lines for input: what the benchmarks run.
// The run ends at the prompt after the last line, when no key is left.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu/primitive_patterns.hpp"
#include "machine/machine.hpp"
#include "term/keys.hpp"

namespace vorne::bench {

using Clock = std::chrono::steady_clock;

// Types the lines, then has no more keys, which ends the run at the next
// prompt.
class ScriptFrontend : public Frontend {
public:
    explicit ScriptFrontend(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            for (char c : line) keys_.push_back(key_for_character(uint8_t(c)));
            keys_.push_back(Key{bios_key::kEnter});
        }
    }
    std::optional<Key> poll_key() override { return take(); }
    std::optional<Key> wait_key() override { return take(); }
    void console_output(uint8_t) override {}
    void refresh(const ScreenView&) override {}
    void bell() override {}
    bool quit_requested() override { return false; }
    bool input_ended() const override { return keys_.empty(); }

private:
    std::optional<Key> take() {
        if (keys_.empty()) return std::nullopt;
        Key key = keys_.front();
        keys_.pop_front();
        return key;
    }
    std::deque<Key> keys_;
};

struct Measure {
    uint64_t instructions = 0;
    double seconds = 0;
    Cpu::PrimitiveCounts counts{};  // the fast path's, over the whole run
};

// The fast path's counts, a line for each primitive that NEXT reached:
// how often it ran in one turn and how often, and why, it was left to
// the plain path. A primitive the kernel lays but that is never taken
// shows at a glance.
inline void print_primitive_counts(const Cpu::PrimitiveCounts& counts) {
    std::printf("  %-34s %12s %12s %10s %10s\n", "primitive", "taken", "short budget", "DF set", "onto itself");
    for (const PrimitivePattern& p : primitive_patterns()) {
        if (p.kind == Cpu::kNoPrimitive) continue;
        const Cpu::PrimitiveCount& c = counts[p.kind];
        const std::string title = p.title();
        std::printf("  %-34s %12llu %12llu %10llu %10llu\n", title.c_str(),
                    static_cast<unsigned long long>(c.taken), static_cast<unsigned long long>(c.short_budget),
                    static_cast<unsigned long long>(c.backwards), static_cast<unsigned long long>(c.onto_itself));
    }
}

// One whole run: load, type the lines, run to the prompt after the last.
inline Measure run_lines(const std::filesystem::path& program, const std::filesystem::path& root,
                  const std::vector<std::string>& lines) {
    ScriptFrontend frontend(lines);
    Machine machine(MachineOptions{root, ""});
    machine.load(program);
    const auto start = Clock::now();
    const RunResult result = machine.run(frontend);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.end != RunResult::End::InputEnded) {
        throw std::runtime_error("the run ended before its input did: " + result.message);
    }
    return {machine.cpu().instructions(), seconds, machine.cpu().primitive_counts()};
}

}  // namespace vorne::bench
