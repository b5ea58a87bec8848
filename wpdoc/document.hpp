// A WordPerfect 5.x source document as vorne-wp builds it: the version, the
// fonts of its font table, its initial codes and other prefix packets, and
// the bytes of its text (characters and function codes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorne::wp {

// A record of the font table. Sizes are kept in tenths of a point, the unit
// in which the system's font pool hands them to programs.
struct Font {
    bool empty = false;  // an unused record (first word FFFFh)
    std::string name;
    unsigned size = 0;   // tenths of a point
    bool operator==(const Font&) const = default;
};

struct Packet {
    unsigned type = 0;
    std::string bytes;
    bool operator==(const Packet&) const = default;
};

struct Document {
    unsigned minor_version = 1;  // 0 for 5.0, 1 for 5.1
    unsigned font_table_type = 15;  // 2 or 15
    std::vector<Font> fonts;
    std::vector<std::string> initial_codes;  // initial-codes packets
    std::vector<Packet> packets;     // further packets, in index order
    std::string text;                // the document area
};

// The font table layout a version writes unless told otherwise.
constexpr unsigned default_font_table(unsigned minor_version) { return minor_version == 0 ? 2 : 15; }

// Length of a font change code (D1h 01h): 5.0 writes 36 bytes, 5.1 writes 39.
constexpr std::size_t font_change_length(unsigned minor_version) { return minor_version == 0 ? 36 : 39; }

// Offset of the font number inside a font change code.
constexpr std::size_t font_number_offset = 29;

// Offset of the size in fiftieths of a point inside a 5.1 font change.
constexpr std::size_t font_size_offset = 32;

// Size of one font table record.
constexpr std::size_t font_record_size = 86;

// The sixteen attributes by number; attribute 0 (extra large) marks comment
// text and has the notation's short forms instead of a name.
extern const char* const attribute_names[16];

// The file bytes of a document: header, index blocks, packets, text.
std::string write_document(const Document& document);

// File offsets of the header fields, for tests that damage them.
namespace header {
constexpr std::size_t signature = 0, document_offset = 4, product = 8, file_type = 9, major = 10,
                      minor = 11, encryption = 12, first_index = 16;
}

}  // namespace vorne::wp
