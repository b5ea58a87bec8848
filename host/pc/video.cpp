#include "pc/video.hpp"

#include <algorithm>

#include "pc/ascii.hpp"
#include "pc/bios_area.hpp"
#include "pc/registers.hpp"

namespace vorne {

namespace {

using namespace ascii;

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kCursorHiddenBit = 0x20;  // in the start line, as the CRTC reads it

uint16_t blank_cell(uint8_t attribute) { return word_of(attribute, kBlank); }
}  // namespace

Video::Video(Memory& memory) : memory_(memory) {}

void Video::reset() { set_mode(0x03); }

uint16_t Video::cell_offset(uint8_t page, int row, int col) {
    // The BIOS addresses a page by its start and row * 80 + column; an
    // out-of-range cursor lands wherever that arithmetic puts it, inside the
    // video segment.
    return uint16_t((page & 7) * kPageBytes + (row * kColumns + col) * 2);
}

uint16_t Video::cell(uint8_t page, int row, int col) const {
    return memory_.read16(kVideoSegment, cell_offset(page, row, col));
}

void Video::put_cell(uint8_t page, int row, int col, uint16_t value) {
    memory_.write16(kVideoSegment, cell_offset(page, row, col), value);
}

uint8_t Video::active_page() const { return bda_read8(memory_, bda::kActivePage) & 7; }

Video::Cursor Video::cursor(uint8_t page) const {
    uint16_t at = uint16_t(bda::kCursorPositions + (page & 7) * 2);
    return Cursor{bda_read8(memory_, uint16_t(at + 1)), bda_read8(memory_, at)};
}

void Video::set_cursor(uint8_t page, Cursor cursor) {
    uint16_t at = uint16_t(bda::kCursorPositions + (page & 7) * 2);
    bda_write8(memory_, at, cursor.col);
    bda_write8(memory_, uint16_t(at + 1), cursor.row);
}

bool Video::cursor_visible() const {
    return (bda_read8(memory_, bda::kCursorStartLine) & kCursorHiddenBit) == 0;
}

ScreenView Video::view() const {
    Cursor at = cursor(0);
    return ScreenView{memory_, at.row, at.col, cursor_visible()};
}

void Video::set_mode(uint8_t mode) {
    // One mode exists, the 80 by 25 colour text mode; a request for any
    // other mode gets it too. Bit 7 asks to keep video memory as it is.
    bool keep_memory = (mode & 0x80) != 0;
    uint8_t number = (mode & 0x7F) == 0x02 ? 0x02 : 0x03;
    bda_write8(memory_, bda::kVideoMode, number);
    bda_write16(memory_, bda::kColumns, kColumns);
    bda_write16(memory_, bda::kPageSize, kPageBytes);
    bda_write16(memory_, bda::kCrtcPort, 0x3D4);
    bda_write8(memory_, bda::kModeSelect, 0x29);
    bda_write8(memory_, bda::kPalette, 0x30);
    bda_write8(memory_, bda::kRowsMinusOne, kRows - 1);
    bda_write16(memory_, bda::kCharHeight, 16);
    bda_write8(memory_, bda::kCursorEndLine, low(kDefaultCursorShape));
    bda_write8(memory_, bda::kCursorStartLine, high(kDefaultCursorShape));
    for (uint8_t page = 0; page < kPages; ++page) set_cursor(page, Cursor{});
    select_page(0);
    if (!keep_memory) {
        for (uint32_t offset = 0; offset < uint32_t(kPages) * kPageBytes; offset += 2)
            memory_.write16(kVideoSegment, uint16_t(offset), blank_cell(kNormalAttribute));
    }
}

void Video::select_page(uint8_t page) {
    bda_write8(memory_, bda::kActivePage, page);
    bda_write16(memory_, bda::kPageOffset, uint16_t(page * kPageBytes));
}

void Video::scroll(uint8_t page, int lines, uint8_t attribute, int top, int left, int bottom,
                   int right) {
    bottom = std::min(bottom, kRows - 1);
    right = std::min(right, kColumns - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    int count = lines < 0 ? -lines : lines;
    if (count == 0 || count > height) count = height;  // 0 lines: clear the window
    bool up = lines >= 0;
    for (int i = 0; i < height; ++i) {
        int row = up ? top + i : bottom - i;
        int source = up ? row + count : row - count;
        bool from_window = up ? source <= bottom : source >= top;
        for (int col = left; col <= right; ++col)
            put_cell(page, row, col, from_window ? cell(page, source, col) : blank_cell(attribute));
    }
}

void Video::write_repeated(uint8_t page, uint8_t ch, uint8_t attribute, uint16_t count,
                           bool with_attribute) {
    Cursor at = cursor(page);
    uint16_t offset = cell_offset(page, at.row, at.col);
    for (uint32_t i = 0; i < count; ++i, offset = uint16_t(offset + 2)) {
        if (with_attribute) {
            memory_.write16(kVideoSegment, offset, word_of(attribute, ch));
        } else {
            memory_.write8(kVideoSegment, offset, ch);
        }
    }
    if (count > 0) ++writes_;
}

void Video::teletype(uint8_t ch, uint8_t page) {
    page &= 7;
    Cursor at = cursor(page);
    int row = at.row;
    int col = at.col;
    switch (ch) {
    case kBell:
        if (frontend_) frontend_->bell();
        break;
    case kBackspace:
        if (col > 0) --col;
        break;
    case kLineFeed:
        ++row;
        break;
    case kCarriageReturn:
        col = 0;
        break;
    default:
        memory_.write8(kVideoSegment, cell_offset(page, row, col), ch);
        if (++col >= kColumns) {
            col = 0;
            ++row;
        }
        break;
    }
    if (row >= kRows) {
        // The new bottom line takes the attribute found where the cursor
        // lands, so a coloured screen stays coloured as it scrolls.
        uint8_t attribute = high(cell(page, kRows - 1, std::min(col, kColumns - 1)));
        scroll(page, 1, attribute, 0, 0, kRows - 1, kColumns - 1);
        row = kRows - 1;
    }
    set_cursor(page, Cursor{uint8_t(row), uint8_t(col)});
    ++writes_;
    if (frontend_) frontend_->console_output(ch);
}

void Video::int10(Registers& regs) {
    uint8_t page = high(regs.bx);
    switch (high(regs.ax)) {
    case 0x00:
        set_mode(low(regs.ax));
        break;
    case 0x01:
        bda_write8(memory_, bda::kCursorStartLine, high(regs.cx));
        bda_write8(memory_, bda::kCursorEndLine, low(regs.cx));
        break;
    case 0x02:
        set_cursor(page, Cursor{high(regs.dx), low(regs.dx)});
        break;
    case 0x03: {
        Cursor at = cursor(page);
        regs.dx = word_of(at.row, at.col);
        regs.cx = word_of(bda_read8(memory_, bda::kCursorStartLine),
                          bda_read8(memory_, bda::kCursorEndLine));
        break;
    }
    case 0x05:
        if (low(regs.ax) < kPages) select_page(low(regs.ax));
        break;
    case 0x06:
    case 0x07: {
        int lines = low(regs.ax);
        if (high(regs.ax) == 0x07) lines = -lines;
        if (lines == 0) lines = kRows;  // clear the window
        scroll(active_page(), lines, high(regs.bx), high(regs.cx), low(regs.cx), high(regs.dx),
               low(regs.dx));
        break;
    }
    case 0x08: {
        Cursor at = cursor(page);
        regs.ax = cell(page, at.row, at.col);
        break;
    }
    case 0x09:
        write_repeated(page, low(regs.ax), low(regs.bx), regs.cx, true);
        break;
    case 0x0A:
        write_repeated(page, low(regs.ax), 0, regs.cx, false);
        break;
    case 0x0E:
        teletype(low(regs.ax), page);
        break;
    case 0x0F:
        regs.ax = word_of(uint8_t(bda_read16(memory_, bda::kColumns)),
                          bda_read8(memory_, bda::kVideoMode));
        set_high(regs.bx, active_page());
        break;
    default:
        break;  // not provided: registers come back unchanged
    }
}

}  // namespace vorne
