// The system's primitives as run() knows them: the bytes of each, where the
// kernel lays it, and the instructions on its longest path. primitives.cpp
// runs a primitive in one turn only when the bytes at the address that NEXT
// reached are exactly these. The build compares every pattern with the
// kernel image through its map (tests/cpu/check_primitives.cpp) and fails,
// naming the primitive, when the kernel no longer lays these bytes; the
// lockstep tests take the primitives from the kernel the same way.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cpu.hpp"

namespace vorne {

struct PrimitivePattern {
    static constexpr int16_t kAny = -1;  // a byte that may hold anything (an immediate)
    static constexpr unsigned kMaxLength = 56;

    // Where the kernel lays the pattern, as its map tells.
    enum class Site : uint8_t {
        None,            // kNoPrimitive
        Words,           // the code of each word in `names`
        ConstantFields,  // the code field of every constant
        ColonFields,     // the code field of every colon definition
    };

    Cpu::Primitive kind;
    Site site;
    std::string_view names;  // the words' names, separated by blanks
    uint8_t length;
    // Instructions on the longest path, NEXT included; for a looping
    // primitive, the least budget it starts with (its loop minds the rest).
    uint8_t longest;
    std::array<int16_t, kMaxLength> bytes;
    // Where in the word the pattern starts: a loop's entry inside it.
    uint8_t offset = 0;

