// Page 0 of the colour text screen, as the front ends read it: 80 by 25
// cells of character and attribute at B800:0000.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/memory.hpp"

namespace vorne {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr uint32_t kScreenBase = linear(0xB800, 0);
inline constexpr uint32_t kScreenBytes = kScreenColumns * kScreenRows * 2;

struct Cell {
    uint8_t character = 0;
    uint8_t attribute = 0;
};

inline Cell screen_cell(const Memory& memory, int row, int col) {
    const uint32_t at = kScreenBase + uint32_t(row * kScreenColumns + col) * 2;
    return {memory.read8(at), memory.read8(at + 1)};
}

// The screen as text: 25 lines, each ended by "\n", every character as its
// glyph in UTF-8, with the blanks (and empty cells) at the end of a line
// left off.
std::string screen_text(const Memory& memory);

}  // namespace vorne
