#pragma once
// Runs assembler text the way the cross-compiler's outer interpreter does:
// assembler words are executed, anything else must be a number and is pushed.

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.hpp"
#include "cross/number.hpp"

namespace vorne::meta::testing {

struct Assembled {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> stack;  // bottom first
    std::uint16_t flags = 0;
    std::uint16_t disp = 0;
};

inline Assembled assemble(std::string_view text, std::uint16_t origin = 0x1000,
                          Assembler::Checking checking = Assembler::Checking::Faithful) {
    SegmentCodeSpace code(origin);
    DataStack stack;
    Assembler assembler(code, stack, checking);
    std::istringstream words{std::string(text)};
    std::string word;
    while (words >> word) {
        if (assembler.execute(word)) continue;
        const auto value = parse_number(word, 10);
        if (!value) throw std::invalid_argument("neither an assembler word nor a number: " + word);
        stack.push(*value);
    }
    Assembled result;
    result.bytes.assign(code.bytes().begin() + origin, code.bytes().begin() + code.free_pointer());
    for (const Cell& cell : stack.cells()) result.stack.push_back(cell.value);
    result.flags = assembler.flags();
    result.disp = assembler.disp();
    return result;
}

inline std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[4];
    for (const auto byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        if (!text.empty()) text += ' ';
        text += digits;
    }
    return text;
}

}  // namespace vorne::meta::testing
