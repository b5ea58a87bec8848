#include "codes.hpp"

#include <algorithm>

#include "document.hpp"

namespace vorne::wp {
namespace {

constexpr NamedByte named_bytes[] = {
    {0x0B, "soft-page", true},       {0x0C, "hard-page", true},
    {0x0D, "soft-return", true},     {0x8C, "hard-return-soft-page", true},
    {0xA0, "hard-space", false},     {0xA9, "hyphen", false},
    {0xAA, "hyphen-eol", false},     {0xAB, "hyphen-eop", false},
    {0xAC, "soft-hyphen", false},    {0xAD, "soft-hyphen-eol", false},
    {0xAE, "soft-hyphen-eop", false},
};

}  // namespace

const NamedByte* named_byte(std::string_view name) {
    for (const NamedByte& n : named_bytes) {
        if (name == n.name) return &n;
    }
    return nullptr;
}

const NamedByte* named_byte(unsigned char byte) {
    for (const NamedByte& n : named_bytes) {
        if (byte == n.byte) return &n;
    }
    return nullptr;
}

std::size_t fixed_code_length(unsigned char code) {
    constexpr std::size_t lengths[8] = {4, 9, 11, 3, 3, 5, 6, 7};
    return code >= 0xC0 && code <= 0xC7 ? lengths[code - 0xC0] : 1;
}

std::string fixed_code(unsigned char code) {
    std::string bytes(fixed_code_length(code), '\0');
    bytes.front() = bytes.back() = char(code);
    return bytes;
}

std::string tab_code() { return fixed_code(0xC1); }

std::string attribute_code(bool on, unsigned number) {
    const char code = on ? char(0xC3) : char(0xC4);
    return std::string{code, char(number), code};
}

// A variable-length code: the code and its subfunction, the length of what
// follows the length field, the data, then the length, subfunction and code
// again.
std::string variable_code(unsigned char code, unsigned char subfunction, std::size_t data_bytes) {
    const std::size_t length = data_bytes + 4;
    std::string bytes(4 + length, '\0');
    bytes[0] = char(code);
    bytes[1] = char(subfunction);
    bytes[2] = char(length & 0xFF);
    bytes[3] = char(length >> 8);
    const std::size_t end = bytes.size();
    bytes[end - 4] = bytes[2];
    bytes[end - 3] = bytes[3];
    bytes[end - 2] = char(subfunction);
    bytes[end - 1] = char(code);
    return bytes;
}

std::string font_change_code(unsigned minor_version, unsigned font_number, unsigned size_tenths) {
    std::string bytes = variable_code(0xD1, 0x01, font_change_length(minor_version) - 8);
    bytes[font_number_offset] = char(font_number);
    if (minor_version > 0) {
        const unsigned fiftieths = std::min(size_tenths * 5, 0xFFFFu);
        bytes[font_size_offset] = char(fiftieths & 0xFF);
        bytes[font_size_offset + 1] = char(fiftieths >> 8);
    }
    return bytes;
}

}  // namespace vorne::wp
