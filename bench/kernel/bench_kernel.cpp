// bench-kernel: runs program.bin on the PC in-process and measures what the
// system does for a typed line: the start-up to the first "ok", and a few
// threaded loops. Each figure is the difference of two whole runs, one that
// types the workload with its count and one that types it with 0, so the
// start-up and the typing cancel out. Instruction counts depend on the image
// alone, but for the few instructions of the clock-tick interrupts that fall
// into a run, so two builds compare closely; times are the best of several
// runs.
//
// usage: bench-kernel [--counts] [program.bin [runs]]   (defaults: the build's image, 5)
//
// With --counts, each workload's run is followed by the fast path's counts
// for each primitive (taken, and left to the plain path and why).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "script_run.hpp"

namespace {

using namespace vorne::bench;

// The loops, defined on a line of their own before the line that runs one.
const char* const kDefinitions =
    ": ARITH ( n -- ) FOR 1000 FOR I 3 * 7 + I XOR DROP NEXT NEXT ; "
    ": C0 ; : C1 C0 C0 ; : C2 C1 C1 ; : C3 C2 C2 ; : C4 C3 C3 ; "
    ": CALLS ( n -- ) FOR 1000 FOR C4 NEXT NEXT ; "
    // The fill idiom: a CMOVE one byte up its own source, which repeats
    // its first byte (the 8086 reads what it has just written; run() lays
    // the repeated pattern as a block).
    ": MOVES ( n -- ) FOR PAD PAD 1+ 1000 CMOVE NEXT ;";

struct Workload {
    const char* name;
    const char* word;
    int count;          // typed before the word, and 0 for the baseline
    double bytes_each;  // bytes moved for each count, for block moves
};

const Workload kWorkloads[] = {
    {"FOR NEXT with arithmetic, 1000 passes", "ARITH", 500, 0},
    {"colon call chain, 31000 calls", "CALLS", 20, 0},
    {"CMOVE of 1000 bytes onto itself + 1", "MOVES", 5000, 1000},
};

// The best of `runs` runs of the lines; instructions are the same in all.
Measure best_of(int runs, const std::filesystem::path& program, const std::filesystem::path& root,
                const std::vector<std::string>& lines) {
    Measure best = run_lines(program, root, lines);
    for (int r = 1; r < runs; ++r) {
        const Measure m = run_lines(program, root, lines);
        best.seconds = std::min(best.seconds, m.seconds);
    }
    return best;
}

// Padded to one length, so that typing the line costs the same either way.
std::string workload_line(const Workload& w, int count) {
    std::string number = std::to_string(count);
    return std::string(6 - number.size(), ' ') + number + " " + w.word;
}

void report(const char* name, uint64_t instructions, double seconds, const char* extra = "") {
    std::printf("%-40s %12llu instructions %9.3f ms %8.1f M instructions/s%s\n", name,
                static_cast<unsigned long long>(instructions), seconds * 1e3,
                double(instructions) / seconds / 1e6, extra);
}

int bench(const std::filesystem::path& program, const std::filesystem::path& root, int runs, bool counts) {
    std::printf("bench-kernel: %s, best of %d runs\n", program.string().c_str(), runs);

    // The empty line is answered with the first "ok".
    const Measure startup = best_of(runs, program, root, {""});
    // Emulation inside this process only; a user's start-up, process and
    // all, is bench-forth's startup row.
    report("start-up to the first ok, in-process", startup.instructions, startup.seconds);

    for (const Workload& w : kWorkloads) {
        const Measure with = best_of(runs, program, root, {"", kDefinitions, workload_line(w, w.count)});
        const Measure without = best_of(runs, program, root, {"", kDefinitions, workload_line(w, 0)});
        const uint64_t instructions = (with.instructions - without.instructions) / uint64_t(w.count);
        const double seconds = std::max(with.seconds - without.seconds, 1e-9) / w.count;
        char extra[64] = "";
        if (w.bytes_each > 0) std::snprintf(extra, sizeof extra, " %8.1f MB/s", w.bytes_each / seconds / 1e6);
        report(w.name, instructions, seconds, extra);
        if (counts) print_primitive_counts(with.counts);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool counts = std::erase(args, "--counts") > 0;
    const std::filesystem::path program = !args.empty() ? std::filesystem::path(args[0]) : VORNE_PROGRAM;
    const int runs = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 5;

    // An empty drive C:, so that the start-up finds no unit files.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("bench-kernel-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    int status = 1;
    try {
        status = bench(program, root, runs, counts);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench-kernel: %s\n", error.what());
    }
    std::filesystem::remove_all(root);
    return status;
}
