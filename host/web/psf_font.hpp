// Console fonts in the PC Screen Font format (versions 1 and 2, as the
// Linux console loads them, uncompressed): glyphs of 8 pixels' width with
// the table that says which code points each glyph draws.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <vector>

namespace vorne {

class FontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PsfFont {
    int height = 0;                         // rows of a glyph, one byte each
    std::vector<std::vector<uint8_t>> glyphs;
    std::map<char32_t, size_t> glyph_of;    // code point -> glyph
};

// Throws FontError with the reason for a file that is no such font, one
// whose glyphs are not 8 pixels wide, or one without a Unicode table.
PsfFont read_psf(std::span<const uint8_t> bytes);

// The 256 glyphs of the PC's character set, code by code, each `height`
// rows, found through the font's Unicode table. `missing` gets the codes
// the font has no glyph for; they are drawn as a hollow box.
std::vector<uint8_t> cp437_glyphs(const PsfFont& font, std::vector<int>& missing);

}  // namespace vorne
