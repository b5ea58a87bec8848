// bench-forth: the processor on the system's own work. Runs program.bin on
// the PC in-process with classic pieces of Forth work and prints, for
// each, its time and million 8086 instructions per second:
//
//   loop     : T ( n -- ) 0 SWAP FOR 10000 FOR I 3 * + NEXT NEXT DROP ;
//   sieve    the sieve of 8190 flags
//   fib      a recursive Fibonacci
//   search   COMP of 8 bytes at each of 4000 places
//   load     INCLUDE of a 2000-line file of colon definitions
//   cmove    CMOVE of 2000-byte blocks, back and forth (each CMOVE is one
//            REP MOVSB, counted as one instruction)
//   stage2   the build's second stage: the kernel loads the rest of the
//            system from source and saves program.bin
//   startup  `vorne --batch` typed BYE: a whole process, as a user starts it
//
// A figure is the difference of two whole runs, one that types the work
// with its count and one that types it with 0 (or loads an empty file), so
// that the start-up and the typing cancel out; stage2 is one whole run.
// Times are the best of several runs.
//
// With --baseline DIR (or VORNE_BASELINE=DIR, which `make bench
// BASELINE=DIR` sets), DIR is the build folder of another commit (see
// bench/README.md): each work also runs as `vorne --batch` processes of
// both builds by turns, each build's vorne on its own program.bin,
// kernel.bin and stage-2 drive, and a ratio column says how many times
// faster this build is.
//
// With --counts, each work's line is followed by the fast path's counts
// for each primitive (taken, and left to the plain path and why).
//
// usage: bench-forth [--runs N] [--baseline DIR] [--only WORK] [--counts]
//        bench-forth --work WORK [--runs N]   (one line: instructions seconds)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    "CREATE BLOCKS 4000 ALLOT",
    ": MOVES ( n -- ) FOR 100 FOR BLOCKS BLOCKS 2000 + 2000 CMOVE BLOCKS 2000 + BLOCKS 2000 CMOVE NEXT NEXT ;",
    "BLOCKS 4000 32 FILL  PAD 8 32 FILL",
    ": SEARCH ( -- ) 3990 FOR BLOCKS I + PAD 8 COMP DROP NEXT ;",
    ": SEARCHES ( n -- ) FOR SEARCH NEXT ;",
};

// How a work is typed: its word after a count, the loading of a file of
// definitions (count times), the stage-2 build, or the start-up alone.
enum class Kind { Word, Load, Stage2, Startup };

struct Work {
    const char* name;
    const char* what;
    Kind kind;
    const char* word;  // typed after its count, for Kind::Word
    int count;
};

// Counts for about a second each on the build before the processor was
// made faster.
const Work kWorks[] = {
    {"loop", "T: 10000 FOR I 3 * + NEXT, 2000 times", Kind::Word, "T", 2000},
    {"sieve", "sieve of 8190 flags, 500 times", Kind::Word, "SIEVES", 500},
    {"fib", "24 FIB, 80 times", Kind::Word, "FIBS", 80},
    {"search", "search: COMP of 8 bytes at 4000 places, 1000 times", Kind::Word, "SEARCHES", 1000},
    {"load", "load 2000 lines of definitions, 11 times", Kind::Load, nullptr, 11},
    {"cmove", "CMOVE of 2000 bytes, 2 x 3000000 times (a REP MOVSB each)", Kind::Word, "MOVES", 30000},
    {"stage2", "stage 2: load the rest, save program.bin", Kind::Stage2, nullptr, 0},
    {"startup", "start-up: to the first ok; as a process, to BYE", Kind::Startup, nullptr, 0},
};

// The file that the load work includes: 250 colon definitions of eight
// lines each, with comments, and numbers that the dictionary search
// misses, as in real source; FORGET D0 drops them again.
std::string definitions_file() {
    std::string text;
    for (int d = 0; d < 250; ++d) {
        const std::string n = std::to_string(d);
        text += ": D" + n + " ( n -- n' )  ( definition " + n + " of the benchmark )\r\n";
        text += "   ( scale it )\r\n";
        text += "   DUP " + std::to_string(3 + d % 7) + " *\r\n";
        text += "   ( and move it on )\r\n";
        text += "   " + std::to_string(7 * d) + " + SWAP\r\n";
        text += "   DROP\r\n";
        text += "   ( done )\r\n";
        text += "   ;\r\n";
    }
    return text;
}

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

// A copy of the stage-2 drive without the program it saves.
fs::path stage2_drive(const Paths& p, const fs::path& from) {
    const fs::path root = p.scratch / "drive";
    fs::remove_all(root);
    fs::copy(from, root, fs::copy_options::recursive);
    fs::remove(root / "PROGRAM.BIN");
    return root;
}

// A folder with the file that the load work includes, and an empty one.
fs::path load_drive(const Paths& p) {
    const fs::path root = p.scratch / "empty";
    fs::create_directories(root);
    std::ofstream(root / "DEFS.FTH", std::ios::binary | std::ios::trunc) << definitions_file();
    std::ofstream(root / "NONE.FTH", std::ios::binary | std::ios::trunc) << "";
    return root;
}

