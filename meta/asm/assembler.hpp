#pragma once
// The cross-assembler: the postfix 8086 assembler of the system, word for
// word. Operand words accumulate bits in FLAGS (and a displacement in DISP)
// and push field values; the instruction word that follows picks its form by
// testing FLAGS in a fixed order, lays the bytes and resets the state. The
// tests and their order are those of the system's own assembler, so any text,
// sensible or odd, lays the bytes the system would lay for it.

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "asm/cells.hpp"
#include "asm/code_space.hpp"

namespace vorne::meta {

// The bits of FLAGS.
namespace asm_flag {
inline constexpr std::uint16_t W = 0x01;    // word-sized operation
inline constexpr std::uint16_t D = 0x02;    // the reg field names the destination
inline constexpr std::uint16_t S = 0x04;    // an immediate may be laid as one byte
inline constexpr std::uint16_t G = 0x08;    // a segment register is among the operands
inline constexpr std::uint16_t A = 0x10;    // AX or AL is among the operands
inline constexpr std::uint16_t I = 0x20;    // an immediate lies on the stack
inline constexpr std::uint16_t M = 0x40;    // a memory operand
inline constexpr std::uint16_t O = 0x80;    // the memory operand is a direct address
inline constexpr std::uint16_t REG = 0x100; // one general register (counted in bits 8-15)
inline constexpr std::uint16_t RESET = D;
}  // namespace asm_flag

class Assembler {
public:
    // Both refuse, as the system does, a form the 8086 does not have and a
    // short jump whose span does not fit its byte. Faithful lays exactly
    // what the system lays however the structure words are paired; Strict,
    // for building the kernel, also refuses an unpaired structure word.
    enum class Checking { Faithful, Strict };

    Assembler(CodeSpace& code, DataStack& stack, Checking checking = Checking::Faithful);

    static bool knows(std::string_view word);
    // Runs one assembler word; false when the word is not an assembler word.
    bool execute(std::string_view word);

    void reset();  // ASM-RESET
    std::uint16_t flags() const { return flags_; }
    std::uint16_t disp() const { return disp_; }
    bool at_rest() const { return flags_ == asm_flag::RESET && disp_ == 0; }

private:
    using Action = void (Assembler::*)(std::uint16_t);
    struct Entry {
        Action action;
        std::uint16_t cell;  // what the defining word's child holds
    };
    static const std::unordered_map<std::string_view, Entry>& words();

    // Operand words.
    void general_register(std::uint16_t cell);
    void segment_register(std::uint16_t cell);
    void address_mode(std::uint16_t rm);
    void direct_address(std::uint16_t);
    void immediate(std::uint16_t);
    void word_pointer(std::uint16_t);
    void accumulator_test(std::uint16_t);
    void assembler_reset(std::uint16_t);
    void power_of_two(std::uint16_t);

    // Instruction families.
    void one_byte(std::uint16_t opcode);
    void segment_prefix(std::uint16_t opcode);
    void alu(std::uint16_t base);
    void mov(std::uint16_t);
    void string_op(std::uint16_t opcode);
    void group3(std::uint16_t extension);
    void load_address(std::uint16_t opcode);
    void shift(std::uint16_t extension);
    void inc_dec(std::uint16_t extension);
    void push_pop(std::uint16_t cell);
    void in_out(std::uint16_t opcode);
    void xchg(std::uint16_t);
    void test(std::uint16_t);
    void interrupt(std::uint16_t);
    void call(std::uint16_t);
    void jmp(std::uint16_t);
    void long_jmp(std::uint16_t);
    void next(std::uint16_t);
    void switch_stacks(std::uint16_t);

    // Structured jumps.
    void condition(std::uint16_t opcode);
    void invert_condition(std::uint16_t);
    void if_(std::uint16_t);
    void then_(std::uint16_t);
    void else_(std::uint16_t);
    void begin_(std::uint16_t);
    void until_(std::uint16_t);
    void while_(std::uint16_t);
    void loop_(std::uint16_t opcode);

    // Shared steps.
    void operand_flags(std::uint8_t flag_byte);
    bool one_reg() const { return (flags_ & asm_flag::REG) != 0; }
    bool reg_reg() const;
    bool is(std::uint16_t mask) const { return (flags_ & mask) != 0; }
    std::uint8_t plus_w(std::uint16_t opcode) const;
    std::uint8_t plus_wd(std::uint16_t opcode) const;
    std::uint16_t single_rm(std::uint16_t field) const;
    std::uint16_t source_as_rm();
    void modrm(std::uint16_t x);
    void imm(std::uint16_t n);
    void lay(std::uint16_t byte) { code_.lay(static_cast<std::uint8_t>(byte & 0xFF)); }
    void lay_cell(std::uint16_t cell) { code_.lay_cell(cell); }
    void resolve_short(std::uint16_t displacement_at, std::uint16_t target, const char* word);
    void check_span(std::uint16_t span, const char* word) const;

    // The refusals, each before the instruction lays a byte.
    [[noreturn]] void refuse(const char* word, const char* why);
    void check_operands(const char* word);
    void check_no_segment(const char* word);
    void check_general(const char* word) {
        check_operands(word);
        check_no_segment(word);
    }
    std::uint16_t pop_address(Tag expected, const char* word);
    // The operands' count and place: each operand is one cell, the first
    // began at operands_at_, and nothing else may stand among them.
    void note_operand(std::size_t began_at);
    void check_shape(const char* word, unsigned operands);
    void check_items(const char* word);
    void check_takes(const char* word, unsigned operands);
    void check_no_immediate(const char* word);
    void check_word_register(const char* word);
    void check_plain(const char* word);

    CodeSpace& code_;
    DataStack& stack_;
    Checking checking_;
    std::uint16_t flags_ = asm_flag::RESET;
    std::uint16_t disp_ = 0;
    // What FLAGS cannot count: memory operands, segment registers, byte
    // registers given since the last reset.
    unsigned memory_operands_ = 0;
    unsigned segment_registers_ = 0;
    unsigned byte_registers_ = 0;
    unsigned operands_ = 0;
    std::size_t operands_at_ = 0;
    bool immediate_late_ = false;  // an immediate after another operand
    std::string_view word_;        // the word being run, for a family's refusal
};

}  // namespace vorne::meta
