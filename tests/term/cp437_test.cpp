#include "term/cp437.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cwchar>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

namespace vorne {
namespace {

TEST(Cp437, EveryCodeHasItsOwnCodePointAndBack) {
    std::set<char32_t> seen;
    for (int code = 0; code < 256; ++code) {
        const char32_t cp = cp437_to_unicode(uint8_t(code));
        EXPECT_TRUE(seen.insert(cp).second) << "code " << code << " shares U+" << std::hex << uint32_t(cp);
        const std::optional<uint8_t> back = unicode_to_cp437(cp);
        ASSERT_TRUE(back.has_value()) << "code " << code;
        EXPECT_EQ(*back, code);
    }
}

TEST(Cp437, PrintableAsciiIsItself) {
    for (int code = 0x20; code < 0x7F; ++code) EXPECT_EQ(cp437_to_unicode(uint8_t(code)), char32_t(code));
}

// The upper half is the code page that the C library also knows; its
// converter judges the table where it is installed.
TEST(Cp437, UpperHalfAgreesWithTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == iconv_t(-1)) GTEST_SKIP() << "no IBM437 converter installed";
    for (int code = 0x80; code < 0x100; ++code) {
        char in = char(code);
        unsigned char out[4] = {};
        char* in_at = &in;
        char* out_at = reinterpret_cast<char*>(out);
        size_t in_left = 1, out_left = sizeof out;
        ASSERT_NE(iconv(cd, &in_at, &in_left, &out_at, &out_left), size_t(-1)) << code;
        const char32_t expected = char32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
        EXPECT_EQ(cp437_to_unicode(uint8_t(code)), expected) << "code " << std::hex << code;
    }
    iconv_close(cd);
}

// The screen draws the control codes as pictures: each must be a printable
// character one cell wide, or the rows of the screen would shift.
TEST(Cp437, EveryGlyphIsPrintableAndOneCellWide) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    for (int code = 1; code < 256; ++code) {
        const auto wc = wchar_t(cp437_to_unicode(uint8_t(code)));
        EXPECT_TRUE(std::iswprint(wint_t(wc))) << "code " << code;
        EXPECT_EQ(wcwidth(wc), 1) << "code " << code;
    }
    std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, CodePointsThePcCannotShowHaveNoCode) {
    for (char32_t cp : {U'\u0001', U'\u001B', U'\u20AC', U'\u00C0', U'\U0001F600', U'\uFFFD'})
        EXPECT_FALSE(unicode_to_cp437(cp).has_value()) << std::hex << uint32_t(cp);
}

TEST(Cp437, GlyphOfCodeZeroIsABlank) {
    std::string text;
    append_cp437_glyph(text, 0);
    EXPECT_EQ(text, " ");
}

struct Utf8Case {
    char32_t code_point;
    std::string bytes;
};

TEST(Utf8, EncodesEachLengthAtItsLimits) {
    const std::vector<Utf8Case> cases = {
        {U'\u0000', std::string(1, '\0')},
        {U'\u007F', "\x7F"},
        {U'\u0080', "\xC2\x80"},
        {U'\u07FF', "\xDF\xBF"},
        {U'\u0800', "\xE0\xA0\x80"},
        {U'\uFFFF', "\xEF\xBF\xBF"},
        {U'\U00010000', "\xF0\x90\x80\x80"},
        {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
    };
    for (const Utf8Case& c : cases) {
        std::string out;
        append_utf8(out, c.code_point);
        EXPECT_EQ(out, c.bytes) << std::hex << uint32_t(c.code_point);
        const Utf8Step step = next_utf8(c.bytes);
        EXPECT_EQ(step.kind, Utf8Step::Kind::Character);
        EXPECT_EQ(step.length, c.bytes.size());
        EXPECT_EQ(step.code_point, c.code_point);
    }
}

struct Utf8ReadCase {
    const char* what;
    std::string bytes;
    Utf8Step::Kind kind;
    size_t length;  // for a character
};

TEST(Utf8, ReadsOnlyWellFormedCharacters) {
    using K = Utf8Step::Kind;
    const std::vector<Utf8ReadCase> cases = {
        {"two bytes, then more", "\xC3\xA9z", K::Character, 2},
        {"a lone continuation byte", "\x80", K::Raw, 1},
        {"a byte no sequence uses", "\xFF", K::Raw, 1},
        {"overlong two-byte form", "\xC0\x80", K::Raw, 1},
        {"overlong three-byte form", "\xE0\x80\x80", K::Raw, 1},
        {"overlong four-byte form", "\xF0\x80\x80\x80", K::Raw, 1},
        {"a surrogate", "\xED\xA0\x80", K::Raw, 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", K::Raw, 1},
        {"a lead byte and ASCII", "\xE2" "A", K::Raw, 1},
        {"broken in its third byte", "\xE2\x82" "A", K::Raw, 1},
        {"begun, not finished", "\xE2\x82", K::Incomplete, 0},
        {"only its lead byte", "\xF0", K::Incomplete, 0},
    };
    for (const Utf8ReadCase& c : cases) {
        const Utf8Step step = next_utf8(c.bytes);
        EXPECT_EQ(step.kind, c.kind) << c.what;
        if (c.kind != K::Incomplete) {
            EXPECT_EQ(step.length, c.length) << c.what;
        }
    }
}

}  // namespace
}  // namespace vorne
