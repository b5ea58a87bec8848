// cpu-conformance FOLDER: runs every *.txt.gz single-step test file in the
// folder against the processor, shows the first failures of each file and
// ends with "N passed, N failed".
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "single_step.hpp"

namespace {

using vorne::conformance::GunzipStream;
using vorne::conformance::Mismatch;
using vorne::conformance::SingleStepTest;
using vorne::conformance::TestReader;

constexpr unsigned kFailuresShownPerFile = 3;

void show_failure(const std::string& file, const SingleStepTest& test,
                  const std::vector<Mismatch>& mismatches) {
    std::printf("FAIL %s: %s  [", file.c_str(), test.name.c_str());
    for (size_t i = 0; i < test.bytes.size(); ++i) {
        std::printf("%s%02x", i ? " " : "", unsigned(test.bytes[i]));
    }
    std::printf("]\n");
    for (const auto& m : mismatches) {
        std::printf("    %-32s expected %04x  got %04x\n", m.what.c_str(), unsigned(m.expected),
                    unsigned(m.got));
    }
}

struct Tally {
    unsigned long passed = 0;
    unsigned long failed = 0;
};

// A file that cannot be read or parsed counts as one failure.
void run_file(const std::filesystem::path& path, vorne::Memory& memory, Tally& total) {
    const std::string name = path.filename().string();
    Tally file;
    try {
        GunzipStream stream(path.string());
        TestReader reader(stream.get(), name);
        while (auto test = reader.next()) {
            auto mismatches = vorne::conformance::run_test(*test, memory);
            if (mismatches.empty()) {
                ++file.passed;
                continue;
            }
            if (++file.failed <= kFailuresShownPerFile) show_failure(name, *test, mismatches);
        }
        if (!stream.close()) {
            std::printf("FAIL %s: gzip could not decompress it\n", name.c_str());
            ++file.failed;
        }
    } catch (const std::exception& e) {
        std::printf("FAIL %s\n", e.what());
        ++file.failed;
    }
    if (file.failed > 0) {
        std::printf("%s: %lu passed, %lu failed\n", name.c_str(), file.passed, file.failed);
    }
    total.passed += file.passed;
    total.failed += file.failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argc > 0 ? argv[0] : "cpu-conformance");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() > 7 && name.ends_with(".txt.gz")) {
            files.push_back(entry.path());
        }
    }
    if (error) {
        std::fprintf(stderr, "%s: %s\n", folder.string().c_str(), error.message().c_str());
        return 2;
    }
    if (files.empty()) {
        std::fprintf(stderr, "%s: no *.txt.gz test files\n", folder.string().c_str());
        return 2;
    }
    std::sort(files.begin(), files.end());

    Tally total;
    vorne::Memory memory;
    for (const auto& f : files) run_file(f, memory, total);
    std::printf("%lu passed, %lu failed\n", total.passed, total.failed);
    return total.failed == 0 ? 0 : 1;
}
