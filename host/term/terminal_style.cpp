#include "term/terminal_style.hpp"

#include <array>

namespace vorne {
namespace {

// The PC counts blue, green, red from bit 0; terminals red, green, blue.
constexpr std::array<int, 8> kTerminalColour = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

CellStyle cell_style(uint8_t attribute, Palette palette) {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    CellStyle style;
    style.blink = (attribute & 0x80) != 0;
    style.background = kTerminalColour[bg];
    switch (palette) {
        case Palette::Colours16:
            style.foreground = kTerminalColour[fg & 7] + (fg & 8);
            break;
        case Palette::Colours8:
            style.foreground = kTerminalColour[fg & 7];
            style.bold = (fg & 8) != 0;
            break;
        case Palette::Monochrome:
            style.foreground = 7;
            style.background = 0;
            style.bold = (fg & 8) != 0;
            style.reverse = bg != 0;
            break;
    }
    return style;
}

int colour_pair(const CellStyle& style, Palette palette) {
    switch (palette) {
        case Palette::Colours16: return 1 + style.background * 16 + style.foreground;
        case Palette::Colours8: return 1 + style.background * 8 + style.foreground;
        case Palette::Monochrome: break;
    }
    return 0;
}

int colour_pairs_used(Palette palette) {
    switch (palette) {
        case Palette::Colours16: return 8 * 16;
        case Palette::Colours8: return 8 * 8;
        case Palette::Monochrome: break;
    }
    return 0;
}

}  // namespace vorne
