// The DOS programs of programs/, assembled with nasm when a test runs;
// without nasm, the tests that run them are skipped.
#pragma once

#include <filesystem>
#include <string>

#include "run_tool.hpp"

namespace vorne::test {

inline bool have_nasm() { return !std::string(NASM_EXECUTABLE).empty() && std::filesystem::exists(NASM_EXECUTABLE); }

// nasm on programs/NAME, a flat binary into `output`.
inline ToolRun assemble_program(const std::string& name, const std::filesystem::path& output) {
    return run_tool({NASM_EXECUTABLE, "-f", "bin", "-o", output.string(), std::string(PROGRAMS_DIR) + "/" + name});
}

}  // namespace vorne::test
