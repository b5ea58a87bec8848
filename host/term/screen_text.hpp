// Page 0 of the colour text screen, as the front ends read it (its
// geometry: pc/text_screen.hpp).
#pragma once

#include <cstdint>
#include <string>

#include "cpu/memory.hpp"
#include "pc/text_screen.hpp"

namespace vorne {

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
