// The browser's key events as BIOS keys: what the editor's table and the
// interpreter need, from the key and place names that browsers send.
#include "web/browser_keys.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorne {
namespace {

// Rows are filled by position. In `expected` the high byte is the scan code and the low byte the
// character, so 0x1E61 is scan code 1Eh with 'a' (61h).
struct Case {
    const char* key;
    const char* code;
    // The same order in which `action_code` hands them on; two of them swapped in a row would
    // still compile and test another key.
    bool shift, control, alt;
    int expected;  // the BIOS code; -1 none, -2 the break
};

// Names the failing row, since each test checks its whole table in one loop: {"A", "KeyA", true,
// true, false} reads "Control+Shift+A (KeyA)".
std::string describe(const Case& c) {
    return std::string(c.control ? "Control+" : "") + (c.alt ? "Alt+" : "") + (c.shift ? "Shift+" : "") + c.key +
           " (" + c.code + ")";
}

// Folds the three outcomes into one number to compare: the negative codes for none and break
// cannot collide with a 16-bit key code.
int action_code(const Case& c) { return page_code(key_action({c.key, c.code, c.shift, c.control, c.alt})); }

// The scan code follows the typed character, not the place in `code`: '@' typed at KeyQ gets 03h,
// the scan code of the 2 key, and the umlaut typed at Quote gets 0 with its code page 437
// character, 84h.
TEST(BrowserKeys, TypedCharactersCarryTheirKeysScanCode) {
    const Case cases[] = {
        {"a", "KeyA", false, false, false, 0x1E61},
        {"A", "KeyA", true, false, false, 0x1E41},
        {"1", "Digit1", false, false, false, 0x0231},
        {"!", "Digit1", true, false, false, 0x0221},
        {" ", "Space", false, false, false, 0x3920},
        {":", "Semicolon", true, false, false, 0x273A},
        {"\"", "Quote", true, false, false, 0x2822},
        {"~", "Backquote", true, false, false, 0x297E},
        // A character of the PC's own set, typed on another layout.
        {"\xc3\xa4", "Quote", false, false, false, 0x0084},  // a umlaut
        // AltGr (Control and Alt together) types a character on many layouts.
        {"@", "KeyQ", false, true, true, 0x0340},
    };
    for (const Case& c : cases) EXPECT_EQ(action_code(c), c.expected) << describe(c);
}

// Cursor keys have a low byte of 0, while plain Enter, Backspace, Tab and Escape keep their ASCII
// codes. Shift+Tab differs from Tab only in that low byte, whereas Control gives a cursor key
// another scan code: Left goes from 4Bh to 73h.
TEST(BrowserKeys, EditingAndCursorKeysAreExtendedKeys) {
    const Case cases[] = {
        {"Enter", "Enter", false, false, false, 0x1C0D},
        {"Enter", "NumpadEnter", false, false, false, 0x1C0D},
        {"Backspace", "Backspace", false, false, false, 0x0E08},
        {"Tab", "Tab", false, false, false, 0x0F09},
        {"Tab", "Tab", true, false, false, 0x0F00},
        {"Escape", "Escape", false, false, false, 0x011B},
        {"ArrowUp", "ArrowUp", false, false, false, 0x4800},
        {"ArrowDown", "ArrowDown", false, false, false, 0x5000},
        {"ArrowLeft", "ArrowLeft", false, false, false, 0x4B00},
        {"ArrowRight", "ArrowRight", false, false, false, 0x4D00},
        {"Home", "Home", false, false, false, 0x4700},
        {"End", "End", false, false, false, 0x4F00},
        {"PageUp", "PageUp", false, false, false, 0x4900},
        {"PageDown", "PageDown", false, false, false, 0x5100},
        {"Insert", "Insert", false, false, false, 0x5200},
        {"Delete", "Delete", false, false, false, 0x5300},
        {"ArrowLeft", "ArrowLeft", false, true, false, 0x7300},
        {"ArrowRight", "ArrowRight", false, true, false, 0x7400},
        {"Home", "Home", false, true, false, 0x7700},
        {"End", "End", false, true, false, 0x7500},
        {"PageUp", "PageUp", false, true, false, 0x8400},
        {"PageDown", "PageDown", false, true, false, 0x7600},
    };
    for (const Case& c : cases) EXPECT_EQ(action_code(c), c.expected) << describe(c);
}

// Scan codes run on from F1 within each modifier: F10 is 3Bh + 9 = 44h, Shift+F3 is 54h + 2 = 56h,
// Control+F5 is 5Eh + 4 = 62h and Alt+F9 is 68h + 8 = 70h.
TEST(BrowserKeys, FunctionKeysOneToTenWithTheirModifiers) {
    const Case cases[] = {
        {"F1", "F1", false, false, false, 0x3B00},  {"F10", "F10", false, false, false, 0x4400},
        {"F3", "F3", true, false, false, 0x5600},   {"F5", "F5", false, true, false, 0x6200},
        {"F9", "F9", false, false, true, 0x7000},   {"F11", "F11", false, false, false, -1},
        {"F12", "F12", false, false, false, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(action_code(c), c.expected) << describe(c);
}

// Control keeps the low five bits of the character: '[' is 5Bh and gives 1Bh, '@' is 40h and gives
// 0. Alt leaves a low byte of 0, and the place must decide there because the typed text may be
// another character.
TEST(BrowserKeys, ControlAndAltGoByTheKeysPlace) {
    const Case cases[] = {
        {"a", "KeyA", false, true, false, 0x1E01},   // Control+A: the editor's shadow key
        {"A", "KeyA", true, true, false, 0x1E01},
        {"c", "KeyC", false, true, false, 0x2E03},   // Control+C is a key, as on the PC
        {"[", "BracketLeft", false, true, false, 0x1A1B},
        {"@", "Digit2", true, true, false, 0x0300},
        {"a", "KeyA", false, false, true, 0x1E00},   // Alt+A: the editor's mark
        {"\xc3\xa5", "KeyA", false, false, true, 0x1E00},  // what a Mac types under Option
        {"1", "Digit1", false, false, true, 0x7800},
        {"=", "Equal", false, false, true, 0x8300},
        {"/", "Slash", false, false, true, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(action_code(c), c.expected) << describe(c);
}

// Pause is a break only with Control held. The press of Control itself arrives with its own flag
// set and must still give nothing.
TEST(BrowserKeys, ControlBreakIsTheBreakAndLoneModifiersAreNothing) {
    const Case cases[] = {
        {"Cancel", "Pause", false, true, false, -2},
        {"Pause", "Pause", false, true, false, -2},
        {"Pause", "Pause", false, false, false, -1},
        {"Shift", "ShiftLeft", true, false, false, -1},
        {"Control", "ControlLeft", false, true, false, -1},
        {"Dead", "BracketRight", false, false, false, -1},
        {"Unidentified", "", false, false, false, -1},
        {"\xe2\x82\xac", "KeyE", false, false, false, -1},  // the euro sign: the PC has none
    };
    for (const Case& c : cases) EXPECT_EQ(action_code(c), c.expected) << describe(c);
}

}  // namespace
}  // namespace vorne