    // The name to report the pattern by.
    std::string title() const {
        if (site == Site::ConstantFields) return "CONSTANT's code field";
        if (site == Site::ColonFields) return "a colon definition's code field";
        if (offset != 0) return "the loop inside " + std::string(names);
        return std::string(names);
    }
};

namespace primitive_bytes {
inline constexpr int16_t X = PrimitivePattern::kAny;
using P = PrimitivePattern;
using S = PrimitivePattern::Site;

// In the order of Cpu::Primitive. NEXT is LODSW; JMP AX (AD FF E0).
inline constexpr PrimitivePattern kAll[] = {
    {Cpu::kNoPrimitive, S::None, "", 0, 0, {}},
    // JMP DOCOL
    {Cpu::kJumpNear, S::ColonFields, "", 3, 1, {0xE9, X, X}},
    // PUSH BX; LODSW; MOV BX,AX; NEXT
    {Cpu::kLit, S::Words, "LIT", 7, 5, {0x53, 0xAD, 0x8B, 0xD8, 0xAD, 0xFF, 0xE0}},
    // PUSH BX; XCHG AX,BX; ADD BX,3; NEXT
    {Cpu::kDoVar, S::Words, "DOVAR", 9, 5, {0x53, 0x93, 0x81, 0xC3, 0x03, 0x00, 0xAD, 0xFF, 0xE0}},
    // OR BX,BX; POP BX; JNZ +5; MOV SI,[SI]; NEXT; INC SI; INC SI; NEXT
    {Cpu::kQueryBranch, S::Words, "?BRANCH", 15, 7,
     {0x0B, 0xDB, 0x5B, 0x75, 0x05, 0x8B, 0x34, 0xAD, 0xFF, 0xE0, 0x46, 0x46, 0xAD, 0xFF, 0xE0}},
    // MOV SI,[SI]; NEXT
    {Cpu::kBranch, S::Words, "BRANCH", 5, 3, {0x8B, 0x34, 0xAD, 0xFF, 0xE0}},
    // XCHG SP,BP; PUSH SI; XCHG SP,BP; XCHG AX,SI; ADD SI,3; NEXT
    {Cpu::kDoCol, S::Words, "DOCOL", 13, 7,
     {0x87, 0xE5, 0x56, 0x87, 0xE5, 0x96, 0x81, 0xC6, 0x03, 0x00, 0xAD, 0xFF, 0xE0}},
    // XCHG SP,BP; PUSH BX; XCHG SP,BP; POP BX; MOV SI,[SI]; NEXT
    {Cpu::kFor, S::Words, "(FOR)", 11, 7, {0x87, 0xE5, 0x53, 0x87, 0xE5, 0x5B, 0x8B, 0x34, 0xAD, 0xFF, 0xE0}},
    // SUB [BP+0],1; JC +5; MOV SI,[SI]; NEXT; INC BP; INC BP; INC SI; INC SI; NEXT
    {Cpu::kNext, S::Words, "(NEXT)", 19, 8,
     {0x81, 0x6E, 0x00, 0x01, 0x00, 0x72, 0x05, 0x8B, 0x34, 0xAD,
      0xFF, 0xE0, 0x45, 0x45, 0x46, 0x46, 0xAD, 0xFF, 0xE0}},
    // XCHG SP,BP; POP SI; XCHG SP,BP; NEXT
    {Cpu::kExit, S::Words, "EXIT", 8, 5, {0x87, 0xE5, 0x5E, 0x87, 0xE5, 0xAD, 0xFF, 0xE0}},
    // PUSH BX; MOV BX,[BP+0]; NEXT
    {Cpu::kFetchIndex, S::Words, "I R@", 7, 4, {0x53, 0x8B, 0x5E, 0x00, 0xAD, 0xFF, 0xE0}},
    // PUSH BX; MOV BX,x; NEXT
    {Cpu::kConstant, S::ConstantFields, "", 7, 4, {0x53, 0xBB, X, X, 0xAD, 0xFF, 0xE0}},
    // POP AX; ADD BX,AX; NEXT
    {Cpu::kPlus, S::Words, "+", 6, 4, {0x58, 0x03, 0xD8, 0xAD, 0xFF, 0xE0}},
    // POP AX; SUB AX,BX; MOV BX,AX; NEXT
    {Cpu::kMinus, S::Words, "-", 8, 5, {0x58, 0x2B, 0xC3, 0x8B, 0xD8, 0xAD, 0xFF, 0xE0}},
    // POP AX; MUL BX; MOV BX,AX; NEXT
    {Cpu::kTimes, S::Words, "*", 8, 5, {0x58, 0xF7, 0xE3, 0x8B, 0xD8, 0xAD, 0xFF, 0xE0}},
    // POP AX; AND BX,AX / OR BX,AX / XOR BX,AX; NEXT
    {Cpu::kAnd, S::Words, "AND", 6, 4, {0x58, 0x23, 0xD8, 0xAD, 0xFF, 0xE0}},
    {Cpu::kOr, S::Words, "OR", 6, 4, {0x58, 0x0B, 0xD8, 0xAD, 0xFF, 0xE0}},
    {Cpu::kXor, S::Words, "XOR", 6, 4, {0x58, 0x33, 0xD8, 0xAD, 0xFF, 0xE0}},
    // INC BX / DEC BX; NEXT
    {Cpu::kOnePlus, S::Words, "1+", 4, 3, {0x43, 0xAD, 0xFF, 0xE0}},
    {Cpu::kOneMinus, S::Words, "1-", 4, 3, {0x4B, 0xAD, 0xFF, 0xE0}},
    // SUB BX,1; SBB BX,BX; NEXT
    {Cpu::kZeroEquals, S::Words, "0=", 9, 4, {0x81, 0xEB, 0x01, 0x00, 0x1B, 0xDB, 0xAD, 0xFF, 0xE0}},
    // POP AX; CMP AX,BX; MOV BX,0; JGE +1; DEC BX; NEXT
    {Cpu::kLess, S::Words, "<", 12, 7,
     {0x58, 0x3B, 0xC3, 0xBB, 0x00, 0x00, 0x7D, 0x01, 0x4B, 0xAD, 0xFF, 0xE0}},
    // PUSH BX; NEXT
    {Cpu::kDup, S::Words, "DUP", 4, 3, {0x53, 0xAD, 0xFF, 0xE0}},
    // POP BX; NEXT
    {Cpu::kDrop, S::Words, "DROP", 4, 3, {0x5B, 0xAD, 0xFF, 0xE0}},
    // POP BX; POP BX; NEXT
    {Cpu::kTwoDrop, S::Words, "2DROP", 5, 4, {0x5B, 0x5B, 0xAD, 0xFF, 0xE0}},
    // POP AX; PUSH BX; MOV BX,AX; NEXT
    {Cpu::kSwap, S::Words, "SWAP", 7, 5, {0x58, 0x53, 0x8B, 0xD8, 0xAD, 0xFF, 0xE0}},
    // POP AX; PUSH AX; PUSH BX; MOV BX,AX; NEXT
    {Cpu::kOver, S::Words, "OVER", 8, 6, {0x58, 0x50, 0x53, 0x8B, 0xD8, 0xAD, 0xFF, 0xE0}},
    // POP DX; POP AX; PUSH DX; PUSH BX; MOV BX,AX; NEXT
    {Cpu::kRot, S::Words, "ROT", 9, 7, {0x5A, 0x58, 0x52, 0x53, 0x8B, 0xD8, 0xAD, 0xFF, 0xE0}},
    // MOV BX,[BX]; NEXT
    {Cpu::kFetch, S::Words, "@", 5, 3, {0x8B, 0x1F, 0xAD, 0xFF, 0xE0}},
    // POP AX; MOV [BX],AX; POP BX; NEXT
    {Cpu::kStore, S::Words, "!", 7, 5, {0x58, 0x89, 0x07, 0x5B, 0xAD, 0xFF, 0xE0}},
    // MOV BL,[BX]; XOR BH,BH; NEXT
    {Cpu::kCFetch, S::Words, "C@", 7, 4, {0x8A, 0x1F, 0x32, 0xFF, 0xAD, 0xFF, 0xE0}},
    // POP AX; MOV [BX],AL; POP BX; NEXT
    {Cpu::kCStore, S::Words, "C!", 7, 5, {0x58, 0x88, 0x07, 0x5B, 0xAD, 0xFF, 0xE0}},
    // POP AX; SUB AX,BX; SBB BX,BX; NEXT
    {Cpu::kULess, S::Words, "U<", 8, 5, {0x58, 0x2B, 0xC3, 0x1B, 0xDB, 0xAD, 0xFF, 0xE0}},
    // POP AX; CMP AX,BX; JGE +2; MOV BX,AX; NEXT
    {Cpu::kMin, S::Words, "MIN", 10, 6, {0x58, 0x3B, 0xC3, 0x7D, 0x02, 0x8B, 0xD8, 0xAD, 0xFF, 0xE0}},
    // POP AX; SUB BX,AX; SUB BX,1; SBB BX,BX; NEXT
    {Cpu::kEquals, S::Words, "=", 12, 6,
     {0x58, 0x2B, 0xD8, 0x81, 0xEB, 0x01, 0x00, 0x1B, 0xDB, 0xAD, 0xFF, 0xE0}},
    // PUSH BX; XCHG SP,BP; POP BX; XCHG SP,BP; NEXT
    {Cpu::kPop, S::Words, "POP", 9, 6, {0x53, 0x87, 0xE5, 0x5B, 0x87, 0xE5, 0xAD, 0xFF, 0xE0}},
    // XCHG SP,BP; PUSH BX; XCHG SP,BP; POP BX; NEXT
    {Cpu::kPush, S::Words, "PUSH", 9, 6, {0x87, 0xE5, 0x53, 0x87, 0xE5, 0x5B, 0xAD, 0xFF, 0xE0}},
    // POP AX; PUSH AX; PUSH BX; PUSH AX; NEXT
    {Cpu::kTwoDup, S::Words, "2DUP", 7, 6, {0x58, 0x50, 0x53, 0x50, 0xAD, 0xFF, 0xE0}},
    // SHL BX,1; SBB BX,BX; NEXT
    {Cpu::kZeroLess, S::Words, "0<", 7, 4, {0xD1, 0xE3, 0x1B, 0xDB, 0xAD, 0xFF, 0xE0}},
    // OR BX,BX; JZ +1; PUSH BX; NEXT
    {Cpu::kQueryDup, S::Words, "?DUP", 8, 5, {0x0B, 0xDB, 0x74, 0x01, 0x53, 0xAD, 0xFF, 0xE0}},
    // POP AX; CMP AX,BX; MOV BX,0; JLE +1; DEC BX; NEXT
    {Cpu::kGreater, S::Words, ">", 12, 7,
     {0x58, 0x3B, 0xC3, 0xBB, 0x00, 0x00, 0x7E, 0x01, 0x4B, 0xAD, 0xFF, 0xE0}},
    // POP AX; NEXT
    {Cpu::kNip, S::Words, "NIP", 4, 3, {0x58, 0xAD, 0xFF, 0xE0}},
    // MOV AL,[BX]; XOR AH,AH; INC BX; PUSH BX; MOV BX,AX; NEXT
    {Cpu::kCFetchPlus, S::Words, "C@+", 11, 7,
     {0x8A, 0x07, 0x32, 0xE4, 0x43, 0x53, 0x8B, 0xD8, 0xAD, 0xFF, 0xE0}},
    // The dictionary search, from its entry and from the top of its loop
    // (where a search cut short by the budget is taken up again):
    //   PUSH DS; POP ES; MOV AX,CONTEXT; SUB AX,BX; MOV BX,AX; POP DX; PUSH SI
    // loop:
    //   MOV BX,[BX]; OR BX,BX; JZ none; MOV SI,DX; LEA DI,[BX+2]; XOR CX,CX;
    //   MOV CL,[SI]; INC CX; REPZ CMPSB; JNZ next;
    //   CMP BYTE [DI],D6h; JNZ +3; MOV DI,[DI+1]; POP SI; PUSH DI; XOR BX,BX; NEXT
    //   next: JMP loop
    //   none: POP SI; PUSH DX; MOV BX,-1; NEXT
    {Cpu::kFind, S::Words, "-FIND", 56, 7 + 18,
     {0x1E, 0x07, 0xB8, X,    X,    0x2B, 0xC3, 0x8B, 0xD8, 0x5A, 0x56,
      0x8B, 0x1F, 0x0B, 0xDB, 0x74, 0x1F, 0x8B, 0xF2, 0x8D, 0x7F, 0x02, 0x33, 0xC9, 0x8A, 0x0C, 0x41,
      0xF3, 0xA6, 0x75, 0x0F, 0x80, 0x3D, 0xD6, 0x75, 0x03, 0x8B, 0x7D, 0x01, 0x5E, 0x57, 0x33, 0xDB,
      0xAD, 0xFF, 0xE0, 0xEB, 0xDB, 0x5E, 0x52, 0xBB, 0xFF, 0xFF, 0xAD, 0xFF, 0xE0}},
    {Cpu::kFindLoop, S::Words, "-FIND", 45, 18,
     {0x8B, 0x1F, 0x0B, 0xDB, 0x74, 0x1F, 0x8B, 0xF2, 0x8D, 0x7F, 0x02, 0x33, 0xC9, 0x8A, 0x0C, 0x41,
      0xF3, 0xA6, 0x75, 0x0F, 0x80, 0x3D, 0xD6, 0x75, 0x03, 0x8B, 0x7D, 0x01, 0x5E, 0x57, 0x33, 0xDB,
      0xAD, 0xFF, 0xE0, 0xEB, 0xDB, 0x5E, 0x52, 0xBB, 0xFF, 0xFF, 0xAD, 0xFF, 0xE0},
     11},
    // The string compare:
    //   MOV CX,BX; POP DI; POP AX; MOV DX,SI; MOV SI,AX; PUSH DS; POP ES; XOR BX,BX;
    //   JCXZ done; REPZ CMPSB; JZ done; MOV BX,-1; JC done; MOV BX,1; done: MOV SI,DX; NEXT
    {Cpu::kComp, S::Words, "COMP", 31, 17,
     {0x8B, 0xCB, 0x5F, 0x58, 0x8B, 0xD6, 0x8B, 0xF0, 0x1E, 0x07, 0x33, 0xDB, 0xE3, 0x0C, 0xF3, 0xA6,
      0x74, 0x08, 0xBB, 0xFF, 0xFF, 0x72, 0x03, 0xBB, 0x01, 0x00, 0x8B, 0xF2, 0xAD, 0xFF, 0xE0}},
    // The scans past a run of one byte and up to the next of it:
    //   MOV AX,BX; POP CX; POP DI; PUSH DS; POP ES; JCXZ done;
    //   REPZ SCASB; JZ done / REPNZ SCASB; JNZ done; DEC DI; INC CX; done: PUSH DI; MOV BX,CX; NEXT
    {Cpu::kSkipEqual, S::Words, "-LEADING=", 20, 14,
     {0x8B, 0xC3, 0x59, 0x5F, 0x1E, 0x07, 0xE3, 0x06, 0xF3, 0xAE, 0x74, 0x02, 0x4F, 0x41, 0x57, 0x8B,
      0xD9, 0xAD, 0xFF, 0xE0}},
    {Cpu::kSkipOther, S::Words, "-LEADING<>", 20, 14,
     {0x8B, 0xC3, 0x59, 0x5F, 0x1E, 0x07, 0xE3, 0x06, 0xF2, 0xAE, 0x75, 0x02, 0x4F, 0x41, 0x57, 0x8B,
      0xD9, 0xAD, 0xFF, 0xE0}},
};
}  // namespace primitive_bytes

static_assert(std::size(primitive_bytes::kAll) == Cpu::kPrimitiveKinds);
static_assert([] {
    for (unsigned k = 0; k < Cpu::kPrimitiveKinds; ++k) {
        if (primitive_bytes::kAll[k].kind != k) return false;
    }
    return true;
}(), "the patterns are in the order of Cpu::Primitive");

// Every pattern, indexed by Cpu::Primitive.
inline constexpr std::span<const PrimitivePattern> primitive_patterns() { return primitive_bytes::kAll; }

}  // namespace vorne
