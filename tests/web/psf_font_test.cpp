// Console fonts read for the page's character set: both versions of the
// format, glyphs found through the Unicode table, and fonts refused.
#include "web/psf_font.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorne {
namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// A version 2 font of `glyphs` glyphs, 8 by 4, glyph n filled with n, and
// its Unicode table entries as UTF-8 bytes (0xFE starts sequences).
Bytes psf2(const std::vector<Bytes>& table, uint32_t width = 8, uint32_t flags = 1) {
    Bytes out = {0x72, 0xB5, 0x4A, 0x86};
    put32(out, 0);
    put32(out, 32);
    put32(out, flags);
    put32(out, uint32_t(table.size()));
    put32(out, 4);
    put32(out, 4);
    put32(out, width);
    for (size_t g = 0; g < table.size(); ++g) out.insert(out.end(), 4, uint8_t(g + 1));
    for (const Bytes& entry : table) {
        out.insert(out.end(), entry.begin(), entry.end());
        out.push_back(0xFF);
    }
    return out;
}

Bytes first_bytes(Bytes bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

const uint8_t* glyph(const std::vector<uint8_t>& glyphs, int code) { return glyphs.data() + code * 4; }

TEST(PsfFont, Version2GlyphsAreFoundByTheirCodePoints) {
    // Glyph 0: 'A'; glyph 1: the light shade (U+2591, code B0h), and also
    // 'B'; glyph 2: only a sequence (e and a combining accent).
    const PsfFont font = read_psf(psf2({{'A'}, {0xE2, 0x96, 0x91, 'B'}, {0xFE, 'e', 0xCC, 0x81}}));
    EXPECT_EQ(font.height, 4);
    std::vector<int> missing;
    const std::vector<uint8_t> glyphs = cp437_glyphs(font, missing);
    ASSERT_EQ(glyphs.size(), 256u * 4);
    EXPECT_EQ(glyph(glyphs, 'A')[0], 1);
    EXPECT_EQ(glyph(glyphs, 0xB0)[0], 2);
    EXPECT_EQ(glyph(glyphs, 'B')[3], 2);
    EXPECT_EQ(glyph(glyphs, 0)[0], 0);  // the empty cell stays blank
    EXPECT_EQ(missing.size(), 255u - 3u);
    EXPECT_EQ(missing.front(), 1);
    EXPECT_EQ(glyph(glyphs, 'e')[1], 0x7E) << "a code the font lacks is a box";
}

TEST(PsfFont, Version1TableOfSixteenBitCodePoints) {
    Bytes font = {0x36, 0x04, 0x02, 2};  // 256 glyphs of 2 rows, with a table
    for (int g = 0; g < 256; ++g) font.insert(font.end(), {uint8_t(g), uint8_t(g)});
    for (int g = 0; g < 256; ++g) {
        if (g == 1) font.insert(font.end(), {0x3A, 0x26});  // U+263A, the smiling face (code 1)
        if (g == 'z') font.insert(font.end(), {'z', 0});
        font.insert(font.end(), {0xFF, 0xFF});
    }
    std::vector<int> missing;
    const std::vector<uint8_t> glyphs = cp437_glyphs(read_psf(font), missing);
    EXPECT_EQ(glyphs[1 * 2], 1);
    EXPECT_EQ(glyphs['z' * 2], 'z');
    EXPECT_EQ(missing.size(), 253u);
}

TEST(PsfFont, FontsThatCannotServeAreRefused) {
    const struct {
        const char* what;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"no signature", Bytes{'P', 'K', 3, 4}, "no PSF signature"},
        {"too wide", psf2({{'A'}}, 9), "9 pixels wide"},
        {"no table", psf2({{'A'}}, 8, 0), "no Unicode table"},
        {"cut short", first_bytes(psf2({{'A'}, {'B'}}), 36), "cut short"},
        {"table cut short", Bytes{0x36, 0x04, 0x02, 1}, "cut short"},
    };
    for (const auto& c : cases) {
        try {
            read_psf(c.bytes);
            ADD_FAILURE() << c.what << ": read";
        } catch (const FontError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace vorne
