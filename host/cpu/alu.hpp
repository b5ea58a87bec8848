// The eight ALU operations of the 8086 (ADD OR ADC SBB AND SUB XOR CMP, in the
// order of the opcode's operation field) as small pure functions of width T,
// gathered in a table indexed by that field.
#pragma once

#include <array>
#include <cstdint>

#include "lazy_flags.hpp"

namespace vorne {

struct AluOut {
    uint32_t value;   // the result, of the operation's width
    LazyFlags flags;  // the arithmetic flags it leaves
};

namespace alu {

template <typename T>
[[gnu::always_inline]] inline AluOut add(uint32_t a, uint32_t b, bool) {
    uint32_t r = (a + b) & kMask<T>;
    return {r, LazyFlags::add<T>(a, b, r)};
}
template <typename T>
[[gnu::always_inline]] inline AluOut adc(uint32_t a, uint32_t b, bool carry) {
    uint32_t r = (a + b + carry) & kMask<T>;
    return {r, LazyFlags::add<T>(a, b, r)};
}
template <typename T>
[[gnu::always_inline]] inline AluOut sub(uint32_t a, uint32_t b, bool) {
    uint32_t r = (a - b) & kMask<T>;
    return {r, LazyFlags::sub<T>(a, b, r)};
}
template <typename T>
[[gnu::always_inline]] inline AluOut sbb(uint32_t a, uint32_t b, bool borrow) {
    uint32_t r = (a - b - borrow) & kMask<T>;
    return {r, LazyFlags::sub<T>(a, b, r)};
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

// INC and DEC leave CF as it was.
template <typename T>
[[gnu::always_inline]] inline AluOut inc(uint32_t a, bool carry) {
    AluOut out = add<T>(a, 1, false);
    out.flags.set_cf(carry);
    return out;
}
template <typename T>
[[gnu::always_inline]] inline AluOut dec(uint32_t a, bool carry) {
    AluOut out = sub<T>(a, 1, false);
    out.flags.set_cf(carry);
    return out;
}

// Operands are zero-extended values of width T; the carry is CF before.
using Fn = AluOut (*)(uint32_t a, uint32_t b, bool carry);

template <typename T>
inline constexpr std::array<Fn, 8> kOps = {add<T>, or_<T>, adc<T>, sbb<T>,
                                           and_<T>, sub<T>, xor_<T>, sub<T>};

// CMP (field 7) only sets the flags.
inline constexpr uint8_t kCmp = 7;
constexpr bool writes_result(unsigned op) { return op != kCmp; }

}  // namespace alu
}  // namespace vorne
