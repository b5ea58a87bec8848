// The ALU's additions and subtractions against the flags worked out the
// long way, bit by bit of their definitions: every pair of bytes with and
// without a carry, and the words around each boundary where a flag turns
// (the sign, the top carry, the half carry). The single-step records hold
// random operands, which seldom land on those boundaries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/alu.hpp"

namespace vorne::testing {
namespace {

enum class Kind { Add, Sub };

struct Expected {
    uint32_t value;
    uint16_t flags;
};

template <typename T>
uint16_t result_flags(uint32_t r) {
    uint16_t f = 0;
    if (r == 0) f |= flag::ZF;
    if (r & kSignBit<T>) f |= flag::SF;
    unsigned ones = 0;
    for (unsigned b = r & 0xFF; b != 0; b >>= 1) ones += b & 1;
    if (ones % 2 == 0) f |= flag::PF;
    return f;
}

// a + b + carry, or a - b - borrow, as the flags are defined.
template <typename T>
Expected reference(Kind kind, uint32_t a, uint32_t b, uint32_t carry) {
    const uint32_t mask = kMask<T>;
    const uint32_t sign = kSignBit<T>;
    uint32_t r;
    uint16_t f;
    if (kind == Kind::Add) {
        const uint32_t full = a + b + carry;
        r = full & mask;
        f = result_flags<T>(r);
        if (full > mask) f |= flag::CF;
        if ((a ^ r) & (b ^ r) & sign) f |= flag::OF;
    } else {
        r = (a - b - carry) & mask;
        f = result_flags<T>(r);
        if (a < b + carry) f |= flag::CF;
        if ((a ^ b) & (a ^ r) & sign) f |= flag::OF;
    }
    if ((a ^ b ^ r) & 0x10) f |= flag::AF;
    return {r, f};
}

template <typename T>
std::string describe(const char* op, uint32_t a, uint32_t b, uint32_t carry) {
    return std::string(op) + (sizeof(T) == 1 ? " byte " : " word ") + std::to_string(a) + ", " +
           std::to_string(b) + ", carry " + std::to_string(carry);
}

template <typename T>
void expect_same(const char* op, AluOut got, Expected want, uint32_t a, uint32_t b, uint32_t carry) {
    ASSERT_EQ(got.value, want.value) << describe<T>(op, a, b, carry);
    ASSERT_EQ(got.flags.word(), want.flags) << describe<T>(op, a, b, carry);
}

// ADD, ADC, SUB, SBB (and so CMP, NEG and the compares of the string
// instructions, which are SUB) for one pair of operands.
template <typename T>
void check_pair(uint32_t a, uint32_t b) {
    expect_same<T>("ADD", alu::add<T>(a, b, true), reference<T>(Kind::Add, a, b, 0), a, b, 0);
    expect_same<T>("SUB", alu::sub<T>(a, b, true), reference<T>(Kind::Sub, a, b, 0), a, b, 0);
    for (uint32_t c = 0; c < 2; ++c) {
        expect_same<T>("ADC", alu::adc<T>(a, b, c != 0), reference<T>(Kind::Add, a, b, c), a, b, c);
        expect_same<T>("SBB", alu::sbb<T>(a, b, c != 0), reference<T>(Kind::Sub, a, b, c), a, b, c);
    }
}

// INC and DEC set every flag as ADD or SUB of 1 would, but CF stays.
template <typename T>
void check_step(uint32_t a) {
    for (uint32_t c = 0; c < 2; ++c) {
        for (Kind kind : {Kind::Add, Kind::Sub}) {
            Expected want = reference<T>(kind, a, 1, 0);
            want.flags = uint16_t((want.flags & ~flag::CF) | (c ? flag::CF : 0));
            const AluOut got = kind == Kind::Add ? alu::inc<T>(a, c != 0) : alu::dec<T>(a, c != 0);
            expect_same<T>(kind == Kind::Add ? "INC" : "DEC", got, want, a, 1, c);
        }
    }
}

TEST(Alu, EveryPairOfBytesAddsAndSubtractsWithTheFlagsOfTheDefinition) {
    for (uint32_t a = 0; a < 0x100; ++a) {
        for (uint32_t b = 0; b < 0x100; ++b) check_pair<uint8_t>(a, b);
        check_step<uint8_t>(a);
    }
}

TEST(Alu, EveryWordIncrementsAndDecrementsKeepingTheCarry) {
    for (uint32_t a = 0; a < 0x10000; ++a) check_step<uint16_t>(a);
}

TEST(Alu, WordsAroundEachBoundaryAddAndSubtractWithTheFlagsOfTheDefinition) {
    std::vector<uint32_t> edges;
    for (uint32_t base : {0x0000u, 0x000Fu, 0x00FFu, 0x0FFFu, 0x7FFFu, 0xFFFFu}) {
        for (int d = -2; d <= 2; ++d) edges.push_back(uint32_t(base + d) & 0xFFFF);
    }
    for (uint32_t a : edges) {
        for (uint32_t b : edges) check_pair<uint16_t>(a, b);
    }
}

}  // namespace
}  // namespace vorne::testing
