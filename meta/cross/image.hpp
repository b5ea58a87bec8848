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
// The number CONTEXT holds for the vocabulary; its thread head is the cell
// that many bytes below CONTEXT's.
std::uint16_t vocabulary_number(Vocabulary vocabulary);

// What the cross-compiler must know of the image before the source has
// named anything. Addresses of the system cells are not here: the source
// names them (the constants H and CONTEXT), and the build reads them there.
namespace image_layout {
inline constexpr std::uint16_t ORIGIN = 0x0100;  // where DOS puts the image
inline constexpr std::size_t HEADER_SIZE = 32;  // the MZ header before the image
inline constexpr std::size_t EXECUTABLE_SIZE = HEADER_SIZE + 0x10000 - ORIGIN;
// A header's count byte: the length of the name in bits 0 to 4, the smudge
// bit above them.
inline constexpr unsigned MAX_NAME = 0x1F;
inline constexpr std::uint8_t SMUDGE = 0x20;
inline constexpr std::uint8_t INDIRECT = 0xD6;  // an indirect header's code field
}  // namespace image_layout

// The code fields that the defining words lay, in 8086 bytes. The system's
// own defining words lay the same shapes (system/language/compiler.fth names
// each byte once), and the kernel's fidelity check holds the two together.
namespace code_field {
inline constexpr std::uint8_t JMP_NEAR = 0xE9;   // jmp rel16: colon, variable, DOES> child
inline constexpr std::uint8_t CALL_NEAR = 0xE8;  // call rel16: a DOES> part's call of DODOES
inline constexpr std::uint8_t MOV_AX = 0xB8;     // mov ax, imm16: a deferred word
inline constexpr std::uint8_t PUSH_BX = 0x53;    // push bx: a constant ...
inline constexpr std::uint8_t MOV_BX = 0xBB;     // mov bx, imm16
inline constexpr std::uint8_t LODSW = 0xAD;      // lodsw, jmp ax: the dispatch
inline constexpr std::uint8_t JMP_REG = 0xFF;
inline constexpr std::uint8_t AX_OPERAND = 0xE0;
inline constexpr std::uint16_t CONSTANT_SIZE = 7;
}  // namespace code_field

// The names the kernel's source gives these facts with EQU. The build
// refuses a source whose name stands for another value than the one the
// cross-compiler lays, so that the two can only change together.
struct NamedFact {
    std::string_view name;
    std::uint16_t value;
};
inline constexpr NamedFact NAMED_FACTS[] = {
    {"LENGTH-BITS", image_layout::MAX_NAME},
    {"SMUDGE-BIT", image_layout::SMUDGE},
    {"INDIRECT", image_layout::INDIRECT},
    {"JMP-NEAR", code_field::JMP_NEAR},
    {"CALL-NEAR", code_field::CALL_NEAR},
    {"MOV-AX", code_field::MOV_AX},
    {"PUSH-MOV-BX", code_field::PUSH_BX | code_field::MOV_BX << 8},
    {"LODSW-JMP", code_field::LODSW | code_field::JMP_REG << 8},
    {"AX-MODRM", code_field::AX_OPERAND},
    {"JMP-AX", code_field::JMP_REG | code_field::AX_OPERAND << 8},
};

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

    // The code fields, laid at HERE. A jump or call is E9 or E8 and the
    // displacement from the byte after it.
    void lay_jump(std::uint16_t target);
    void lay_call(std::uint16_t target);
    void lay_constant(std::uint16_t value);
    void lay_deferred(std::uint16_t vector);
    // What the code field at cfa does, read back as the processor would:
    // where its jump goes, the value a constant's code field loads, or the
    // vector a deferred word's code field jumps through.
    std::optional<std::uint16_t> jump_target(std::uint16_t cfa) const;
    std::optional<std::uint16_t> constant_value(std::uint16_t cfa) const;
    std::optional<std::uint16_t> deferred_vector(std::uint16_t cfa) const;

    // The executable that SAVE writes for an empty font pool: the MZ header,
    // then offsets 0100h to FFFFh.
    std::vector<std::uint8_t> executable() const;

private:
    std::uint16_t compiler_head_ = 0;
    std::uint16_t forth_head_ = 0;
};

}  // namespace vorne::meta
