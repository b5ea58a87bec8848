// bench-forth: the processor on the system's own work. Runs program.bin on
// the PC in-process with five classic pieces of Forth work and prints, for
// each, its time and million 8086 instructions per second:
//
//   loop    : T ( n -- ) 0 SWAP FOR 10000 FOR I 3 * + NEXT NEXT DROP ;
//   sieve   the sieve of 8190 flags
//   fib     a recursive Fibonacci
//   cmove   CMOVE of 10000-byte blocks, back and forth
//   stage2  the build's second stage: the kernel loads the rest of the
//           system from source and saves program.bin
//
// A figure of the first four is the difference of two whole runs, one that
// types the work with its count and one that types it with 0, so that the
// start-up and the typing cancel out; stage2 is one whole run. Times are the
// best of several runs.
//
// With --baseline DIR, DIR is the build folder of another commit (see
// bench/README.md): its bench-forth runs the same works on the same images
// by turns with this one, and a ratio column says how many times faster
// this build is.
//
// With --counts, each work's line is followed by the fast path's counts
// for each primitive (taken, and left to the plain path and why).
//
// usage: bench-forth [--runs N] [--baseline DIR] [--only WORK] [--counts]
//        bench-forth --work WORK [--runs N]   (one line: instructions seconds)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "script_run.hpp"

namespace fs = std::filesystem;
using namespace vorne::bench;

namespace {

// Typed a line each, a definition to a line, before the line that runs
// one.
const std::vector<std::string> kDefinitions = {
    ": T ( n -- ) 0 SWAP FOR 10000 FOR I 3 * + NEXT NEXT DROP ;",
    "8190 CONSTANT SIZE  CREATE FLAGS SIZE ALLOT",
    ": SIEVE ( -- n ) FLAGS SIZE 1 FILL 0 SIZE FOR SIZE 1- I - DUP FLAGS + C@ IF DUP DUP + 3 + "
    "DUP ROT + BEGIN DUP SIZE < WHILE 0 OVER FLAGS + C! OVER + REPEAT 2DROP 1+ ELSE DROP THEN NEXT ;",
    ": SIEVES ( n -- ) FOR SIEVE DROP NEXT ;",
    ": FIB ( n -- n' ) RECURSIVE DUP 2 < IF EXIT THEN DUP 1- FIB SWAP 2 - FIB + ;",
    ": FIBS ( n -- ) FOR 24 FIB DROP NEXT ;",
    "CREATE BLOCKS 20000 ALLOT",
    ": MOVES ( n -- ) FOR 100 FOR BLOCKS BLOCKS 10000 + 10000 CMOVE BLOCKS 10000 + BLOCKS 10000 CMOVE NEXT NEXT ;",
};

struct Work {
    const char* name;
    const char* what;
    const char* word;  // typed after its count; none for stage2
    int count;
};

// Counts for about a second each on the build before the processor was
// made faster.
const Work kWorks[] = {
    {"loop", "T: 10000 FOR I 3 * + NEXT, 2000 times", "T", 2000},
    {"sieve", "sieve of 8190 flags, 500 times", "SIEVES", 500},
    {"fib", "24 FIB, 80 times", "FIBS", 80},
    {"cmove", "CMOVE of 10000 bytes, 2 x 3000000 times", "MOVES", 30000},
    {"stage2", "stage 2: load the rest, save program.bin", nullptr, 0},
};

struct Paths {
    fs::path program = VORNE_PROGRAM;
    fs::path kernel = VORNE_KERNEL;
    fs::path drive = VORNE_STAGE2_DRIVE;
    fs::path scratch;
};

// Padded to one length, so that typing the line costs the same either way.
std::string work_line(const Work& w, int count) {
    std::string number = std::to_string(count);
    return std::string(6 - number.size(), ' ') + number + " " + w.word;
}

Measure stage2_once(const Paths& p) {
    const fs::path root = p.scratch / "drive";
    fs::remove_all(root);
    fs::copy(p.drive, root, fs::copy_options::recursive);
    fs::remove(root / "PROGRAM.BIN");
    const Measure m = run_lines(p.kernel, root, {"INCLUDE BUILD.FTH", "SAVE PROGRAM.BIN"});
    if (!fs::exists(root / "PROGRAM.BIN")) throw std::runtime_error("the stage-2 run saved no PROGRAM.BIN");
    return m;
}

Measure measure_once(const Work& w, const Paths& p) {
    if (w.word == nullptr) return stage2_once(p);
    const fs::path root = p.scratch / "empty";
    fs::create_directories(root);
    std::vector<std::string> lines = {""};
    lines.insert(lines.end(), kDefinitions.begin(), kDefinitions.end());
    lines.push_back(work_line(w, w.count));
    const Measure with = run_lines(p.program, root, lines);
    lines.back() = work_line(w, 0);
    const Measure without = run_lines(p.program, root, lines);
    return {with.instructions - without.instructions, std::max(with.seconds - without.seconds, 1e-9), with.counts};
}

// The other build's bench-forth on one work, as a child process.
Measure measure_baseline(const fs::path& dir, const Work& w, const Paths& p) {
    const fs::path tool = dir / "bench" / "forth" / "bench-forth";
    // Each path in single quotes, for the shell.
    std::string command;
    for (const std::string& part : {tool.string(), std::string("--work"), std::string(w.name),
                                    std::string("--program"), p.program.string(), std::string("--kernel"),
                                    p.kernel.string(), std::string("--drive"), p.drive.string()}) {
        command += '\'';
        command += part;
        command += "' ";
    }
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + tool.string());
    unsigned long long instructions = 0;
    double seconds = 0;
    const int got = std::fscanf(pipe, "%llu %lf", &instructions, &seconds);
    const int status = ::pclose(pipe);
    if (got != 2 || status != 0) throw std::runtime_error(tool.string() + " gave no figures for " + w.name);
    return {instructions, seconds};
}

