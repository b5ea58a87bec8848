// The BIOS video services (INT 10h) on the 80 by 25 colour text mode: eight
// pages of character and attribute cells in the video segment (geometry in
// pc/text_screen.hpp), the cursor of each page and the active page kept in
// the BIOS data area where programs look.
#pragma once

#include <cstdint>

#include "cpu/cpu.hpp"
#include "pc/frontend.hpp"
#include "pc/text_screen.hpp"

namespace vorne {

class Video {
public:
    static constexpr int kColumns = kScreenColumns;
    static constexpr int kRows = kScreenRows;
    static constexpr int kPages = kScreenPages;
    static constexpr uint16_t kPageBytes = kScreenPageBytes;
    static constexpr uint8_t kNormalAttribute = 0x07;
    static constexpr uint16_t kDefaultCursorShape = 0x0607;  // start line 6, end line 7

    struct Cursor {
        uint8_t row = 0;
        uint8_t col = 0;
    };

    explicit Video(Memory& memory);

    // The front end that shows this run (nullptr between runs: the bell and
    // the console characters then go nowhere).
    void attach(Frontend* frontend) { frontend_ = frontend; }

    // The screen as DOS leaves it: mode 3, every page blank in attribute
    // 07h, every cursor at the top left, page 0 active.
    void reset();

    void int10(Registers& regs);

    // Teletype output (INT 10h 0Eh) on a page: wraps after column 79,
    // scrolls at the bottom line, and takes 7, 8, 10 and 13 as the bell,
    // backspace, line feed and carriage return. Every character then goes
    // to the front end's console listener.
    void teletype(uint8_t ch, uint8_t page);

    uint8_t active_page() const;
    Cursor cursor(uint8_t page) const;
    void set_cursor(uint8_t page, Cursor cursor);
    bool cursor_visible() const;

    // Character (low byte) and attribute (high byte) of one cell.
    uint16_t cell(uint8_t page, int row, int col) const;

    // Page 0 and its cursor, as the front ends show it.
    ScreenView view() const;

    // How many times the program has written characters (teletype, or
    // cells with 09h/0Ah), so that the machine can tell a program that
    // still shows something from one that only waits.
    uint64_t writes() const { return writes_; }

private:
    void set_mode(uint8_t mode);
    void select_page(uint8_t page);
    void scroll(uint8_t page, int lines, uint8_t attribute, int top, int left, int bottom, int right);
    void write_repeated(uint8_t page, uint8_t ch, uint8_t attribute, uint16_t count, bool with_attribute);
    void put_cell(uint8_t page, int row, int col, uint16_t value);
    static uint16_t cell_offset(uint8_t page, int row, int col);

    Memory& memory_;
    Frontend* frontend_ = nullptr;
    uint64_t writes_ = 0;
};

}  // namespace vorne
