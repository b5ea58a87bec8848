// The browser's key events as the PC's BIOS delivers keys. A key event
// names the key twice: `key`, what it types or its name ("a", "F1",
// "ArrowUp"), and `code`, the place on the keyboard ("KeyA", "Pause"),
// which stays the same under Control and Alt.
#pragma once

#include <string_view>

#include "pc/frontend.hpp"

namespace vorne {

struct BrowserKeyEvent {
    std::string_view key;
    std::string_view code;
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// What a key event is to the PC: nothing (a modifier alone, a key the PC
// has not got), a key, or the break (Control+Break).
struct KeyAction {
    enum class Kind { None, Key, Break };
    Kind kind = Kind::None;
    Key key{};
};

KeyAction key_action(const BrowserKeyEvent& event);

// The action as one number for the page: the key's BIOS code, -1 for
// none, -2 for the break.
int page_code(const KeyAction& action);

}  // namespace vorne
