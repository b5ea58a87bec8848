#include "term/terminal_style.hpp"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace vorne {
namespace {

struct StyleCase {
    const char* what;
    uint8_t attribute;
    Palette palette;
    int foreground, background;
    bool bold, blink, reverse;
};

TEST(TerminalStyle, AttributesBecomeTerminalColours) {
    const StyleCase cases[] = {
        {"light grey on black", 0x07, Palette::Colours16, 7, 0, false, false, false},
        {"blue on black", 0x01, Palette::Colours16, 4, 0, false, false, false},
        {"brown is dark yellow", 0x06, Palette::Colours16, 3, 0, false, false, false},
        {"yellow on blue", 0x1E, Palette::Colours16, 11, 4, false, false, false},
        {"bright white on red", 0x4F, Palette::Colours16, 15, 1, false, false, false},
        {"black on cyan, blinking", 0xB0, Palette::Colours16, 0, 6, false, true, false},
        {"eight colours: bright is bold", 0x1E, Palette::Colours8, 3, 4, true, false, false},
        {"eight colours: grey stays plain", 0x07, Palette::Colours8, 7, 0, false, false, false},
        {"no colour: a coloured background is reversed", 0x70, Palette::Monochrome, 7, 0, false, false, true},
        {"no colour: bright is bold", 0x0F, Palette::Monochrome, 7, 0, true, false, false},
    };
    for (const StyleCase& c : cases) {
        const CellStyle s = cell_style(c.attribute, c.palette);
        EXPECT_EQ(s.foreground, c.foreground) << c.what;
        EXPECT_EQ(s.background, c.background) << c.what;
        EXPECT_EQ(s.bold, c.bold) << c.what;
        EXPECT_EQ(s.blink, c.blink) << c.what;
        EXPECT_EQ(s.reverse, c.reverse) << c.what;
    }
}

// Every attribute must look different from every other (bar what a palette
// cannot show), and the pairs must stay within those the palette sets up.
TEST(TerminalStyle, EachColourCombinationHasAPairOfItsOwn) {
    for (Palette palette : {Palette::Colours16, Palette::Colours8}) {
        std::set<std::tuple<int, int, bool, bool>> looks;
        std::set<std::pair<int, int>> combinations;
        std::set<int> pairs;
        for (int a = 0; a < 256; ++a) {
            const CellStyle s = cell_style(uint8_t(a), palette);
            looks.insert({s.foreground, s.background, s.bold, s.blink});
            const int pair = colour_pair(s, palette);
            EXPECT_GE(pair, 1);
            EXPECT_LE(pair, colour_pairs_used(palette));
            if (combinations.insert({s.foreground, s.background}).second) {
                EXPECT_TRUE(pairs.insert(pair).second);
            }
        }
        EXPECT_EQ(looks.size(), 256u);
        EXPECT_EQ(pairs.size(), combinations.size());
    }
}

}  // namespace
}  // namespace vorne
