#include "term/screen_text.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vorne {
namespace {

// A screen as DOS leaves it, every attribute a byte that would show were it
// taken for a character.
class ScreenText : public ::testing::Test {
protected:
    ScreenText() {
        for (int row = 0; row < kScreenRows; ++row)
            for (int col = 0; col < kScreenColumns; ++col) put(row, col, ' ', 'X');
    }

    void put(int row, int col, uint8_t character, uint8_t attribute = 0x07) {
        const uint32_t at = kScreenBase + uint32_t(row * kScreenColumns + col) * 2;
        memory_.write8(at, character);
        memory_.write8(at + 1, attribute);
    }
    void put_text(int row, int col, const std::string& text) {
        for (char c : text) put(row, col++, uint8_t(c));
    }

    std::vector<std::string> lines() const {
        const std::string text = screen_text(memory_);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    Memory memory_;
};

TEST_F(ScreenText, ABlankScreenIsTwentyFiveEmptyLines) {
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 25u);
    for (const std::string& line : got) EXPECT_EQ(line, "");
}

TEST_F(ScreenText, LinesKeepTheirPlaceAndLoseTrailingBlanks) {
    put_text(0, 0, "ok");
    put_text(12, 40, "middle  ");
    put_text(24, 70, "bottom");
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 25u);
    EXPECT_EQ(got[0], "ok");
    EXPECT_EQ(got[12], std::string(40, ' ') + "middle");
    EXPECT_EQ(got[24], std::string(70, ' ') + "bottom");
    EXPECT_EQ(got[1], "");
}

TEST_F(ScreenText, AFullLineIsWhole) {
    std::string full;
    for (int i = 0; i < kScreenColumns; ++i) full += char('0' + i % 10);
    put_text(3, 0, full);
    EXPECT_EQ(lines()[3], full);
}

TEST_F(ScreenText, CharactersAreTheirGlyphsAndEmptyCellsBlanks) {
    put(5, 0, 0xC9);
    put(5, 1, 0xCD);
    put(5, 2, 0x00);  // an empty cell between characters
    put(5, 3, 0x01);
    put(5, 4, 0x0D);  // a control code on the screen is a picture, not a line end
    put(5, 5, 0x00);  // empty cells at the end go with the blanks
    put(5, 6, 0x00);
    EXPECT_EQ(lines()[5], "\u2554\u2550 \u263A\u266A");
}

TEST_F(ScreenText, OnlyPageZeroIsRead) {
    memory_.write8(kScreenBase + kScreenPageBytes, 'P');  // page 1
    memory_.write8(kScreenBase + kScreenBytes, 'Q');  // just past page 0's cells
    const std::vector<std::string> got = lines();
    for (const std::string& line : got) EXPECT_EQ(line, "");
}

}  // namespace
}  // namespace vorne
