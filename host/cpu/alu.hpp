// The eight ALU operations of the 8086 (ADD OR ADC SBB AND SUB XOR CMP, in the
// order of the opcode's operation field) as small pure functions of width T,
// chosen by that field at compile time.
#pragma once

#include <cstdint>

#include "lazy_flags.hpp"

namespace vorne {

struct AluOut {
    uint32_t value;   // the result, of the operation's width
    LazyFlags flags;  // the arithmetic flags it leaves
};

namespace alu {

template <typename T>
[[gnu::always_inline]] inline AluOut arith(uint32_t a, uint32_t b, uint32_t wide) {
    return {wide & kMask<T>, LazyFlags::arith<T>(a, b, wide)};
}

template <typename T>
[[gnu::always_inline]] inline AluOut add(uint32_t a, uint32_t b, bool) {
    return arith<T>(a, b, a + b);
}
template <typename T>
[[gnu::always_inline]] inline AluOut adc(uint32_t a, uint32_t b, bool carry) {
    return arith<T>(a, b, a + b + carry);
}
template <typename T>
[[gnu::always_inline]] inline AluOut sub(uint32_t a, uint32_t b, bool) {
    return arith<T>(a, b, a - b);
}
template <typename T>
[[gnu::always_inline]] inline AluOut sbb(uint32_t a, uint32_t b, bool borrow) {
    return arith<T>(a, b, a - b - borrow);
}
template <typename T>
[[gnu::always_inline]] inline AluOut and_(uint32_t a, uint32_t b, bool) {
    uint32_t r = a & b;
    return {r, LazyFlags::logic<T>(r)};
}
template <typename T>
[[gnu::always_inline]] inline AluOut or_(uint32_t a, uint32_t b, bool) {
    uint32_t r = a | b;
    return {r, LazyFlags::logic<T>(r)};
}
template <typename T>
[[gnu::always_inline]] inline AluOut xor_(uint32_t a, uint32_t b, bool) {
    uint32_t r = a ^ b;
    return {r, LazyFlags::logic<T>(r)};
}

// INC and DEC leave CF as it was. The carries put the carry out of the top
// bit in bit 31 and the one into it in bit 30, whose xor is OF; where the
// carry out differs from the old CF, flipping both bits puts the old CF in
// bit 31 and keeps their xor.
template <typename T>
[[gnu::always_inline]] inline LazyFlags step_flags(uint32_t a, uint32_t wide, bool carry) {
    const uint32_t c = LazyFlags::carries<T>(a ^ 1u ^ wide);
    const uint32_t differs = uint32_t(int32_t(c ^ (uint32_t(carry) << LazyFlags::kCfBit)) >> 31);
    return {LazyFlags::sign_extend<T>(wide), c ^ (differs << LazyFlags::kPoBit)};
}
// The same with the flags before given whole (only their CF counts), as
// the processor holds them: one masking less.
template <typename T>
[[gnu::always_inline]] inline LazyFlags step_flags(uint32_t a, uint32_t wide, const LazyFlags& before) {
    const uint32_t c = LazyFlags::carries<T>(a ^ 1u ^ wide);
    const uint32_t differs = uint32_t(int32_t(c ^ before.aux) >> 31);
    return {LazyFlags::sign_extend<T>(wide), c ^ (differs << LazyFlags::kPoBit)};
}
template <typename T>
[[gnu::always_inline]] inline AluOut inc(uint32_t a, bool carry) {
    return {(a + 1) & kMask<T>, step_flags<T>(a, a + 1, carry)};
}
template <typename T>
[[gnu::always_inline]] inline AluOut dec(uint32_t a, bool carry) {
    return {(a - 1) & kMask<T>, step_flags<T>(a, a - 1, carry)};
}

// The operation of field `Operation` (ADD OR ADC SBB AND SUB XOR CMP) on
// zero-extended values of width T; the carry is CF before. Chosen at
// compile time, so that it is inlined where it runs.
template <unsigned Operation, typename T>
[[gnu::always_inline]] inline AluOut operate(uint32_t a, uint32_t b, bool carry) {
    static_assert(Operation < 8);
    if constexpr (Operation == 0) {
        return add<T>(a, b, carry);
    } else if constexpr (Operation == 1) {
        return or_<T>(a, b, carry);
    } else if constexpr (Operation == 2) {
        return adc<T>(a, b, carry);
    } else if constexpr (Operation == 3) {
        return sbb<T>(a, b, carry);
    } else if constexpr (Operation == 4) {
        return and_<T>(a, b, carry);
    } else if constexpr (Operation == 6) {
        return xor_<T>(a, b, carry);
    } else {
        return sub<T>(a, b, carry);
    }
}

// CMP (field 7) only sets the flags.
inline constexpr uint8_t kCmp = 7;
constexpr bool writes_result(unsigned op) { return op != kCmp; }

}  // namespace alu
}  // namespace vorne
