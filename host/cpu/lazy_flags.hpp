// The six arithmetic flags, kept the way the ALU leaves them: the result and
// a word of carries. Producing them costs two stores; a flag is worked out
// only when something reads it (a jump, PUSHF, an interrupt, the platform).
#pragma once

#include <array>
#include <cstdint>

#include "flags.hpp"

namespace vorne {

namespace detail {

constexpr std::array<uint8_t, 256> make_parity_table() {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned ones = 0;
        for (unsigned b = i; b != 0; b >>= 1) ones += b & 1;
        table[i] = (ones % 2 == 0) ? 1 : 0;
    }
    return table;
}

// 1 where the byte has an even number of set bits (PF set).
inline constexpr std::array<uint8_t, 256> kEvenParity = make_parity_table();

}  // namespace detail

template <typename T>
inline constexpr unsigned kBits = sizeof(T) * 8;

// Width of an operand as a value: the top bit and the mask.
template <typename T>
inline constexpr uint32_t kSignBit = 1u << (kBits<T> - 1);
template <typename T>
inline constexpr uint32_t kMask = (kBits<T> == 8) ? 0xFFu : 0xFFFFu;

struct LazyFlags {
    // The last result, sign-extended to 32 bits: ZF is res == 0, SF its top
    // bit, PF the parity of its low byte.
    uint32_t res = 1;
    // Bit 31: CF. Bit 30: CF xor OF (the carry into the top bit). Bit 19:
    // AF. That is where the carries into the bits of a word land when
    // shifted up so that the carry out of its top bit is bit 31 (a byte's
    // AF is moved there), so an addition's flags cost a shift. Bits 0-7
    // and 8 correct PF and SF when the flags were set from a FLAGS word
    // rather than from a result (ZF and SF both set, say) and are clear
    // otherwise; the other bits mean nothing.
    uint32_t aux = 0;

    constexpr LazyFlags() = default;
    constexpr LazyFlags(uint32_t result, uint32_t carries) : res(result), aux(carries) {}
    constexpr LazyFlags(const LazyFlags&) = default;
    // Field by field: a copy of the whole as one 64-bit move would load
    // what was just stored as two 32-bit halves (a new result is built
    // that way), which the host cannot forward from store to load and
    // stalls on, on every instruction that sets flags.
    constexpr LazyFlags& operator=(const LazyFlags& other) {
        res = other.res;
        aux = other.aux;
        return *this;
    }

    static constexpr uint32_t kCfBit = 31;
    static constexpr uint32_t kPoBit = 30;
    static constexpr uint32_t kAfBit = 19;
    static constexpr uint32_t kSignDelta = 1u << 8;
    static constexpr uint32_t kParityDelta = 0xFFu;

    constexpr bool cf() const { return (aux >> kCfBit) != 0; }
    constexpr bool of() const { return (((aux >> kCfBit) ^ (aux >> kPoBit)) & 1) != 0; }
    bool af() const { return ((aux >> kAfBit) & 1) != 0; }
    bool zf() const { return res == 0; }
    bool sf() const { return (((res >> 31) ^ (aux >> 8)) & 1) != 0; }
    bool pf() const { return detail::kEvenParity[(res ^ aux) & 0xFF] != 0; }

    uint16_t word() const {
        return uint16_t((cf() ? flag::CF : 0) | (pf() ? flag::PF : 0) | (af() ? flag::AF : 0) |
                        (zf() ? flag::ZF : 0) | (sf() ? flag::SF : 0) | (of() ? flag::OF : 0));
    }

    static LazyFlags from_word(uint16_t value) {
        bool c = (value & flag::CF) != 0;
        bool o = (value & flag::OF) != 0;
        bool z = (value & flag::ZF) != 0;
        bool s = (value & flag::SF) != 0;
        bool p = (value & flag::PF) != 0;
        bool a = (value & flag::AF) != 0;
        LazyFlags f;
        f.res = z ? 0 : 1;
        bool natural_pf = detail::kEvenParity[f.res] != 0;
        f.aux = (uint32_t(c) << kCfBit) | (uint32_t(c != o) << kPoBit) | (uint32_t(a) << kAfBit) |
                (s ? kSignDelta : 0) | (natural_pf != p ? 1u : 0);
        return f;
    }

    // Flags of a logical operation: CF, OF and AF clear.
    template <typename T>
    static LazyFlags logic(uint32_t result) {
        return {sign_extend<T>(result), 0};
    }
    // a + b (+ carry) or a - b (- borrow) of width T, whose result `wide`
    // is not yet cut to the width: bit i of a ^ b ^ wide is the carry (or
    // borrow) into bit i, and above the top bit the one out of it.
    template <typename T>
    [[gnu::always_inline]] static LazyFlags arith(uint32_t a, uint32_t b, uint32_t wide) {
        return {sign_extend<T>(wide), carries<T>(a ^ b ^ wide)};
    }

    // Individual changes for the instructions that set flags one by one.
    template <typename T>
    void set_result(uint32_t r) {
        res = sign_extend<T>(r);
        aux &= ~(kSignDelta | kParityDelta);
    }
    constexpr void set_cf(bool c) {
        bool o = of();
        aux = (aux & ~(3u << kPoBit)) | (uint32_t(c) << kCfBit) | (uint32_t(c != o) << kPoBit);
    }
    void set_of(bool o) {
        aux = (aux & ~(1u << kPoBit)) | (uint32_t(cf() != o) << kPoBit);
    }
    void set_af(bool a) { aux = (aux & ~(1u << kAfBit)) | (uint32_t(a) << kAfBit); }

    template <typename T>
    static uint32_t sign_extend(uint32_t v) {
        if constexpr (kBits<T> == 8) {
            return uint32_t(int32_t(int8_t(uint8_t(v))));
        } else {
            return uint32_t(int32_t(int16_t(uint16_t(v))));
        }
    }

    // From the vector of the carries into each bit of width T (and the
    // one out of the top bit above it) to the layout of aux, CF xor OF and
    // CF in bits 30 and 31.
    template <typename T>
    [[gnu::always_inline]] static uint32_t carries(uint32_t into) {
        if constexpr (kBits<T> == 8) {
            return (into << 23) | ((into << 15) & (1u << kAfBit));
        } else {
            return into << 15;
        }
    }
};

}  // namespace vorne
