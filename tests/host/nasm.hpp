// Assembles small DOS programs with nasm for the tests that run them. Tests
// call NEED_NASM() first: without nasm they are skipped, with a message.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "files.hpp"
#include "run_tool.hpp"

namespace vorne::test {

inline std::string nasm_path() { return VORNE_NASM; }

inline bool nasm_available() {
    std::error_code ignored;
    return std::filesystem::exists(nasm_path(), ignored);
}

#define NEED_NASM()                                                                         \
    do {                                                                                    \
        if (!::vorne::test::nasm_available())                                               \
            GTEST_SKIP() << "nasm is not installed: DOS program tests skipped";              \
    } while (0)

// A subroutine for test programs: latch timer channel 0 and read its count
// into AX, low byte first, as programs time themselves.
inline constexpr const char* kReadTimerCount = R"(
read_count:
        xor al, al
        out 43h, al
        in al, 40h
        mov ah, al
        in al, 40h
        xchg al, ah
        ret
)";

// Assembles `source` (flat binary: a .COM, or an MZ file that lays down its
// own header) into folder/name; the path of the program, or empty after
// reporting nasm's complaint as a test failure.
inline std::filesystem::path assemble(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& source) {
    std::filesystem::path source_path = folder / (name + ".asm");
    std::filesystem::path output = folder / name;
    write_file(source_path, source);
    const ToolRun made = run_tool({nasm_path(), "-f", "bin", "-o", output.string(), source_path.string()});
    if (made.status != 0) {
        ADD_FAILURE() << "nasm failed on " << name << ":\n" << made.output << made.errors;
        return {};
    }
    return output;
}

}  // namespace vorne::test
