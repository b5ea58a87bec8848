#include "term/keys.hpp"

#include <array>

namespace vorne {
namespace {

// Scan codes of the keys that type printable ASCII 20h-7Eh on the US layout
// (shifted and unshifted characters share their key).
constexpr std::array<uint8_t, 95> kPrintableScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

constexpr uint8_t scan_of_printable(uint8_t code) { return kPrintableScan[code - 0x20]; }

constexpr Key make_key(uint8_t scan, uint8_t ascii) { return Key{uint16_t(scan << 8 | ascii)}; }

constexpr bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Key key_for_character(uint8_t code) {
    switch (code) {
        case 0x00: return make_key(0x03, 0x00);  // Control+2
        case 0x08: return Key{bios_key::kBackspace};
        case 0x09: return Key{bios_key::kTab};
        case 0x0D: return Key{bios_key::kEnter};
        case 0x1B: return Key{bios_key::kEscape};
        case 0x1C: return make_key(0x2B, code);  // Control+backslash
        case 0x1D: return make_key(0x1B, code);  // Control+]
        case 0x1E: return make_key(0x07, code);  // Control+6
        case 0x1F: return make_key(0x0C, code);  // Control+-
        case 0x7F: return make_key(0x0E, code);  // Control+Backspace
        default: break;
    }
    if (code < 0x20) return make_key(scan_of_printable(uint8_t('@' + code)), code);
    if (code < 0x7F) return make_key(scan_of_printable(code), code);
    return make_key(0x00, code);
}

std::optional<Key> alt_key_for_character(uint8_t code) {
    if (is_letter(code)) return make_key(scan_of_printable(code), 0);
    // The top row under Alt: 1-9 give 78h-80h, then 0, '-' and '='.
    if (code >= '1' && code <= '9') return make_key(uint8_t(0x78 + (code - '1')), 0);
    if (code == '0') return make_key(0x81, 0);
    if (code == '-') return make_key(0x82, 0);
    if (code == '=') return make_key(0x83, 0);
    return std::nullopt;
}

Key function_key(int n, Modifier modifier) {
    uint8_t first = 0x3B;
    switch (modifier) {
        case Modifier::None: first = 0x3B; break;
        case Modifier::Shift: first = 0x54; break;
        case Modifier::Control: first = 0x5E; break;
        case Modifier::Alt: first = 0x68; break;
    }
    return make_key(uint8_t(first + (n - 1)), 0);
}

}  // namespace vorne
