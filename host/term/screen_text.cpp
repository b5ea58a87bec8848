#include "term/screen_text.hpp"

#include "term/cp437.hpp"

namespace vorne {

std::string screen_text(const Memory& memory) {
    std::string text;
    for (int row = 0; row < kScreenRows; ++row) {
        int end = kScreenColumns;
        while (end > 0) {
            const uint8_t c = screen_cell(memory, row, end - 1).character;
            if (c != ' ' && c != 0) break;
            --end;
        }
        for (int col = 0; col < end; ++col) append_cp437_glyph(text, screen_cell(memory, row, col).character);
        text += '\n';
    }
    return text;
}

}  // namespace vorne
