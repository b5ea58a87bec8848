// bench-loading: runs program.bin on the PC in-process and measures the
// loading of source: a text file of 2,000 lines with CR LF line ends, and
// a WordPerfect document of the same text in which every line switches
// bold on and off again. Each figure is the difference of two whole runs,
// one that loads the file and one that loads an empty file of a name as
// long, so the start-up and the typing cancel out. Every byte of a file is
// one DOS read of one byte, and every line is read, cleaned and parsed; a
// document's line also carries its two phrases, which the interpreter
// runs. Times are the best of several runs.
//
// usage: bench-loading [program.bin [runs]]   (defaults: the build's image, 5)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/machine.hpp"
#include "term/typed_lines.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Measure {
    uint64_t instructions = 0;
    double seconds = 0;
};

Measure run_lines(const fs::path& program, const fs::path& root, const std::vector<std::string>& lines) {
    vorne::TypedLines frontend(lines);
    vorne::Machine machine(vorne::MachineOptions{root, ""});
    machine.load(program);
    const auto start = Clock::now();
    const vorne::RunResult result = machine.run(frontend);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.end != vorne::RunResult::End::InputEnded) {
        throw std::runtime_error("the run ended before its input did: " + result.message);
    }
    // A load that stopped at an error would measure the wrong thing.
    std::string said = frontend.output();
    while (!said.empty() && (said.back() == '\r' || said.back() == '\n')) said.pop_back();
    if (said.size() < 2 || said.compare(said.size() - 2, 2, "ok") != 0) {
        throw std::runtime_error("'" + lines.back() + "' did not end in ok: " + said.substr(said.rfind('\n') + 1));
    }
    return {machine.cpu().instructions(), seconds};
}

Measure best_of(int runs, const fs::path& program, const fs::path& root, const std::vector<std::string>& lines) {
    Measure best = run_lines(program, root, lines);
    for (int r = 1; r < runs; ++r) best.seconds = std::min(best.seconds, run_lines(program, root, lines).seconds);
    return best;
}

constexpr int kLines = 2000;

// A line of source that the interpreter runs without growing the
// dictionary: numbers, arithmetic and a comment.
std::string source_line(int i) {
    return "   " + std::to_string(i) + " 3 * 7 + DROP  ( line " + std::to_string(i) + " of the benchmark )";
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

std::string text_file() {
    std::string text;
    for (int i = 0; i < kLines; ++i) text += source_line(i) + "\r\n";
    return text;
}

// A WordPerfect 5.1 header, an index block of no entries, then the text:
// each line a paragraph whose first word is in bold.
std::string document_file() {
    std::string doc = std::string("\xFFWPC", 4) + std::string("\x1A\0\0\0\x01\x0A\0\x01\0\0\0\0", 12);
    doc += std::string("\x02\0\x01\0\x0A\0\0\0\0\0", 10);
    const std::string bold_on("\xC3\x0C\xC3"), bold_off("\xC4\x0C\xC4");
    for (int i = 0; i < kLines; ++i) {
        const std::string line = source_line(i);
        const size_t first = line.find(' ', 3);
        doc += line.substr(0, 3) + bold_on + line.substr(3, first - 3) + bold_off + line.substr(first) + "\x0A";
    }
    return doc;
}

void report(const char* name, size_t bytes, const Measure& with, const Measure& without) {
    const uint64_t instructions = with.instructions - without.instructions;
    const double seconds = std::max(with.seconds - without.seconds, 1e-9);
    std::printf("%-46s %8zu bytes %11llu instructions %9.3f ms %10.0f characters/s %6.0f instructions/character\n",
                name, bytes, static_cast<unsigned long long>(instructions), seconds * 1e3, double(bytes) / seconds,
                double(instructions) / double(bytes));
}

int bench(const fs::path& program, const fs::path& root, int runs) {
    std::printf("bench-loading: %s, best of %d runs\n", program.string().c_str(), runs);
    const std::string text = text_file();
    const std::string document = document_file();
    write_file(root / "TEXT.TXT", text);
    write_file(root / "TEXT.WP", document);
    write_file(root / "NONE.TXT", "");
    write_file(root / "NONE.WP", document.substr(0, 26));

    const Measure none_text = best_of(runs, program, root, {"", "INCLUDE NONE.TXT"});
    const Measure with_text = best_of(runs, program, root, {"", "INCLUDE TEXT.TXT"});
    report("text file, 2000 lines, CR LF", text.size(), with_text, none_text);

    const Measure none_doc = best_of(runs, program, root, {"", "WPLOAD NONE.WP"});
    const Measure with_doc = best_of(runs, program, root, {"", "WPLOAD TEXT.WP"});
    report("document, 2000 lines, bold on and off each", document.size(), with_doc, none_doc);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const fs::path program = argc > 1 ? argv[1] : VORNE_PROGRAM;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path root = fs::temp_directory_path() / ("bench-loading-" + std::to_string(::getpid()));
    fs::create_directories(root);
    int status = 1;
    try {
        status = bench(program, root, runs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench-loading: %s\n", error.what());
    }
    fs::remove_all(root);
    return status;
}
