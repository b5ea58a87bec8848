#include "cross/image.hpp"

#include <algorithm>
#include <array>

#include "asm/cells.hpp"

namespace vorne::meta {

using namespace image_layout;

const char* vocabulary_name(Vocabulary vocabulary) {
    return vocabulary == Vocabulary::Forth ? "FORTH" : "COMPILER";
}

std::uint16_t vocabulary_number(Vocabulary vocabulary) { return vocabulary == Vocabulary::Forth ? 2 : 4; }

std::uint16_t Image::cell(std::uint16_t address) const {
    const auto high = static_cast<std::uint16_t>(address + 1);
    return static_cast<std::uint16_t>(read(address) | (read(high) << 8));
}

void Image::store_cell(std::uint16_t address, std::uint16_t value) {
    patch(address, static_cast<std::uint8_t>(value & 0xFF));
    patch(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint16_t Image::thread_head(Vocabulary vocabulary) const {
    return vocabulary == Vocabulary::Forth ? forth_head_ : compiler_head_;
}

void Image::set_thread_head(Vocabulary vocabulary, std::uint16_t link) {
    (vocabulary == Vocabulary::Forth ? forth_head_ : compiler_head_) = link;
}

std::uint16_t Image::lay_header(Vocabulary vocabulary, std::string_view name) {
    if (name.size() > MAX_NAME)
        throw BuildError("the name '" + std::string(name) + "' is longer than 31 characters");
    lay_cell(0);  // view: no block is being loaded
    const std::uint16_t link = here();
    lay_cell(thread_head(vocabulary));
    const std::uint16_t count_byte = here();
    lay(static_cast<std::uint8_t>(name.size()));
    for (const char c : name) lay(static_cast<std::uint8_t>(c));
    set_thread_head(vocabulary, link);
    return count_byte;
}

std::optional<std::uint16_t> Image::find(Vocabulary vocabulary, std::string_view name) const {
    if (name.size() > MAX_NAME) return std::nullopt;
    std::uint16_t link = thread_head(vocabulary);
    // A chain longer than the segment could hold headers loops: stop there.
    for (unsigned steps = 0; link != 0 && steps < 0x10000 / 5; ++steps) {
        const auto count_byte = static_cast<std::uint16_t>(link + 2);
        bool same = read(count_byte) == name.size();
        for (std::size_t i = 0; same && i < name.size(); ++i)
            same = read(static_cast<std::uint16_t>(count_byte + 1 + i)) == static_cast<std::uint8_t>(name[i]);
        if (same) {
            const auto cfa = static_cast<std::uint16_t>(count_byte + 1 + name.size());
            if (read(cfa) == INDIRECT) return cell(static_cast<std::uint16_t>(cfa + 1));
            return cfa;
        }
        link = cell(link);
    }
    return std::nullopt;
}

void Image::toggle_smudge(std::uint16_t count_byte) {
    patch(count_byte, static_cast<std::uint8_t>(read(count_byte) ^ SMUDGE));
}

void Image::clear_smudge(std::uint16_t count_byte) {
    patch(count_byte, static_cast<std::uint8_t>(read(count_byte) & ~SMUDGE));
}

void Image::lay_jump(std::uint16_t target) {
    const auto after = static_cast<std::uint16_t>(here() + 3);
    lay(code_field::JMP_NEAR);
    lay_cell(static_cast<std::uint16_t>(target - after));
}

void Image::lay_call(std::uint16_t target) {
    const auto after = static_cast<std::uint16_t>(here() + 3);
    lay(code_field::CALL_NEAR);
    lay_cell(static_cast<std::uint16_t>(target - after));
}

void Image::lay_constant(std::uint16_t value) {
    lay(code_field::PUSH_BX);
    lay(code_field::MOV_BX);
    lay_cell(value);
    lay(code_field::LODSW);
    lay(code_field::JMP_REG);
    lay(code_field::AX_OPERAND);
}

void Image::lay_deferred(std::uint16_t vector) {
    lay(code_field::MOV_AX);
    lay_cell(vector);
    lay(code_field::JMP_REG);
    lay(code_field::AX_OPERAND);
}

std::optional<std::uint16_t> Image::jump_target(std::uint16_t cfa) const {
    if (read(cfa) != code_field::JMP_NEAR) return std::nullopt;
    return static_cast<std::uint16_t>(cfa + 3 + cell(static_cast<std::uint16_t>(cfa + 1)));
}

std::optional<std::uint16_t> Image::constant_value(std::uint16_t cfa) const {
    const std::uint8_t shape[] = {code_field::PUSH_BX, code_field::MOV_BX, 0, 0,
                                  code_field::LODSW, code_field::JMP_REG, code_field::AX_OPERAND};
    for (std::uint16_t i = 0; i < code_field::CONSTANT_SIZE; ++i)
        if ((i < 2 || i > 3) && read(static_cast<std::uint16_t>(cfa + i)) != shape[i]) return std::nullopt;
    return cell(static_cast<std::uint16_t>(cfa + 2));
}

std::optional<std::uint16_t> Image::deferred_vector(std::uint16_t cfa) const {
    if (read(cfa) != code_field::MOV_AX || read(static_cast<std::uint16_t>(cfa + 3)) != code_field::JMP_REG ||
        read(static_cast<std::uint16_t>(cfa + 4)) != code_field::AX_OPERAND)
        return std::nullopt;
    return cell(static_cast<std::uint16_t>(cfa + 1));
}

std::vector<std::uint8_t> Image::executable() const {
    // 65,312 bytes: 288 in the last of 128 pages; no relocations; a
    // 2-paragraph header; 3000h to FFFFh extra paragraphs (the font, stack
    // and frame segments above the image); SS:SP 1FF0h:7FFEh, the stack
    // segment 2000h paragraphs above the prefix; CS:IP FFF0h:0100h, so the
    // image lands at 0100h of the prefix's segment.
    constexpr std::array<std::uint8_t, HEADER_SIZE> header = {
        0x4D, 0x5A, 0x20, 0x01, 0x80, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x30, 0xFF, 0xFF, 0xF0, 0x1F,
        0xFE, 0x7F, 0x00, 0x00, 0x00, 0x01, 0xF0, 0xFF, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    std::vector<std::uint8_t> file(EXECUTABLE_SIZE);
    std::copy(header.begin(), header.end(), file.begin());
    std::copy(bytes().begin() + ORIGIN, bytes().end(), file.begin() + header.size());
    return file;
}

}  // namespace vorne::meta
