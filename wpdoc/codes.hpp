// The function codes of a document's text as the notation names them, and
// how many bytes each code takes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorne::wp {

// The one escape character of the notation.
constexpr char escape = '`';

// Single-byte codes with a name in the notation.
struct NamedByte {
    unsigned char byte;
    const char* name;
    bool ends_line;  // the loader ends the line here
};
const NamedByte* named_byte(std::string_view name);
const NamedByte* named_byte(unsigned char byte);

// Total length of a fixed-length code C0h..C7h.
std::size_t fixed_code_length(unsigned char code);

// The codes make writes for a tab, an attribute change and a font change.
std::string tab_code();
std::string attribute_code(bool on, unsigned number);
// A 5.1 font change also carries the font's size, in fiftieths of a point
// at offset 32, where other readers of the format take it (the system
// takes the size from the font table).
std::string font_change_code(unsigned minor_version, unsigned font_number, unsigned size_tenths = 0);
std::string fixed_code(unsigned char code);
std::string variable_code(unsigned char code, unsigned char subfunction, std::size_t data_bytes);

}  // namespace vorne::wp
