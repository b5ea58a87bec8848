// Keys as the PC's BIOS delivers them (scan code << 8 | character), for the
// characters and keys the front ends receive. The scan codes are those of the
// US keyboard layout.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/frontend.hpp"

namespace vorne {

namespace bios_key {
inline constexpr uint16_t kEnter = 0x1C0D;
inline constexpr uint16_t kBackspace = 0x0E08;
inline constexpr uint16_t kTab = 0x0F09;
inline constexpr uint16_t kShiftTab = 0x0F00;
inline constexpr uint16_t kEscape = 0x011B;
inline constexpr uint16_t kHome = 0x4700;
inline constexpr uint16_t kUp = 0x4800;
inline constexpr uint16_t kPageUp = 0x4900;
inline constexpr uint16_t kLeft = 0x4B00;
inline constexpr uint16_t kRight = 0x4D00;
inline constexpr uint16_t kEnd = 0x4F00;
inline constexpr uint16_t kDown = 0x5000;
inline constexpr uint16_t kPageDown = 0x5100;
inline constexpr uint16_t kInsert = 0x5200;
inline constexpr uint16_t kDelete = 0x5300;
}  // namespace bios_key

// The key that types this character code: printable ASCII with its key's
// scan code, a control code 1-26 as Control and its letter, Backspace, Tab
// and Esc as those keys, 0 as Control+2 (ASCII 0, scan 03h), 127 as
// Control+Backspace. Codes 128-255 (typed characters of the PC's own
// character set) have scan code 0, as keypad entry gives them.
// Note that 10 is Control+J here: a front end that means Enter by a line
// feed says so itself.
Key key_for_character(uint8_t code);

// Alt with a letter (either case), a digit, '-' or '=': ASCII 0 and the
// BIOS's code for the combination. Other characters have none.
std::optional<Key> alt_key_for_character(uint8_t code);

// Function key n (1-10), plain or with one modifier.
enum class Modifier { None, Shift, Control, Alt };
Key function_key(int n, Modifier modifier);

}  // namespace vorne
