#include "web/browser_keys.hpp"

#include <array>
#include <optional>

#include "pc/cp437.hpp"
#include "term/keys.hpp"

namespace vorne {
namespace {

// The cursor block and the editing keys: plain, and with Control where
// the BIOS gives that combination a code of its own.
struct NamedKey {
    std::string_view name;
    uint16_t plain;
    uint16_t with_control;
};

constexpr std::array<NamedKey, 13> kNamedKeys = {{
    {"Enter", bios_key::kEnter, 0x1C0A},
    {"Backspace", bios_key::kBackspace, 0x0E7F},
    {"Escape", bios_key::kEscape, bios_key::kEscape},
    {"Home", bios_key::kHome, 0x7700},
    {"End", bios_key::kEnd, 0x7500},
    {"PageUp", bios_key::kPageUp, 0x8400},
    {"PageDown", bios_key::kPageDown, 0x7600},
    {"ArrowUp", bios_key::kUp, bios_key::kUp},
    {"ArrowDown", bios_key::kDown, bios_key::kDown},
    {"ArrowLeft", bios_key::kLeft, 0x7300},
    {"ArrowRight", bios_key::kRight, 0x7400},
    {"Insert", bios_key::kInsert, bios_key::kInsert},
    {"Delete", bios_key::kDelete, bios_key::kDelete},
}};

KeyAction key(uint16_t code) { return {KeyAction::Kind::Key, Key{code}}; }

// "F1" to "F10": the number, else 0. F11 and F12 have no BIOS code of
// the PC's keyboard.
int function_number(std::string_view name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return 0;
    int n = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 10 ? n : 0;
}

// The character a key's place types unshifted on the US layout, for the
// combinations (Control, Alt) that the BIOS codes by key: "KeyQ" is 'q'.
std::optional<char> character_of_place(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return char(code[3] - 'A' + 'a');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') return code[5];
    constexpr std::array<std::pair<std::string_view, char>, 9> kPunctuation = {{
        {"Minus", '-'}, {"Equal", '='}, {"BracketLeft", '['}, {"BracketRight", ']'}, {"Backslash", '\\'},
        {"Semicolon", ';'}, {"Quote", '\''}, {"Comma", ','}, {"Period", '.'},
    }};
    for (const auto& [name, c] : kPunctuation)
        if (code == name) return c;
    return std::nullopt;
}

// The one character a printable key types, if it is one the PC has.
std::optional<uint8_t> typed_character(std::string_view key) {
    if (key.empty()) return std::nullopt;
    const Utf8Step step = next_utf8(key);
    if (step.kind != Utf8Step::Kind::Character || step.length != key.size()) return std::nullopt;
    if (step.code_point >= 0x20 && step.code_point < 0x7F) return uint8_t(step.code_point);
    if (step.code_point < 0x80) return std::nullopt;
    return unicode_to_cp437(step.code_point);
}

}  // namespace

KeyAction key_action(const BrowserKeyEvent& event) {
    // Control+Break: the browser names it "Cancel"; some keyboards send
    // Pause with Control still down.
    if (event.key == "Cancel" || (event.control && event.code == "Pause")) return {KeyAction::Kind::Break, {}};

    if (const int n = function_number(event.key)) {
        const Modifier modifier = event.alt       ? Modifier::Alt
                                  : event.control ? Modifier::Control
                                  : event.shift   ? Modifier::Shift
                                                  : Modifier::None;
        return key(function_key(n, modifier).code);
    }
    if (event.key == "Tab") return key(event.shift ? bios_key::kShiftTab : bios_key::kTab);
    for (const NamedKey& named : kNamedKeys)
        if (event.key == named.name) return key(event.control ? named.with_control : named.plain);

    if (event.alt && !event.control) {
        const std::optional<char> c = character_of_place(event.code);
        if (!c) return {};
        const std::optional<Key> alt = alt_key_for_character(uint8_t(*c));
        return alt ? key(alt->code) : KeyAction{};
    }
    if (event.control && !event.alt) {
        // Control with a letter or one of [\] types the control code, with
        // the key's own scan code; Control with @ ^ _ (shifted keys) too.
        const std::optional<char> c = character_of_place(event.code);
        if (c && ((*c >= 'a' && *c <= 'z') || (*c >= '[' && *c <= ']'))) {
            const char upper = *c >= 'a' ? char(*c - 'a' + 'A') : *c;
            return key(uint16_t((key_for_character(uint8_t(*c)).code & 0xFF00) | (upper - '@')));
        }
        const std::optional<uint8_t> typed = typed_character(event.key);
        if (typed && (*typed == '@' || *typed == '^' || *typed == '_'))
            return key(key_for_character(uint8_t(*typed - '@')).code);
        return {};
    }
    // Control and Alt together is AltGr on many layouts: the character it types.
    if (const std::optional<uint8_t> typed = typed_character(event.key)) return key(key_for_character(*typed).code);
    return {};
}

int page_code(const KeyAction& action) {
    switch (action.kind) {
        case KeyAction::Kind::Key: return action.key.code;
        case KeyAction::Kind::Break: return -2;
        case KeyAction::Kind::None: break;
    }
    return -1;
}

}  // namespace vorne
