// Assembles small DOS programs with nasm for the tests that run them. Tests
// call NEED_NASM() first: without nasm they are skipped, with a message.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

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
    std::filesystem::path log = folder / (name + ".log");
    std::ofstream(source_path) << source;
    auto quoted = [](const std::string& text) { return std::string(1, '\'') + text + '\''; };
    std::string command = quoted(nasm_path());
    command += " -f bin -o ";
    command += quoted(output.string());
    command += ' ';
    command += quoted(source_path.string());
    command += " > ";
    command += quoted(log.string());
    command += " 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ADD_FAILURE() << "nasm failed on " << name << ":\n" << text;
        return {};
    }
    return output;
}

}  // namespace vorne::test