// The lines typed for a work with its count; with 0 the same typing
// without the work.
std::vector<std::string> work_lines(const Work& w, int count) {
    std::vector<std::string> lines = {""};
    if (w.kind == Kind::Word) {
        lines.insert(lines.end(), kDefinitions.begin(), kDefinitions.end());
        lines.push_back(work_line(w, count));
    } else if (w.kind == Kind::Load) {
        for (int i = 0; i < w.count; ++i) {
            lines.push_back(count != 0 ? "INCLUDE DEFS.FTH FORGET D0" : "INCLUDE NONE.FTH          ");
        }
    } else if (w.kind == Kind::Stage2 && count != 0) {
        lines = {"INCLUDE BUILD.FTH", "SAVE PROGRAM.BIN"};
    }
    return lines;
}

Measure measure_once(const Work& w, const Paths& p) {
    if (w.kind == Kind::Stage2) {
        const fs::path root = stage2_drive(p, p.drive);
        const Measure m = run_lines(p.kernel, root, work_lines(w, 1));
        if (!fs::exists(root / "PROGRAM.BIN")) throw std::runtime_error("the stage-2 run saved no PROGRAM.BIN");
        return m;
    }
    const fs::path root = load_drive(p);
    if (w.kind == Kind::Startup) return run_lines(p.program, root, {""});  // to the first ok
    const Measure with = run_lines(p.program, root, work_lines(w, w.count));
    const Measure without = run_lines(p.program, root, work_lines(w, 0));
    return {with.instructions - without.instructions, std::max(with.seconds - without.seconds, 1e-9), with.counts};
}

// A build to run as a process: its vorne and its own images.
struct Build {
    fs::path vorne, program, kernel, drive;
};

// Wall time of one `vorne --batch` process typed the lines.
double process_seconds(const Build& b, const fs::path& image, const fs::path& root,
                       const std::vector<std::string>& lines) {
    const fs::path input = root.parent_path() / "input.keys";
    {
        std::ofstream keys(input, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) keys << line << '\n';
    }
    std::string command;
    for (const std::string& part : {b.vorne.string(), std::string("--batch"), std::string("--image"),
                                    image.string(), std::string("--root"), root.string()}) {
        command += '\'' + part + "' ";
    }
    command += "< '" + input.string() + "' > /dev/null 2>&1";
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0) throw std::runtime_error(b.vorne.string() + " failed on " + lines.back());
    return seconds;
}

// A work's time in a build's own process: the run with the work less the
// run without it, or the whole run for the start-up.
double measure_process(const Work& w, const Build& b, const Paths& p) {
    if (w.kind == Kind::Stage2) {
        const double with = process_seconds(b, b.kernel, stage2_drive(p, b.drive), work_lines(w, 1));
        const double without = process_seconds(b, b.kernel, stage2_drive(p, b.drive), work_lines(w, 0));
        return std::max(with - without, 1e-9);
    }
    const fs::path root = load_drive(p);
    if (w.kind == Kind::Startup) return process_seconds(b, b.program, root, {"BYE"});
    const double with = process_seconds(b, b.program, root, work_lines(w, w.count));
    const double without = process_seconds(b, b.program, root, work_lines(w, 0));
    return std::max(with - without, 1e-9);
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
    const bool side_by_side = !o.baseline.empty();
    const Build ours{VORNE_COMMAND, o.paths.program, o.paths.kernel, o.paths.drive};
    const Build theirs{o.baseline / "vorne", o.baseline / "program.bin", o.baseline / "kernel.bin",
                       o.baseline / "stage2"};
    std::printf("bench-forth: %s, best of %d runs%s%s\n", o.paths.program.string().c_str(), o.runs,
                side_by_side ? ", baseline " : "", o.baseline.string().c_str());
    if (side_by_side) {
        std::printf("(seconds in-process; then each build's own vorne and images as a process, by turns)\n");
    }
    std::printf("%-58s %13s %9s %8s", "work", "instructions", "seconds", "M/s");
    if (side_by_side) std::printf(" %9s %9s %7s", "process", "baseline", "ratio");
    std::printf("\n");
    for (const Work& w : kWorks) {
        if (!o.only.empty() && o.only != w.name) continue;
        Measure in_process;
        double mine = 0;
        double base = 0;
        for (int r = 0; r < o.runs; ++r) {
            keep_best(in_process, measure_once(w, o.paths), r == 0);
            if (side_by_side) {
                // By turns, so that both see the machine in the same state.
                const double a = measure_process(w, ours, o.paths);
                const double b = measure_process(w, theirs, o.paths);
                mine = r == 0 ? a : std::min(mine, a);
                base = r == 0 ? b : std::min(base, b);
            }
        }
        std::printf("%-58s %13llu %9.3f %8.1f", w.what, static_cast<unsigned long long>(in_process.instructions),
                    in_process.seconds, double(in_process.instructions) / in_process.seconds / 1e6);
        if (side_by_side) std::printf(" %9.3f %9.3f %6.2fx", mine, base, base / mine);
        std::printf("\n");
        if (o.counts) print_primitive_counts(in_process.counts);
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
        // make bench BASELINE=DIR hands the baseline down this way.
        if (const char* dir = std::getenv("VORNE_BASELINE"); o.baseline.empty() && dir != nullptr && *dir != 0) {
            o.baseline = dir;
        }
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