const Work* find_work(const std::string& name) {
    for (const Work& w : kWorks) {
        if (name == w.name) return &w;
    }
    throw std::runtime_error("no work named " + name);
}

struct Options {
    int runs = 3;
    fs::path baseline;
    std::string only;
    std::string work;
    bool counts = false;
    Paths paths;
};

Options parse(int argc, char* argv[]) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--counts") {
            o.counts = true;
            continue;
        }
        if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--runs") {
            o.runs = std::max(1, std::atoi(value.c_str()));
        } else if (arg == "--baseline") {
            o.baseline = value;
        } else if (arg == "--only") {
            o.only = value;
        } else if (arg == "--work") {
            o.work = value;
        } else if (arg == "--program") {
            o.paths.program = value;
        } else if (arg == "--kernel") {
            o.paths.kernel = value;
        } else if (arg == "--drive") {
            o.paths.drive = value;
        } else {
            throw std::runtime_error("unknown option " + arg);
        }
    }
    return o;
}

void keep_best(Measure& best, const Measure& m, bool first) {
    if (first || m.seconds < best.seconds) best = m;
}

int bench(const Options& o) {
    if (!o.work.empty()) {
        const Work& w = *find_work(o.work);
        Measure best;
        for (int r = 0; r < o.runs; ++r) keep_best(best, measure_once(w, o.paths), r == 0);
        std::printf("%llu %.6f\n", static_cast<unsigned long long>(best.instructions), best.seconds);
        return 0;
    }
    std::printf("bench-forth: %s, best of %d runs%s%s\n", o.paths.program.string().c_str(), o.runs,
                o.baseline.empty() ? "" : ", baseline ", o.baseline.string().c_str());
    std::printf("%-44s %13s %9s %8s", "work", "instructions", "seconds", "M/s");
    if (!o.baseline.empty()) std::printf(" %9s %8s %7s", "baseline", "M/s", "ratio");
    std::printf("\n");
    for (const Work& w : kWorks) {
        if (!o.only.empty() && o.only != w.name) continue;
        Measure ours;
        Measure theirs;
        // By turns, so that both see the machine in the same state.
        for (int r = 0; r < o.runs; ++r) {
            keep_best(ours, measure_once(w, o.paths), r == 0);
            if (!o.baseline.empty()) keep_best(theirs, measure_baseline(o.baseline, w, o.paths), r == 0);
        }
        std::printf("%-44s %13llu %9.3f %8.1f", w.what, static_cast<unsigned long long>(ours.instructions),
                    ours.seconds, double(ours.instructions) / ours.seconds / 1e6);
        if (!o.baseline.empty()) {
            std::printf(" %9.3f %8.1f %6.2fx", theirs.seconds, double(theirs.instructions) / theirs.seconds / 1e6,
                        theirs.seconds / ours.seconds);
        }
        std::printf("\n");
        if (o.counts) print_primitive_counts(ours.counts);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    int status = 1;
    fs::path scratch = fs::temp_directory_path() / ("bench-forth-" + std::to_string(::getpid()));
    try {
        Options o = parse(argc, argv);
        o.paths.scratch = scratch;
        fs::create_directories(scratch);
        status = bench(o);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench-forth: %s\n", error.what());
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return status;
}
