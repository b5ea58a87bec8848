// The PC in-process with typed lines for input: what the benchmarks run.
// The run ends at the prompt after the last line, when no key is left.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu/primitive_patterns.hpp"
#include "machine/machine.hpp"
#include "term/typed_lines.hpp"

namespace vorne::bench {

using Clock = std::chrono::steady_clock;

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
    std::printf("  %-34s %12s %12s %10s %10s\n", "primitive", "taken", "short budget", "DF set", "onto code");
    for (const PrimitivePattern& p : primitive_patterns()) {
        if (p.kind == Cpu::kNoPrimitive) continue;
        const Cpu::PrimitiveCount& c = counts[p.kind];
        const std::string title = p.title();
        std::printf("  %-34s %12llu %12llu %10llu %10llu\n", title.c_str(),
                    static_cast<unsigned long long>(c.taken), static_cast<unsigned long long>(c.short_budget),
                    static_cast<unsigned long long>(c.backwards), static_cast<unsigned long long>(c.onto_code));
    }
}

// The lines of the system's output that end in its "ok": one for each line
// typed that it took without an error.
inline size_t answered_ok(const std::string& output) {
    size_t answered = 0;
    size_t from = 0;
    while (from < output.size()) {
        size_t end = output.find_first_of("\r\n", from);
        if (end == std::string::npos) end = output.size();
        if (end - from >= 2 && output.compare(end - 2, 2, "ok") == 0) ++answered;
        from = end + 1;
    }
    return answered;
}

// One whole run: load, type the lines, run to the prompt after the last;
// every line must be answered "ok".
inline Measure run_lines(const std::filesystem::path& program, const std::filesystem::path& root,
                  const std::vector<std::string>& lines) {
    TypedLines frontend(lines);
    Machine machine(MachineOptions{root, ""});
    machine.load(program);
    const auto start = Clock::now();
    const RunResult result = machine.run(frontend);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.end != RunResult::End::InputEnded) {
        throw std::runtime_error("the run ended before its input did: " + result.message);
    }
    if (answered_ok(frontend.output()) < lines.size()) {  // a figure of a work that failed says nothing
        const std::string& out = frontend.output();
        throw std::runtime_error("the system did not answer ok to every line; it ended:\n" +
                                 out.substr(out.size() > 400 ? out.size() - 400 : 0));
    }
    return {machine.cpu().instructions(), seconds, machine.cpu().primitive_counts()};
}

}  // namespace vorne::bench
