// The assembler's encodings, case by case: each text must lay exactly these
// bytes (written as the system's assembler lays them) and leave the state
// reset with nothing on the stack.

#include <gtest/gtest.h>

#include "asm_driver.hpp"

namespace vorne::meta::testing {
namespace {

struct Encoding {
    const char* text;
    const char* bytes;
};

void expect_encodings(const std::vector<Encoding>& cases) {
    for (const Encoding& c : cases) {
        SCOPED_TRACE(c.text);
        const Assembled out = assemble(c.text);
        EXPECT_EQ(hex_bytes(out.bytes), c.bytes);
        EXPECT_TRUE(out.stack.empty()) << "cells left: " << out.stack.size();
        EXPECT_EQ(out.flags, 2);
        EXPECT_EQ(out.disp, 0);
    }
}

TEST(AssemblerOperands, RegisterOrderAndMemoryOperands) {
    expect_encodings({
        {"AX BX MOV,", "8B D8"},
        {"BX AX MOV,", "8B C3"},
        {"AX 0 [BX] MOV,", "89 07"},
        {"0 [BX] AX MOV,", "8B 07"},
        {"-2 [BP+SI] DX MOV,", "8B 52 FE"},
        {"-129 [SI] AX MOV,", "8B 84 7F FF"},
        {"127 [SI] AX MOV,", "8B 44 7F"},
        {"-128 [DI] CX MOV,", "8B 4D 80"},
        {"128 [DI] CX MOV,", "8B 8D 80 00"},
        {"2 [BX] AX MOV,", "8B 47 02"},
        {"300 [BX] AX MOV,", "8B 87 2C 01"},
        {"0 [BP] AX MOV,", "8B 46 00"},
        {"0 [BX+SI] AX MOV,", "8B 00"},
        {"0 [BX+DI] AX MOV,", "8B 01"},
        {"0 [BP+SI] AX MOV,", "8B 02"},
        {"0 [BP+DI] AX MOV,", "8B 03"},
        {"0 [SI] AX MOV,", "8B 04"},
        {"0 [DI] AX MOV,", "8B 05"},
        {"$1234 ) BX MOV,", "8B 1E 34 12"},
    });
}

TEST(AssemblerOperands, SegmentRegisters) {
    expect_encodings({
        {"AX DS MOV,", "8E D8"},
        {"DS AX MOV,", "8C D8"},
        {"BX SS MOV,", "8E D3"},
        {"ES DX MOV,", "8C C2"},
        {"DS 0 [BX] MOV,", "8C 5F 00"},
        {"0 [BX] DS MOV,", "8E 5F 00"},
        {"4 [SI] ES MOV,", "8E 44 04"},
    });
}

TEST(AssemblerOperands, Immediates) {
    expect_encodings({
        {"5 #, AL MOV,", "B0 05"},
        {"5 #, AX MOV,", "B8 05 00"},
        {"$FFFE #, BP MOV,", "BD FE FF"},
        {"300 #, DH MOV,", "B6 2C"},
        {"5 #, 0 [BX] MOV,", "C6 07 05"},
        {"5 #, 0 [BX] W-PTR MOV,", "C7 07 05 00"},
        {"300 #, 0 [BX] ADD,", "80 07 2C"},
        {"-1 #, 0 [BX] W-PTR ADD,", "81 07 FF FF"},
    });
}

TEST(AssemblerOperands, DispatchAndStackSwitch) {
    expect_encodings({
        {"NXT,", "AD FF E0"},
        {"SWITCH,", "87 E5"},
    });
}

// The state each operand word leaves: FLAGS, DISP and the pushed field.
TEST(AssemblerOperands, OperandWordsAccumulateFlags) {
    struct Case {
        const char* text;
        std::uint16_t flags;
        std::uint16_t disp;
        std::vector<std::uint16_t> stack;
    };
    const std::vector<Case> cases = {
        {"AX", 0x111, 0, {0x00}},
        {"AL", 0x114, 0, {0x00}},
        {"DI", 0x101, 0, {0x38}},
        {"BH", 0x104, 0, {0x38}},
        {"AX BX", 0x213, 0, {0x00, 0x18}},
        {"DS", 0x00B, 0, {0x18}},
        {"AX DS", 0x11B, 0, {0x00, 0x18}},
        {"-2 [BP]", 0x044, 0xFFFE, {6}},
        {"$1234 )", 0x0C4, 0x1234, {6}},
        {"5 #,", 0x026, 0, {5}},
        {"300 #,", 0x022, 0, {300}},
        {"-128 #,", 0x026, 0, {0xFF80}},
        {"W-PTR", 0x003, 0, {}},
        {"AX ACC?", 0x111, 0, {0x00, 0x10}},
        {"BX ACC?", 0x101, 0, {0x18, 0x00}},
        {"AX ASM-RESET", 0x002, 0, {0x00}},
        {"0 2^ 3 2^ 15 2^ 16 2^", 0x002, 0, {1, 8, 0x8000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Assembled out = assemble(c.text);
        EXPECT_TRUE(out.bytes.empty());
        EXPECT_EQ(out.flags, c.flags);
        EXPECT_EQ(out.disp, c.disp);
        EXPECT_EQ(out.stack, c.stack);
    }
}

TEST(AssemblerInstructions, OneByteInstructions) {
    expect_encodings({
        {"CBW,", "98"}, {"CLC,", "F8"}, {"CLD,", "FC"}, {"CLI,", "FA"}, {"CMC,", "F5"},
        {"CWD,", "99"}, {"IRET,", "CF"}, {"NOP,", "90"}, {"RET,", "C3"}, {"LRET,", "CB"},
        {"STC,", "F9"}, {"STD,", "FD"}, {"STI,", "FB"}, {"XLAT,", "D7"}, {"REP,", "F3"},
        {"REPZ,", "F3"}, {"REPNZ,", "F2"}, {"PUSHF,", "9C"}, {"POPF,", "9D"},
    });
}

// A prefix lays its byte at once and leaves the operands alone, so it may
// stand among them.
TEST(AssemblerInstructions, SegmentPrefixes) {
    expect_encodings({
        {"ES: 0 [BX] AX MOV,", "26 8B 07"},
        {"0 [BX] CS: AX MOV,", "2E 8B 07"},
        {"0 [BP] AX SS: MOV,", "36 8B 46 00"},
        {"AX DS: 0 [DI] MOV,", "3E 89 05"},
    });
}

TEST(AssemblerInstructions, ArithmeticAndLogic) {
    expect_encodings({
        {"AX BX ADD,", "03 D8"},
        {"0 [BX] AX ADD,", "03 07"},
        {"AX 0 [BX] ADD,", "01 07"},
        {"5 #, AX ADD,", "05 05 00"},
        {"5 #, AL ADD,", "04 05"},
        {"5 #, BX ADD,", "81 C3 05 00"},
        {"5 #, BL SUB,", "80 EB 05"},
        {"5 #, 2 [BX] ADD,", "80 47 02 05"},
        {"5 #, 2 [BX] W-PTR CMP,", "81 7F 02 05 00"},
        {"$1234 ) AX ADD,", "03 06 34 12"},
        {"AX BX OR,", "0B D8"},
        {"AX BX ADC,", "13 D8"},
        {"AX BX SBB,", "1B D8"},
        {"AX BX AND,", "23 D8"},
        {"AX BX SUB,", "2B D8"},
        {"AX BX XOR,", "33 D8"},
        {"AX BX CMP,", "3B D8"},
        {"CL DL ADD,", "02 D1"},
        {"7 #, AX CMP,", "3D 07 00"},
        {"7 #, AL XOR,", "34 07"},
        {"$FF #, DX AND,", "81 E2 FF 00"},
        {"1 #, SI SBB,", "81 DE 01 00"},
    });
}

TEST(AssemblerInstructions, Mov) {
    expect_encodings({
        {"$1234 ) AX MOV,", "A1 34 12"},
        {"AX $1234 ) MOV,", "A3 34 12"},
        {"$1234 ) AL MOV,", "A0 34 12"},
        {"AL $1234 ) MOV,", "A2 34 12"},
        {"$1234 ) BX MOV,", "8B 1E 34 12"},
        {"BX $1234 ) MOV,", "89 1E 34 12"},
        {"5 #, $1234 ) MOV,", "C6 06 34 12 05"},
        {"AL BL MOV,", "8A D8"},
        {"AL 0 [BX] MOV,", "88 07"},
    });
}

TEST(AssemblerInstructions, StringInstructions) {
    expect_encodings({
        {"AX LODS,", "AD"}, {"AL LODS,", "AC"}, {"AL STOS,", "AA"}, {"AX STOS,", "AB"},
        {"AX MOVS,", "A5"}, {"AL CMPS,", "A6"}, {"AL SCAS,", "AE"},
        {"REP, AL MOVS,", "F3 A4"},
    });
}

TEST(AssemblerInstructions, MultiplyDivideNegateComplement) {
    expect_encodings({
        {"BX MUL,", "F7 E3"},
        {"CL DIV,", "F6 F1"},
        {"0 [BX] W-PTR NEG,", "F7 1F"},
        {"AX COM,", "F7 D0"},
        {"CX IMUL,", "F7 E9"},
        {"BX IDIV,", "F7 FB"},
        {"2 [SI] NEG,", "F6 5C 02"},
    });
}

TEST(AssemblerInstructions, LoadAddressAndPointer) {
    expect_encodings({
        {"4 [BX] SI LEA,", "8D 77 04"},
        {"SI 4 [BX] LEA,", "8D 77 04"},
        {"0 [BX] BX LDS,", "C5 1F"},
        {"BX 0 [BX] LES,", "C4 1F"},
    });
}

TEST(AssemblerInstructions, ShiftsAndRotates) {
    expect_encodings({
        {"1 #, AX SHL,", "D1 E0"},
        {"AX SHL,", "D3 E0"},
        {"1 #, 0 [BX] W-PTR SHR,", "D1 2F"},
        {"CL SAR,", "D2 F9"},
        {"1 #, BL ROL,", "D0 C3"},
        {"DX ROR,", "D3 CA"},
        {"1 #, AX RCL,", "D1 D0"},
        {"1 #, DX RCR,", "D1 DA"},
    });
}

TEST(AssemblerInstructions, IncrementAndDecrement) {
    expect_encodings({
        {"AX INC,", "40"},
        {"SI DEC,", "4E"},
        {"DI INC,", "47"},
        {"BL INC,", "FE C3"},
        {"0 [BX] W-PTR DEC,", "FF 0F"},
        {"0 [BX] INC,", "FE 07"},
    });
}

TEST(AssemblerInstructions, PushAndPop) {
    expect_encodings({
        {"ES PUSH,", "06"}, {"CS PUSH,", "0E"}, {"SS PUSH,", "16"}, {"DS PUSH,", "1E"},
        {"ES POP,", "07"}, {"SS POP,", "17"}, {"DS POP,", "1F"},
        {"AX PUSH,", "50"}, {"DI PUSH,", "57"}, {"BX POP,", "5B"}, {"SI POP,", "5E"},
        {"0 [BX] PUSH,", "FF 37"},
        {"2 [BP] POP,", "8F 46 02"},
        {"$1234 ) PUSH,", "FF 36 34 12"},
    });
}

TEST(AssemblerInstructions, PortInputAndOutput) {
    expect_encodings({
        {"$60 #, AL IN,", "E4 60"},
        {"$40 #, AX IN,", "E5 40"},
        {"$43 #, AL OUT,", "E6 43"},
        {"AX IN,", "ED"},
        {"AL IN,", "EC"},
        {"AL OUT,", "EE"},
        {"AX OUT,", "EF"},
    });
}

TEST(AssemblerInstructions, ExchangeTestAndInterrupt) {
    expect_encodings({
        {"AX BX XCHG,", "93"},
        {"BX AX XCHG,", "93"},
        {"AX AX XCHG,", "90"},
        {"DI AX XCHG,", "97"},
        {"SP BP XCHG,", "87 E5"},
        {"CL DL XCHG,", "86 CA"},
        {"0 [BX] AX XCHG,", "87 07"},
        {"AL BL XCHG,", "86 C3"},
        {"5 #, AX TEST,", "A9 05 00"},
        {"5 #, AL TEST,", "A8 05"},
        {"5 #, BX TEST,", "F7 C3 05 00"},
        {"1 #, 0 [BX] TEST,", "F6 07 01"},
        {"AX BX TEST,", "85 D8"},
        {"BX AX TEST,", "85 C3"},
        {"$21 INT,", "CD 21"},
        {"3 INT,", "CD 03"},
    });
}

// Laid at 1000h: targets are absolute, displacements count from the end of
// the instruction.
TEST(AssemblerInstructions, CallsAndJumps) {
    expect_encodings({
        {"$1234 #, CALL,", "E8 31 02"},
        {"$0F00 #, CALL,", "E8 FD FE"},
        {"BX CALL,", "FF D3"},
        {"0 [BX] CALL,", "FF 17"},
        {"AX JMP,", "FF E0"},
        {"0 [BX] JMP,", "FF 27"},
        {"2 [DI] JMP,", "FF 65 02"},
        {"$1000 JMP,", "EB FE"},
        {"$1081 JMP,", "EB 7F"},
        {"$1082 JMP,", "E9 7F 00"},
        {"$0F82 JMP,", "EB 80"},
        {"$0F81 JMP,", "E9 7E FF"},
        {"$1081 #, JMP,", "EB 7F"},
        {"$1000 LJMP,", "E9 FD FF"},
    });
}

// LJMP, and the prefixes leave the operands given before them in force for
// the instruction word that follows.
TEST(AssemblerInstructions, LongJumpKeepsTheOperandState) {
    expect_encodings({
        {"AX $1081 LJMP, BX MOV,", "E9 7E 00 8B D8"},
        {"AX ES: BX MOV,", "26 8B D8"},
    });
    const Assembled out = assemble("W-PTR $2000 LJMP,");
    EXPECT_EQ(out.flags, 3);  // D from the reset, W still set
}

TEST(AssemblerStructures, WorkedLayouts) {
    expect_encodings({
        {"0=, IF, AX INC, THEN,", "75 01 40"},
        {"0=, NOT, IF, AX INC, ELSE, AX DEC, THEN,", "74 03 40 EB 01 48"},
        {"BEGIN, AX DEC, 0=, UNTIL,", "48 75 FD"},
        {"BEGIN, AX LODS, LOOP,", "AD E2 FD"},
        {"BEGIN, AX DEC, 0=, WHILE, BX INC, JMP, THEN,", "48 75 03 43 EB FA"},
        {"CXNZ, IF, AL STOS, THEN,", "E3 01 AA"},
        {"0=, IF, THEN,", "75 00"},
        {"BEGIN, LOOPZ,", "E1 FE"},
        {"BEGIN, LOOPNZ,", "E0 FE"},
    });
}

TEST(AssemblerStructures, ConditionsLayTheOppositeJump) {
    expect_encodings({
        {"0=, IF, THEN,", "75 00"},
        {"0<, IF, THEN,", "79 00"},
        {"CS, IF, THEN,", "73 00"},
        {"U<, IF, THEN,", "73 00"},
        {"U>, IF, THEN,", "76 00"},
        {"<, IF, THEN,", "7D 00"},
        {">, IF, THEN,", "7E 00"},
        {"CXNZ, IF, THEN,", "E3 00"},
        {"0=, NOT, IF, THEN,", "74 00"},
        {"0=, NOT, NOT, IF, THEN,", "75 00"},
        {"CXNZ, NOT, IF, THEN,", "E2 00"},
    });
}

std::string nops(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += " NOP,";
    return text;
}

// The farthest spans the byte can hold: 127 forward, 128 back.
TEST(AssemblerStructures, ShortJumpBoundaries) {
    struct Case {
        std::string text;
        std::size_t at;  // where the displacement byte lies
        std::uint8_t displacement;
    };
    const std::vector<Case> cases = {
        {"BEGIN," + nops(126) + " 0=, UNTIL,", 127, 0x80},
        {"BEGIN," + nops(125) + " 0=, UNTIL,", 126, 0x81},
        {"0=, IF," + nops(127) + " THEN,", 1, 0x7F},
        {"0=, IF," + nops(125) + " ELSE, THEN,", 1, 0x7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const Assembled strict = assemble(c.text, 0x1000, Assembler::Checking::Strict);
        ASSERT_GT(strict.bytes.size(), c.at);
        EXPECT_EQ(strict.bytes[c.at], c.displacement);
    }
}

// Beyond the range the system stores the span's low byte; the kernel build
// refuses it instead of laying a jump to the wrong place.
TEST(AssemblerStructures, SpansBeyondTheShortRange) {
    const std::vector<std::string> too_far = {
        "BEGIN," + nops(127) + " 0=, UNTIL,",
        "0=, IF," + nops(128) + " THEN,",
        "0=, IF," + nops(126) + " ELSE, THEN,",
    };
    for (const std::string& text : too_far) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_THROW(assemble(text, 0x1000, Assembler::Checking::Strict), BuildError);
        EXPECT_THROW(assemble(text), BuildError);
    }
}

// Forms the 8086 does not have are refused in both modes, as the system
// refuses them, with the system's message behind the word.
TEST(AssemblerErrors, FormsThe8086LacksAreRefused) {
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"0 [BX] 2 [SI] MOV,", "MOV, two memory operands"},
        {"4660 ) 0 [DI] ADD,", "ADD, two memory operands"},
        {"5 #, DS MOV,", "MOV, no segment register form"},
        {"DS AX ADD,", "ADD, no segment register form"},
        {"ES INC,", "INC, no segment register form"},
        {"DS JMP,", "JMP, no segment register form"},
        {"ES DS MOV,", "MOV, two segment registers"},
        {"AX CS MOV,", "MOV, CS cannot be a destination"},
        {"0 [BX] CS MOV,", "MOV, CS cannot be a destination"},
        {"AL DS MOV,", "MOV, operand sizes differ"},
        {"CL DX ADD,", "ADD, operand sizes differ"},
        {"AL 0 [BX] W-PTR MOV,", "MOV, operand sizes differ"},
        {"2 #, AX SHL,", "SHL, shift count must be 1"},
        {"7 #, AX SHR,", "SHR, shift count must be 1"},
        {"AX BX LEA,", "LEA, needs a memory operand and a word register"},
        {"0 [BX] BL LDS,", "LDS, needs a memory operand and a word register"},
        {"BX IN,", "IN, needs the accumulator"},
        // Each operand one cell, exactly as many as the form takes, an
        // immediate first and only where the form has one.
        {"AX 5 #, MOV,", "MOV, the immediate comes first"},
        {"BX 5 #, SUB,", "SUB, the immediate comes first"},
        {"0 [BX] 5 #, MOV,", "MOV, the immediate comes first"},
        {"AX 1 #, SHL,", "SHL, the immediate comes first"},
        {"4660 CALL,", "CALL, a target address needs #,"},
        {"JMP,", "JMP, needs a target"},
        {"CL BL SHL,", "SHL, count is CL or 1"},
        {"CL AX SHL,", "SHL, count is CL or 1"},
        {"AX BX MUL,", "MUL, takes one operand"},
        {"AX 0 [BX] INC,", "INC, takes one operand"},
        {"5 #, NEG,", "NEG, no immediate form"},
        {"5 #, PUSH,", "PUSH, no immediate form"},
        {"AX BX CX ADD,", "ADD, takes two operands"},
        {"AX ADD,", "ADD, takes two operands"},
        {"MOV,", "MOV, takes two operands"},
        {"AX 5 BX MOV,", "MOV, a number among the operands"},
        {"AX BX 5 MOV,", "MOV, a number among the operands"},
        {"AX CBW,", "CBW, takes no operands"},
        {"AX REPZ,", "REPZ, takes no operands"},
        {"33 #, INT,", "INT, takes a number without #,"},
        {"INT,", "INT, needs a number"},
        {"0 [BX] LODS,", "LODS, needs a register"},
        {"AL JMP,", "JMP, needs a word register"},
        {"AL CALL,", "CALL, needs a word register"},
        {"AL PUSH,", "PUSH, needs a word register"},
        {"CS POP,", "POP, CS cannot be a destination"},
        {"256 #, AL IN,", "IN, port must be below 256"},
        {"DX AL IN,", "IN, port is #, or DX"},
        {"[BX] AX MOV,", "[BX] needs a displacement"},
        {"#,", "#, needs a number"},
    };
    for (const auto& [text, message] : refused) {
        SCOPED_TRACE(text);
        for (const auto checking : {Assembler::Checking::Faithful, Assembler::Checking::Strict}) {
            try {
                assemble(text, 0x1000, checking);
                ADD_FAILURE() << "laid";
            } catch (const BuildError& error) {
                EXPECT_EQ(std::string(error.what()), message);
            }
        }
    }
    // What the 8086 has is still laid: next to each refused form above,
    // the one it was meant as.
    EXPECT_EQ(hex_bytes(assemble("CS 0 [BX] MOV, CS AX MOV, CS PUSH, CL SAR,").bytes), "8C 4F 00 8C C8 0E D2 F9");
    EXPECT_EQ(hex_bytes(assemble("5 #, AX MOV, 5 #, BX SUB, 5 #, 0 [BX] MOV, 1 #, AX SHL,").bytes),
              "B8 05 00 81 EB 05 00 C6 07 05 D1 E0");
    EXPECT_EQ(hex_bytes(assemble("BL SHL, AX SHL, BX MUL, 0 [BX] INC, AX NEG, AX PUSH, ES POP,").bytes),
              "D2 E3 D3 E0 F7 E3 FE 07 F7 D8 50 07");
    EXPECT_EQ(hex_bytes(assemble("AX BX ADD, 5 #, AX ADD, AX BX MOV, CBW, 33 INT, AX LODS,").bytes),
              "03 D8 05 05 00 8B D8 98 CD 21 AD");
    EXPECT_EQ(hex_bytes(assemble("AX JMP, BX CALL, 255 #, AL IN, AL IN, 0 [BX] AX MOV,").bytes),
              "FF E0 FF D3 E4 FF EC 8B 07");
}

// Unpaired structure words lay bytes in the system; the kernel build
// refuses them.
TEST(AssemblerStructures, UnpairedStructureWords) {
    EXPECT_EQ(hex_bytes(assemble("0=, IF, 0=, UNTIL,").bytes), "75 00 75 FD");
    for (const char* text : {"0=, IF, 0=, UNTIL,", "BEGIN, THEN,", "BEGIN, ELSE,", "5 0=, WHILE,"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(assemble(text, 0x1000, Assembler::Checking::Strict), BuildError);
    }
}

TEST(AssemblerStructures, StructureWordsLeaveTheOperandStateAlone) {
    const Assembled out = assemble("AX 0=, IF, THEN,");
    EXPECT_EQ(out.flags, 0x111);
    EXPECT_EQ(out.stack, std::vector<std::uint16_t>{0});
}

// A structure word takes its address off the stack as a plain word
// does: with none there the build stops.
TEST(AssemblerErrors, MissingOperandsAreAnUnderflow) {
    for (const char* text : {"THEN,", "0=, UNTIL,"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(assemble(text), StackUnderflow);
    }
}

}  // namespace
}  // namespace vorne::meta::testing
