// The BIOS video services: the teletype, the cursor, reading and writing
// cells, scrolling windows, pages, and the screen as DOS leaves it.
#include <gtest/gtest.h>

#include "fake_frontend.hpp"
#include "pc/bios.hpp"
#include "pc/bios_area.hpp"
#include "pc/registers.hpp"
#include "pc/video.hpp"

namespace vorne::test {
namespace {

struct VideoRig {
    FakeFrontend frontend;
    Memory memory;
    Video video{memory};

    VideoRig() {
        install_bios(memory);
        video.attach(&frontend);
        video.reset();
    }
    Registers call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Registers regs;
        regs.ax = ax;
        regs.bx = bx;
        regs.cx = cx;
        regs.dx = dx;
        video.int10(regs);
        return regs;
    }
    char ch(int row, int col, uint8_t page = 0) const { return char(low(video.cell(page, row, col))); }
    uint8_t attr(int row, int col, uint8_t page = 0) const { return high(video.cell(page, row, col)); }
    // Marks the first cell of every row with a letter, to see rows move.
    void mark_rows() {
        for (int row = 0; row < Video::kRows; ++row)
            memory.write8(kVideoSegment, uint16_t(row * 160), uint8_t('a' + row));
    }
    void type(const std::string& text, uint8_t page = 0) {
        for (char c : text) video.teletype(uint8_t(c), page);
    }
};

TEST(Video, StartsBlankWithTheCursorTopLeft) {
    VideoRig rig;
    for (uint8_t page = 0; page < Video::kPages; ++page) {
        for (int row = 0; row < Video::kRows; ++row)
            for (int col = 0; col < Video::kColumns; ++col)
                ASSERT_EQ(rig.video.cell(page, row, col), 0x0720) << int(page) << ' ' << row << ' ' << col;
        EXPECT_EQ(rig.video.cursor(page).row, 0);
        EXPECT_EQ(rig.video.cursor(page).col, 0);
    }
    EXPECT_EQ(bda_read8(rig.memory, bda::kVideoMode), 3);
    EXPECT_EQ(bda_read16(rig.memory, bda::kColumns), 80);
    EXPECT_EQ(bda_read16(rig.memory, bda::kPageSize), 0x1000);
    EXPECT_EQ(bda_read8(rig.memory, bda::kRowsMinusOne), 24);
    EXPECT_EQ(bda_read16(rig.memory, bda::kCrtcPort), 0x3D4);
    EXPECT_EQ(bda_read8(rig.memory, bda::kActivePage), 0);
    ScreenView view = rig.video.view();
    EXPECT_EQ(view.cursor_row, 0);
    EXPECT_EQ(view.cursor_col, 0);
    EXPECT_TRUE(view.cursor_visible);
}

TEST(Video, Teletype) {
    struct Case {
        const char* what;
        Video::Cursor start;
        std::string text;
        Video::Cursor end;
        char first_row_marker;  // 'a' unless the screen scrolled
        int bells;
    };
    const Case cases[] = {
        {"characters advance", {3, 10}, "AB", {3, 12}, 'a', 0},
        {"column 79 wraps", {3, 79}, "A", {4, 0}, 'a', 0},
        {"column 79 of the last line scrolls", {24, 79}, "Z", {24, 0}, 'b', 0},
        {"line feed keeps the column", {5, 7}, "\n", {6, 7}, 'a', 0},
        {"line feed on the last line scrolls", {24, 7}, "\n", {24, 7}, 'b', 0},
        {"carriage return", {5, 7}, "\r", {5, 0}, 'a', 0},
        {"backspace moves left", {5, 7}, "\b", {5, 6}, 'a', 0},
        {"backspace stops at column 0", {5, 0}, "\b\b", {5, 0}, 'a', 0},
        {"bell rings and stays", {5, 7}, "\a", {5, 7}, 'a', 1},
        {"other control codes are drawn", {5, 7}, std::string("\x01\x1B\x00\x09\x0C", 5), {5, 12}, 'a', 0},
        {"CR LF on the last line", {24, 40}, "\r\n", {24, 0}, 'b', 0},
        {"two scrolls", {23, 0}, "\n\n\n", {24, 0}, 'c', 0},
    };
    for (const Case& c : cases) {
        VideoRig rig;
        rig.mark_rows();
        rig.video.set_cursor(0, c.start);
        rig.type(c.text);
        Video::Cursor at = rig.video.cursor(0);
        EXPECT_EQ(at.row, c.end.row) << c.what;
        EXPECT_EQ(at.col, c.end.col) << c.what;
        EXPECT_EQ(rig.ch(0, 0), c.first_row_marker) << c.what;
        EXPECT_EQ(rig.frontend.bells, c.bells) << c.what;
        EXPECT_EQ(rig.frontend.output, c.text) << c.what;
    }
}

TEST(Video, TeletypeDrawsAndScrollsCells) {
    VideoRig rig;
    rig.video.set_cursor(0, {24, 78});
    rig.type("XYZ");
    // X and Y were drawn on the last line, which then moved up; Z follows
    // on the new last line.
    EXPECT_EQ(rig.ch(23, 78), 'X');
    EXPECT_EQ(rig.ch(23, 79), 'Y');
    EXPECT_EQ(rig.ch(24, 0), 'Z');
    EXPECT_EQ(rig.ch(24, 1), ' ');
    rig.video.set_cursor(0, {10, 5});
    rig.type("\b");
    rig.type(std::string("\a"));
    EXPECT_EQ(rig.ch(10, 4), ' ');  // backspace erases nothing
}

TEST(Video, TeletypeKeepsAttributesAndScrollsInTheCursorsColour) {
    VideoRig rig;
    rig.call(0x0900 | 'q', 0x001E, 1, 0);  // a yellow-on-blue cell at the top left
    rig.type("A");
    EXPECT_EQ(rig.video.cell(0, 0, 0), 0x1E41);
    rig.video.set_cursor(0, {24, 0});
    rig.call(0x0900 | ' ', 0x004F, 80, 0);
    rig.type("\n");
    EXPECT_EQ(rig.attr(24, 0), 0x4F);
    EXPECT_EQ(rig.attr(24, 79), 0x4F);
    EXPECT_EQ(rig.attr(23, 0), 0x4F);  // the coloured line moved up
}

TEST(Video, ConsoleListenerSeesVideoMemoryUpdated) {
    VideoRig rig;
    std::string seen;
    rig.frontend.on_output = [&](uint8_t) {
        Video::Cursor at = rig.video.cursor(0);
        seen.push_back(rig.ch(at.row, at.col - 1));
    };
    rig.type("hey");
    EXPECT_EQ(seen, "hey");
}

TEST(Video, CursorPerPage) {
    VideoRig rig;
    struct Case {
        uint8_t page, row, col;
    };
    const Case cases[] = {{0, 24, 79}, {1, 12, 40}, {2, 0, 0}, {7, 3, 4}};
    rig.call(0x0200, 0x0200, 0, word_of(9, 9));  // page 2 moved away first, then back
    for (const Case& c : cases) rig.call(0x0200, uint16_t(c.page << 8), 0, word_of(c.row, c.col));
    for (const Case& c : cases) {
        Registers r = rig.call(0x0300, uint16_t(c.page << 8));
        EXPECT_EQ(r.dx, word_of(c.row, c.col)) << int(c.page);
        EXPECT_EQ(r.cx, Video::kDefaultCursorShape) << int(c.page);
        EXPECT_EQ(bda_read8(rig.memory, uint16_t(bda::kCursorPositions + 2 * c.page)), c.col);
        EXPECT_EQ(bda_read8(rig.memory, uint16_t(bda::kCursorPositions + 2 * c.page + 1)), c.row);
    }
    ScreenView view = rig.video.view();
    EXPECT_EQ(view.cursor_row, 24);
    EXPECT_EQ(view.cursor_col, 79);
}

TEST(Video, CursorShapeHidesAndShows) {
    VideoRig rig;
    rig.call(0x0100, 0, 0x2000);
    EXPECT_FALSE(rig.video.view().cursor_visible);
    EXPECT_EQ(rig.call(0x0300).cx, 0x2000);
    rig.call(0x0100, 0, 0x0007);
    EXPECT_TRUE(rig.video.view().cursor_visible);
    EXPECT_EQ(bda_read8(rig.memory, bda::kCursorStartLine), 0x00);
    EXPECT_EQ(bda_read8(rig.memory, bda::kCursorEndLine), 0x07);
}

TEST(Video, ReadAndWriteCellsAtTheCursor) {
    VideoRig rig;
    rig.call(0x0200, 0, 0, word_of(2, 78));
    rig.call(0x0900 | 'x', 0x0071, 5);  // wraps on into the next row, cursor stays
    EXPECT_EQ(rig.video.cell(0, 2, 78), 0x7178);
    EXPECT_EQ(rig.video.cell(0, 2, 79), 0x7178);
    EXPECT_EQ(rig.video.cell(0, 3, 2), 0x7178);
    EXPECT_EQ(rig.video.cell(0, 3, 3), 0x0720);
    EXPECT_EQ(rig.call(0x0300).dx, word_of(2, 78));
    EXPECT_EQ(rig.call(0x0800).ax, 0x7178);
    rig.call(0x0A00 | 'y', 0, 2);  // the character only: the attribute stays
    EXPECT_EQ(rig.video.cell(0, 2, 78), 0x7179);
    EXPECT_EQ(rig.video.cell(0, 2, 79), 0x7179);
    EXPECT_EQ(rig.video.cell(0, 3, 0), 0x7178);
    rig.call(0x0200, 0, 0, 0);
    rig.call(0x0900 | ' ', 0x0017, 2000);  // the whole screen, as CLS does it
    EXPECT_EQ(rig.video.cell(0, 24, 79), 0x1720);
    EXPECT_EQ(rig.video.cell(1, 0, 0), 0x0720);  // page 1 untouched
    EXPECT_TRUE(rig.frontend.output.empty());    // not teletype output
}

TEST(Video, ScrollWindows) {
    VideoRig rig;
    rig.mark_rows();
    for (int row = 0; row < 25; ++row) rig.memory.write8(kVideoSegment, uint16_t(row * 160 + 2 * 10), uint8_t('A' + row));
    // Up by 2 inside rows 5-10, columns 10-20, new lines in 1Fh.
    rig.call(0x0602, 0x1F00, word_of(5, 10), word_of(10, 20));
    EXPECT_EQ(rig.ch(5, 10), 'H');
    EXPECT_EQ(rig.ch(8, 10), 'K');
    EXPECT_EQ(rig.video.cell(0, 9, 10), 0x1F20);
    EXPECT_EQ(rig.video.cell(0, 10, 20), 0x1F20);
    EXPECT_EQ(rig.video.cell(0, 10, 21), 0x0720);
    EXPECT_EQ(rig.ch(11, 10), 'L');   // below the window
    EXPECT_EQ(rig.ch(5, 0), 'f');     // left of it
    // Down by 1 inside rows 0-3, whole width.
    rig.call(0x0701, 0x0700, word_of(0, 0), word_of(3, 79));
    EXPECT_EQ(rig.ch(1, 0), 'a');
    EXPECT_EQ(rig.ch(3, 0), 'c');
    EXPECT_EQ(rig.ch(0, 0), ' ');
    EXPECT_EQ(rig.ch(4, 0), 'e');
    // Zero lines clear the window; a window past the screen is cut to it.
    rig.call(0x0600, 0x4E00, word_of(20, 70), word_of(200, 200));
    EXPECT_EQ(rig.video.cell(0, 24, 79), 0x4E20);
    EXPECT_EQ(rig.video.cell(0, 20, 70), 0x4E20);
    EXPECT_EQ(rig.ch(20, 0), 'u');
}

TEST(Video, PagesAndModes) {
    VideoRig rig;
    EXPECT_EQ(rig.call(0x0F00).ax, 0x5003);
    rig.call(0x0501);
    EXPECT_EQ(rig.video.active_page(), 1);
    EXPECT_EQ(high(rig.call(0x0F00).bx), 1);
    EXPECT_EQ(bda_read16(rig.memory, bda::kPageOffset), 0x1000);
    rig.call(0x0E00 | 'P', 0x0100);
    EXPECT_EQ(rig.ch(0, 0, 1), 'P');
    EXPECT_EQ(rig.ch(0, 0, 0), ' ');
    rig.call(0x0508);  // no page 8: nothing changes
    EXPECT_EQ(rig.video.active_page(), 1);

    rig.call(0x0200, 0, 0, word_of(5, 5));
    rig.call(0x0900 | 'k', 0x0007, 1);
    rig.call(0x0083);  // mode 3, memory kept
    EXPECT_EQ(rig.ch(5, 5), 'k');
    EXPECT_EQ(rig.video.active_page(), 0);
    EXPECT_EQ(rig.video.cursor(0).row, 0);
    rig.call(0x0003);  // mode 3: cleared
    EXPECT_EQ(rig.video.cell(0, 5, 5), 0x0720);
    EXPECT_EQ(rig.ch(0, 0, 1), ' ');
}

}  // namespace
}  // namespace vorne::test
