#include "asm/assembler.hpp"

#include <string>

namespace vorne::meta {

namespace {

using namespace asm_flag;

constexpr std::uint16_t u16(int value) { return static_cast<std::uint16_t>(value); }

// SHORT?: the value fits a signed byte.
constexpr bool fits_byte(std::uint16_t value) {
    const auto signed_value = static_cast<std::int16_t>(value);
    return signed_value >= -128 && signed_value <= 127;
}

constexpr std::uint16_t reg_number(std::uint16_t field) { return u16(field >> 3); }  // >R#

}  // namespace

Assembler::Assembler(CodeSpace& code, DataStack& stack, Checking checking)
    : code_(code), stack_(stack), checking_(checking) {}

const std::unordered_map<std::string_view, Assembler::Entry>& Assembler::words() {
    // A child's cell: for registers the field value in the low byte and the
    // flag byte in the high byte; for instruction families the opcode or the
    // opcode extension (as it stands in the reg field).
    static const std::unordered_map<std::string_view, Entry> table = {
        // General registers.
        {"AX", {&Assembler::general_register, 0x1100}}, {"CX", {&Assembler::general_register, 0x0108}},
        {"DX", {&Assembler::general_register, 0x0110}}, {"BX", {&Assembler::general_register, 0x0118}},
        {"SP", {&Assembler::general_register, 0x0120}}, {"BP", {&Assembler::general_register, 0x0128}},
        {"SI", {&Assembler::general_register, 0x0130}}, {"DI", {&Assembler::general_register, 0x0138}},
        {"AL", {&Assembler::general_register, 0x1000}}, {"CL", {&Assembler::general_register, 0x0008}},
        {"DL", {&Assembler::general_register, 0x0010}}, {"BL", {&Assembler::general_register, 0x0018}},
        {"AH", {&Assembler::general_register, 0x0020}}, {"CH", {&Assembler::general_register, 0x0028}},
        {"DH", {&Assembler::general_register, 0x0030}}, {"BH", {&Assembler::general_register, 0x0038}},
        // Segment registers.
        {"ES", {&Assembler::segment_register, 0x0900}}, {"CS", {&Assembler::segment_register, 0x0908}},
        {"SS", {&Assembler::segment_register, 0x0910}}, {"DS", {&Assembler::segment_register, 0x0918}},
        // Memory operands.
        {"[BX+SI]", {&Assembler::address_mode, 0}}, {"[BX+DI]", {&Assembler::address_mode, 1}},
        {"[BP+SI]", {&Assembler::address_mode, 2}}, {"[BP+DI]", {&Assembler::address_mode, 3}},
        {"[SI]", {&Assembler::address_mode, 4}}, {"[DI]", {&Assembler::address_mode, 5}},
        {"[BP]", {&Assembler::address_mode, 6}}, {"[BX]", {&Assembler::address_mode, 7}},
        {")", {&Assembler::direct_address, 0}},
        // Immediates, sizes and the state itself.
        {"#,", {&Assembler::immediate, 0}}, {"W-PTR", {&Assembler::word_pointer, 0}},
        {"ACC?", {&Assembler::accumulator_test, 0}}, {"ASM-RESET", {&Assembler::assembler_reset, 0}},
        {"2^", {&Assembler::power_of_two, 0}},
        // One-byte instructions.
        {"CBW,", {&Assembler::one_byte, 0x98}}, {"NOP,", {&Assembler::one_byte, 0x90}},
        {"XLAT,", {&Assembler::one_byte, 0xD7}}, {"CLC,", {&Assembler::one_byte, 0xF8}},
        {"RET,", {&Assembler::one_byte, 0xC3}}, {"REP,", {&Assembler::one_byte, 0xF3}},
        {"CLD,", {&Assembler::one_byte, 0xFC}}, {"LRET,", {&Assembler::one_byte, 0xCB}},
        {"REPZ,", {&Assembler::one_byte, 0xF3}}, {"CLI,", {&Assembler::one_byte, 0xFA}},
        {"STC,", {&Assembler::one_byte, 0xF9}}, {"REPNZ,", {&Assembler::one_byte, 0xF2}},
        {"CMC,", {&Assembler::one_byte, 0xF5}}, {"STD,", {&Assembler::one_byte, 0xFD}},
        {"PUSHF,", {&Assembler::one_byte, 0x9C}}, {"CWD,", {&Assembler::one_byte, 0x99}},
        {"STI,", {&Assembler::one_byte, 0xFB}}, {"POPF,", {&Assembler::one_byte, 0x9D}},
        {"IRET,", {&Assembler::one_byte, 0xCF}},
        // Segment-override prefixes.
        {"ES:", {&Assembler::segment_prefix, 0x26}}, {"CS:", {&Assembler::segment_prefix, 0x2E}},
        {"SS:", {&Assembler::segment_prefix, 0x36}}, {"DS:", {&Assembler::segment_prefix, 0x3E}},
        // Arithmetic and logic.
        {"ADD,", {&Assembler::alu, 0x00}}, {"OR,", {&Assembler::alu, 0x08}},
        {"ADC,", {&Assembler::alu, 0x10}}, {"SBB,", {&Assembler::alu, 0x18}},
        {"AND,", {&Assembler::alu, 0x20}}, {"SUB,", {&Assembler::alu, 0x28}},
        {"XOR,", {&Assembler::alu, 0x30}}, {"CMP,", {&Assembler::alu, 0x38}},
        {"MOV,", {&Assembler::mov, 0}},
        // String instructions.
        {"CMPS,", {&Assembler::string_op, 0xA6}}, {"LODS,", {&Assembler::string_op, 0xAC}},
        {"MOVS,", {&Assembler::string_op, 0xA4}}, {"SCAS,", {&Assembler::string_op, 0xAE}},
        {"STOS,", {&Assembler::string_op, 0xAA}},
        // Multiply, divide, negate, complement.
        {"COM,", {&Assembler::group3, 0x10}}, {"NEG,", {&Assembler::group3, 0x18}},
        {"MUL,", {&Assembler::group3, 0x20}}, {"IMUL,", {&Assembler::group3, 0x28}},
        {"DIV,", {&Assembler::group3, 0x30}}, {"IDIV,", {&Assembler::group3, 0x38}},
        // Load address and pointer.
        {"LEA,", {&Assembler::load_address, 0x8D}}, {"LDS,", {&Assembler::load_address, 0xC5}},
        {"LES,", {&Assembler::load_address, 0xC4}},
        // Shifts and rotates.
        {"ROL,", {&Assembler::shift, 0x00}}, {"ROR,", {&Assembler::shift, 0x08}},
        {"RCL,", {&Assembler::shift, 0x10}}, {"RCR,", {&Assembler::shift, 0x18}},
        {"SHL,", {&Assembler::shift, 0x20}}, {"SHR,", {&Assembler::shift, 0x28}},
        {"SAR,", {&Assembler::shift, 0x38}},
        {"INC,", {&Assembler::inc_dec, 0x00}}, {"DEC,", {&Assembler::inc_dec, 0x08}},
        {"PUSH,", {&Assembler::push_pop, 0xFF30}}, {"POP,", {&Assembler::push_pop, 0x8F00}},
        {"IN,", {&Assembler::in_out, 0xE4}}, {"OUT,", {&Assembler::in_out, 0xE6}},
        {"XCHG,", {&Assembler::xchg, 0}}, {"TEST,", {&Assembler::test, 0}},
        {"INT,", {&Assembler::interrupt, 0}},
        {"CALL,", {&Assembler::call, 0}}, {"JMP,", {&Assembler::jmp, 0}},
        {"LJMP,", {&Assembler::long_jmp, 0}},
        {"NXT,", {&Assembler::next, 0}}, {"SWITCH,", {&Assembler::switch_stacks, 0}},
        // Conditions: the jump taken when the condition fails.
        {"0=,", {&Assembler::condition, 0x75}}, {"0<,", {&Assembler::condition, 0x79}},
        {"CS,", {&Assembler::condition, 0x73}}, {"U<,", {&Assembler::condition, 0x73}},
        {"U>,", {&Assembler::condition, 0x76}}, {"<,", {&Assembler::condition, 0x7D}},
        {">,", {&Assembler::condition, 0x7E}}, {"CXNZ,", {&Assembler::condition, 0xE3}},
        {"NOT,", {&Assembler::invert_condition, 0}},
        // Structured jumps.
        {"IF,", {&Assembler::if_, 0}}, {"THEN,", {&Assembler::then_, 0}},
        {"ELSE,", {&Assembler::else_, 0}}, {"BEGIN,", {&Assembler::begin_, 0}},
        {"UNTIL,", {&Assembler::until_, 0}}, {"WHILE,", {&Assembler::while_, 0}},
        {"LOOP,", {&Assembler::loop_, 0xE2}}, {"LOOPZ,", {&Assembler::loop_, 0xE1}},
        {"LOOPNZ,", {&Assembler::loop_, 0xE0}},
    };
    return table;
}

bool Assembler::knows(std::string_view word) { return words().contains(word); }

bool Assembler::execute(std::string_view word) {
    const auto found = words().find(word);
    if (found == words().end()) return false;
    word_ = found->first;
    (this->*found->second.action)(found->second.cell);
    return true;
}

void Assembler::reset() {
    flags_ = RESET;
    disp_ = 0;
    memory_operands_ = 0;
    segment_registers_ = 0;
    byte_registers_ = 0;
    operands_ = 0;
    immediate_late_ = false;
}

// The system's message after the word, as its error report shows them; the
// operands are forgotten.
void Assembler::refuse(const char* word, const char* why) {
    reset();
    throw BuildError(std::string(word) + " " + why);
}

void Assembler::check_operands(const char* word) {
    if (memory_operands_ > 1) refuse(word, "two memory operands");
    if (segment_registers_ > 1) refuse(word, "two segment registers");
    if (byte_registers_ > 0 && is(W)) refuse(word, "operand sizes differ");
}

void Assembler::check_no_segment(const char* word) {
    if (is(G)) refuse(word, "no segment register form");
}

void Assembler::note_operand(std::size_t began_at) {
    if (operands_ == 0) operands_at_ = began_at;
    ++operands_;
}

// The operands are the top cells of the stack, one each.
void Assembler::check_items(const char* word) {
    if (operands_ == 0) return;
    const auto items = static_cast<long>(stack_.depth()) - static_cast<long>(operands_at_);
    if (items > static_cast<long>(operands_)) refuse(word, "a number among the operands");
    if (items < static_cast<long>(operands_)) refuse(word, "operands taken off the stack");
}

void Assembler::check_takes(const char* word, unsigned operands) {
    if (operands_ == operands) return;
    refuse(word, operands == 0 ? "takes no operands" : operands == 1 ? "takes one operand" : "takes two operands");
}

// An immediate is the source, the first operand.
void Assembler::check_shape(const char* word, unsigned operands) {
    check_items(word);
    check_takes(word, operands);
    if (immediate_late_) refuse(word, "the immediate comes first");
}

void Assembler::check_no_immediate(const char* word) {
    if (is(I)) refuse(word, "no immediate form");
}

void Assembler::check_word_register(const char* word) {
    if (byte_registers_ > 0) refuse(word, "needs a word register");
}

// INT, takes a plain number.
void Assembler::check_plain(const char* word) {
    if (operands_ > 0) refuse(word, "takes a number without #,");
    if (stack_.depth() == 0) refuse(word, "needs a number");
}

// ---- shared steps ---------------------------------------------------------

void Assembler::operand_flags(std::uint8_t flag_byte) {
    flags_ |= flag_byte;
    if ((flag_byte & W) == 0) flags_ |= S;
}

bool Assembler::reg_reg() const {
    const std::uint16_t kinds = flags_ & 0x308;
    return kinds == 0x200 || kinds == 0x108;
}

std::uint8_t Assembler::plus_w(std::uint16_t opcode) const {
    return static_cast<std::uint8_t>((opcode | (flags_ & W)) & 0xFF);
}

std::uint8_t Assembler::plus_wd(std::uint16_t opcode) const {
    return static_cast<std::uint8_t>((opcode | (flags_ & (W | D))) & 0xFF);
}

// The r/m field of a one-operand form: a lone register is turned from its
// reg-field position into a register number; a memory operand is already one.
std::uint16_t Assembler::single_rm(std::uint16_t field) const {
    return (one_reg() && !is(M)) ? reg_number(field) : field;
}

// The reg and r/m fields of a two-operand form. With two registers the one
// given first (the source, lower on the stack) becomes the r/m field; with a
// register and a memory operand the two are combined as they are.
std::uint16_t Assembler::source_as_rm() {
    const std::uint16_t top = stack_.pop();
    const std::uint16_t second = stack_.pop();
    return reg_reg() ? u16(top | reg_number(second)) : u16(top | second);
}

void Assembler::modrm(std::uint16_t x) {
    if (!is(M)) {
        lay(u16(x + 0xC0));
        return;
    }
    if (is(O)) {
        lay(x);
        lay_cell(disp_);
        return;
    }
    const bool displaced = disp_ != 0 || (x & 7) == 6 || is(G);
    if (!displaced) {
        lay(x);
    } else if (fits_byte(disp_)) {
        lay(u16(x + 0x40));
        lay(disp_ & 0xFF);
    } else {
        lay(u16(x + 0x80));
        lay_cell(disp_);
    }
}

void Assembler::imm(std::uint16_t n) {
    if (is(S) && !is(W))
        lay(n & 0xFF);
    else
        lay_cell(n);
}

// ---- operand words --------------------------------------------------------

void Assembler::general_register(std::uint16_t cell) {
    note_operand(stack_.depth());
    if (((cell >> 8) & W) == 0) ++byte_registers_;
    operand_flags(static_cast<std::uint8_t>(cell >> 8));
    stack_.push(cell & 0xFF);
    flags_ = u16(flags_ + REG);
    flags_ ^= D;
}

void Assembler::segment_register(std::uint16_t cell) {
    note_operand(stack_.depth());
    operand_flags(static_cast<std::uint8_t>(cell >> 8));
    flags_ |= D;
    ++segment_registers_;
    stack_.push(cell & 0xFF);
}

void Assembler::address_mode(std::uint16_t rm) {
    if (stack_.depth() == 0) refuse(rm == 0 ? "[BX+SI]" : rm == 1 ? "[BX+DI]" : rm == 2 ? "[BP+SI]" : rm == 3 ? "[BP+DI]" : rm == 4 ? "[SI]" : rm == 5 ? "[DI]" : rm == 6 ? "[BP]" : "[BX]", "needs a displacement");
    note_operand(stack_.depth() - 1);
    disp_ = stack_.pop();
    flags_ &= u16(~D);
    ++memory_operands_;
    operand_flags(M);
    stack_.push(rm);
}

void Assembler::direct_address(std::uint16_t) {
    if (stack_.depth() == 0) refuse(")", "needs a displacement");
    note_operand(stack_.depth() - 1);
    disp_ = stack_.pop();
    flags_ &= u16(~D);
    ++memory_operands_;
    operand_flags(M | O);
    stack_.push(6);
}

void Assembler::immediate(std::uint16_t) {
    if (stack_.depth() == 0) refuse("#,", "needs a number");
    if (operands_ > 0) immediate_late_ = true;
    note_operand(stack_.depth() - 1);
    const std::uint16_t n = stack_.peek().value;
    flags_ |= I;
    if (fits_byte(n)) flags_ |= S;
}

void Assembler::word_pointer(std::uint16_t) { flags_ |= W; }

void Assembler::accumulator_test(std::uint16_t) { stack_.push(flags_ & A); }

void Assembler::assembler_reset(std::uint16_t) { reset(); }

void Assembler::power_of_two(std::uint16_t) {
    const std::uint16_t n = stack_.pop();
    stack_.push(n >= 16 ? 0 : u16(1 << n));
}

// ---- instruction families -------------------------------------------------

void Assembler::one_byte(std::uint16_t opcode) {
    // The table's names are literals, so word_ ends in a zero byte.
    if (operands_ > 0) check_shape(word_.data(), 0);
    lay(opcode);
    reset();
}

void Assembler::segment_prefix(std::uint16_t opcode) { lay(opcode); }

void Assembler::alu(std::uint16_t base) {
    static const char* const names[] = {"ADD,", "OR,", "ADC,", "SBB,", "AND,", "SUB,", "XOR,", "CMP,"};
    check_shape(names[(base >> 3) & 7], 2);
    check_general(names[(base >> 3) & 7]);
    if (is(I)) {
        if (is(A)) {
            stack_.pop();  // the accumulator only names the form
            const std::uint16_t n = stack_.pop();
            lay(plus_w(u16(base + 4)));
            imm(n);
        } else {
            const std::uint16_t x = single_rm(stack_.pop());
            const std::uint16_t n = stack_.pop();
            lay(plus_w(0x80));
            modrm(u16(base | x));
            imm(n);
        }
    } else {
        const std::uint16_t x = source_as_rm();
        lay(plus_wd(base));
        modrm(x);
    }
    reset();
}

void Assembler::mov(std::uint16_t) {
    check_shape("MOV,", 2);
    check_operands("MOV,");
    if (is(G)) {
        if (is(I)) refuse("MOV,", "no segment register form");
        // Given second, the segment register's field is on top: MOV into CS
        // would jump nowhere.
        if (is(D) && stack_.peek().value == 0x08) refuse("MOV,", "CS cannot be a destination");
    }
    if (is(I)) {
        if (one_reg()) {
            const std::uint16_t field = stack_.pop();
            const std::uint16_t n = stack_.pop();
            lay(u16(0xB0 + reg_number(field) + 8 * (flags_ & W)));
            imm(n);
        } else {
            const std::uint16_t x = stack_.pop();
            const std::uint16_t n = stack_.pop();
            lay(plus_w(0xC6));
            modrm(x);
            imm(n);
        }
    } else if ((flags_ & (A | O)) == (A | O)) {
        stack_.pop();
        stack_.pop();
        // D is set when the address came first: the accumulator is loaded.
        lay(u16(0xA0 + (flags_ & W) + (is(D) ? 0 : 2)));
        lay_cell(disp_);
    } else if (reg_reg()) {
        const std::uint16_t top = stack_.pop();
        const std::uint16_t second = stack_.pop();
        if (is(G)) {
            // The segment register always goes in the reg field; D (set when
            // it came second) makes the move go into it.
            const std::uint16_t segment = is(D) ? top : second;
            const std::uint16_t general = is(D) ? second : top;
            lay(u16(0x8C | (flags_ & D)));
            modrm(u16(segment | reg_number(general)));
        } else {
            lay(plus_wd(0x88));
            modrm(u16(top | reg_number(second)));
        }
    } else if (is(G)) {
        const std::uint16_t x = u16(stack_.pop() | stack_.pop());
        lay(u16(0x8C | (flags_ & D)));
        modrm(x);
    } else {
        const std::uint16_t x = u16(stack_.pop() | stack_.pop());
        lay(plus_wd(0x88));
        modrm(x);
    }
    reset();
}

void Assembler::string_op(std::uint16_t opcode) {
    const char* const name = opcode == 0xA6 ? "CMPS," : opcode == 0xAC ? "LODS," : opcode == 0xA4 ? "MOVS," : opcode == 0xAE ? "SCAS," : "STOS,";
    check_shape(name, 1);
    check_no_immediate(name);
    if (is(M)) refuse(name, "needs a register");
    check_general(name);
    stack_.pop();  // the register gives the size only
    lay(plus_w(opcode));
    reset();
}

void Assembler::group3(std::uint16_t extension) {
    static const char* const names[] = {"", "", "COM,", "NEG,", "MUL,", "IMUL,", "DIV,", "IDIV,"};
    check_shape(names[(extension >> 3) & 7], 1);
    check_no_immediate(names[(extension >> 3) & 7]);
    check_general(names[(extension >> 3) & 7]);
    const std::uint16_t x = single_rm(stack_.pop());
    lay(plus_w(0xF6));
    modrm(u16(extension | x));
    reset();
}

void Assembler::load_address(std::uint16_t opcode) {
    const char* const name = opcode == 0x8D ? "LEA," : opcode == 0xC5 ? "LDS," : "LES,";
    check_shape(name, 2);
    check_no_immediate(name);
    check_general(name);
    if (!is(M) || !one_reg() || byte_registers_ > 0) refuse(name, "needs a memory operand and a word register");
    const std::uint16_t x = u16(stack_.pop() | stack_.pop());
    lay(opcode);
    modrm(x);
    reset();
}

void Assembler::shift(std::uint16_t extension) {
    static const char* const names[] = {"ROL,", "ROR,", "RCL,", "RCR,", "SHL,", "SHR,", "", "SAR,"};
    const char* const name = names[(extension >> 3) & 7];
    // One operand, or the count and the operand: CL is never written.
    check_items(name);
    if (immediate_late_) refuse(name, "the immediate comes first");
    if (!is(I) && operands_ == 2) refuse(name, "count is CL or 1");
    check_takes(name, is(I) ? 2 : 1);
    check_general(name);
    // The 8086 shifts by an immediate count of one only.
    if (is(I) && stack_.peek(1).value != 1) refuse(name, "shift count must be 1");
    const std::uint16_t x = single_rm(stack_.pop());
    lay(plus_w(is(I) ? 0xD0 : 0xD2));
    modrm(u16(extension | x));
    if (is(I)) stack_.pop();  // the 8086 shifts by an immediate count of one only
    reset();
}

void Assembler::inc_dec(std::uint16_t extension) {
    const char* const name = extension ? "DEC," : "INC,";
    check_shape(name, 1);
    check_no_immediate(name);
    check_general(name);
    if (one_reg() && is(W)) {
        lay(u16(0x40 + extension + reg_number(stack_.pop())));
    } else {
        const std::uint16_t x = single_rm(stack_.pop());
        lay(plus_w(0xFE));
        modrm(u16(extension | x));
    }
    reset();
}

void Assembler::push_pop(std::uint16_t cell) {
    const bool pushing = (cell & 0xFF) != 0;
    const char* const name = pushing ? "PUSH," : "POP,";
    check_shape(name, 1);
    check_no_immediate(name);
    check_operands(name);
    check_word_register(name);
    // A pop into CS would jump nowhere, as a move into it would.
    if (is(G) && !pushing && stack_.peek().value == 0x08) refuse(name, "CS cannot be a destination");
    if (is(G)) {
        lay(u16((pushing ? 0x06 : 0x07) + stack_.pop()));
    } else if (one_reg()) {
        lay(u16((pushing ? 0x50 : 0x58) + reg_number(stack_.pop())));
    } else {
        const std::uint16_t x = stack_.pop();
        lay(u16(cell >> 8));
        modrm(u16((cell & 0xFF) | x));
    }
    reset();
}

void Assembler::in_out(std::uint16_t opcode) {
    const char* const name = opcode == 0xE4 ? "IN," : "OUT,";
    check_items(name);
    if (immediate_late_) refuse(name, "the immediate comes first");
    if (!is(A)) refuse(name, "needs the accumulator");
    if (operands_ != (is(I) ? 2u : 1u)) refuse(name, "port is #, or DX");
    if (is(I) && stack_.peek(1).value > 0xFF) refuse(name, "port must be below 256");
    check_general(name);
    stack_.pop();  // the accumulator gives the size only
    if (is(I)) {
        const std::uint16_t port = stack_.pop();
        lay(plus_w(opcode));
        lay(port & 0xFF);
    } else {
        lay(plus_w(u16(opcode + 8)));
    }
    reset();
}

void Assembler::xchg(std::uint16_t) {
    check_shape("XCHG,", 2);
    check_no_immediate("XCHG,");
    check_general("XCHG,");
    if ((flags_ & 0x211) == 0x211) {
        // AX and another word register: AX's field is 0, so OR-ing the two
        // fields leaves the other register's.
        const std::uint16_t fields = u16(stack_.pop() | stack_.pop());
        lay(u16(0x90 + reg_number(fields)));
    } else {
        const std::uint16_t top = stack_.pop();
        const std::uint16_t second = stack_.pop();
        const std::uint16_t x = reg_reg() ? u16(second | reg_number(top)) : u16(top | second);
        lay(plus_w(0x86));
        modrm(x);
    }
    reset();
}

void Assembler::test(std::uint16_t) {
    check_shape("TEST,", 2);
    check_general("TEST,");
    if (is(I)) {
        if (is(A)) {
            stack_.pop();
            const std::uint16_t n = stack_.pop();
            lay(plus_w(0xA8));
            imm(n);
        } else {
            const std::uint16_t x = single_rm(stack_.pop());
            const std::uint16_t n = stack_.pop();
            lay(plus_w(0xF6));
            modrm(x);
            imm(n);
        }
    } else {
        const std::uint16_t x = source_as_rm();
        lay(plus_w(0x84));
        modrm(x);
    }
    reset();
}

void Assembler::interrupt(std::uint16_t) {
    check_plain("INT,");
    const std::uint16_t n = stack_.pop();
    lay(0xCD);
    lay(n & 0xFF);
    reset();
}

// A call to an address takes #, : a plain number is JMP,'s alone.
void Assembler::call(std::uint16_t) {
    if (operands_ == 0) refuse("CALL,", "a target address needs #,");
    check_shape("CALL,", 1);
    if (is(I)) {
        const std::uint16_t target = stack_.pop();
        const std::uint16_t after = u16(code_.here() + 3);
        lay(0xE8);
        lay_cell(u16(target - after));
    } else {
        check_general("CALL,");
        check_word_register("CALL,");
        const std::uint16_t x = single_rm(stack_.pop());
        lay(0xFF);
        modrm(u16(0x10 | x));
    }
    reset();
}

void Assembler::jmp(std::uint16_t) {
    if (operands_ > 0) {
        check_shape("JMP,", 1);
        check_general("JMP,");
        check_word_register("JMP,");
    } else if (stack_.depth() == 0) {
        refuse("JMP,", "needs a target");
    }
    if (is(REG | M)) {
        const std::uint16_t x = single_rm(stack_.pop());
        lay(0xFF);
        modrm(u16(0x20 | x));
    } else {
        const std::uint16_t target = stack_.pop();
        const std::uint16_t here = code_.here();
        const std::uint16_t short_span = u16(target - (here + 2));
        if (fits_byte(short_span)) {
            lay(0xEB);
            lay(short_span & 0xFF);
        } else {
            lay(0xE9);
            lay_cell(u16(target - (here + 3)));
        }
    }
    reset();
}

void Assembler::long_jmp(std::uint16_t) {
    if (stack_.depth() == 0) refuse("LJMP,", "needs a target");
    const std::uint16_t target = stack_.pop();
    const std::uint16_t after = u16(code_.here() + 3);
    lay(0xE9);
    lay_cell(u16(target - after));
}

void Assembler::next(std::uint16_t) {
    execute("AX");
    execute("LODS,");
    execute("AX");
    execute("JMP,");
}

void Assembler::switch_stacks(std::uint16_t) {
    execute("SP");
    execute("BP");
    execute("XCHG,");
}

// ---- structured jumps -----------------------------------------------------

void Assembler::condition(std::uint16_t opcode) { stack_.push(opcode); }

void Assembler::invert_condition(std::uint16_t) { stack_.push(stack_.pop() ^ 1); }

std::uint16_t Assembler::pop_address(Tag expected, const char* word) {
    const Cell cell = stack_.pop_cell();
    if (checking_ == Checking::Strict && cell.tag != expected)
        throw BuildError(std::string(word) + " expects " + tag_name(expected) + " but found " +
                         tag_name(cell.tag));
    return cell.value;
}

// Stores the short displacement from the byte after `displacement_at` to
// `target`.
void Assembler::resolve_short(std::uint16_t displacement_at, std::uint16_t target, const char* word) {
    const std::uint16_t span = u16(target - (displacement_at + 1));
    check_span(span, word);
    code_.patch(displacement_at, static_cast<std::uint8_t>(span & 0xFF));
}

// The system refuses such a span with "jump out of range".
void Assembler::check_span(std::uint16_t span, const char* word) const {
    if (!fits_byte(span))
        throw BuildError(std::string(word) + " jump out of range: the jump spans " +
                         std::to_string(static_cast<std::int16_t>(span)) +
                         " bytes, beyond the short-jump range of -128 to 127");
}

void Assembler::if_(std::uint16_t) {
    lay(stack_.pop());
    lay(0);
    stack_.push(u16(code_.here() - 1), Tag::CodeOrig);
}

void Assembler::then_(std::uint16_t) {
    const std::uint16_t at = pop_address(Tag::CodeOrig, "THEN,");
    resolve_short(at, code_.here(), "THEN,");
}

void Assembler::else_(std::uint16_t) {
    const std::uint16_t at = pop_address(Tag::CodeOrig, "ELSE,");
    check_span(u16(code_.here() + 2 - (at + 1)), "ELSE,");
    lay(0xEB);
    resolve_short(at, u16(code_.here() + 1), "ELSE,");
    lay(0);
    stack_.push(u16(code_.here() - 1), Tag::CodeOrig);
}

void Assembler::begin_(std::uint16_t) { stack_.push(code_.here(), Tag::CodeDest); }

void Assembler::until_(std::uint16_t) {
    const std::uint16_t opcode = stack_.pop();
    const std::uint16_t start = pop_address(Tag::CodeDest, "UNTIL,");
    check_span(u16(start - (code_.here() + 2)), "UNTIL,");
    lay(opcode);
    const std::uint16_t at = code_.here();
    lay(0);
    resolve_short(at, start, "UNTIL,");
}

void Assembler::while_(std::uint16_t) {
    const std::uint16_t opcode = stack_.pop();
    const Cell start = stack_.pop_cell();
    if (checking_ == Checking::Strict && start.tag != Tag::CodeDest)
        throw BuildError(std::string("WHILE, expects ") + tag_name(Tag::CodeDest) + " but found " +
                         tag_name(start.tag));
    stack_.push(opcode);
    if_(0);
    stack_.push(start);
}

void Assembler::loop_(std::uint16_t opcode) {
    stack_.push(opcode);
    until_(0);
}

}  // namespace vorne::meta
