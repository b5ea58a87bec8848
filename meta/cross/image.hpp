#pragma once
// The image being built: the 64 KB dictionary segment from 0100h, its
// headers and its two vocabularies, and the saved executable it becomes.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "asm/code_space.hpp"

namespace vorne::meta {

enum class Vocabulary { Forth, Compiler };

const char* vocabulary_name(Vocabulary vocabulary);

namespace image_layout {
inline constexpr std::uint16_t ORIGIN = 0x0100;          // where the image begins
inline constexpr std::uint16_t HERE_CELL = 0x014E;       // H
inline constexpr std::uint16_t COMPILER_HEAD = 0x0154;   // COMPILER thread head
inline constexpr std::uint16_t FORTH_HEAD = 0x0156;      // FORTH thread head
inline constexpr std::size_t EXECUTABLE_SIZE = 32 + 0xFF00;
inline constexpr unsigned MAX_NAME = 31;
inline constexpr std::uint8_t SMUDGE = 0x20;
inline constexpr std::uint8_t INDIRECT = 0xD6;  // an indirect header's code field
}  // namespace image_layout

class Image : public SegmentCodeSpace {
public:
    Image() : SegmentCodeSpace(image_layout::ORIGIN) {}

    std::uint16_t cell(std::uint16_t address) const;
    void store_cell(std::uint16_t address, std::uint16_t value);

    // The link field of the newest header of a vocabulary, as the thread
    // head will hold it; kept here until the build ends.
    std::uint16_t thread_head(Vocabulary vocabulary) const;
    void set_thread_head(Vocabulary vocabulary, std::uint16_t link);

    // Lays view 0, the link, the count and the name, links the header into
    // the vocabulary, and returns the address of the count byte. The code
    // field follows at HERE.
    std::uint16_t lay_header(Vocabulary vocabulary, std::string_view name);
    // The search of the system: newest first, comparing the count byte and
    // the name exactly, so a hidden header is never found. Returns the code
    // field address.
    std::optional<std::uint16_t> find(Vocabulary vocabulary, std::string_view name) const;
    void toggle_smudge(std::uint16_t count_byte);
    void clear_smudge(std::uint16_t count_byte);

    // The executable that SAVE writes for an empty font pool: the MZ header,
    // then offsets 0100h to FFFFh.
    std::vector<std::uint8_t> executable() const;

private:
    std::uint16_t compiler_head_ = 0;
    std::uint16_t forth_head_ = 0;
};

}  // namespace vorne::meta
