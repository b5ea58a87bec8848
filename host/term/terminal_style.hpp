// How a cell's attribute byte looks on the terminal. The PC's attribute is
// background (bits 4-6, with blink in bit 7) and foreground (bits 0-3, bright
// in bit 3). Colours are numbered as terminals number them (black, red,
// green, yellow, blue, magenta, cyan, white; 8-15 their bright forms).
#pragma once

#include <cstdint>

namespace vorne {

enum class Palette {
    Colours16,   // sixteen foreground colours of their own
    Colours8,    // eight colours; bright foreground drawn bold
    Monochrome,  // no colour: a coloured background shows reversed
};

struct CellStyle {
    int foreground = 7;
    int background = 0;
    bool bold = false;
    bool blink = false;  // the blink bit, shown as the terminal's blink
    bool reverse = false;
};

CellStyle cell_style(uint8_t attribute, Palette palette);

// The colour pair that draws this style, numbered from 1; 0 (the terminal's
// own colours) in monochrome.
int colour_pair(const CellStyle& style, Palette palette);

// How many colour pairs a palette uses (pairs 1 to this).
int colour_pairs_used(Palette palette);

}  // namespace vorne
