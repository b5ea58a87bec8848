// The bits of the FLAGS word, named once for the processor and the platform.
#pragma once

#include <cstdint>

namespace vorne {

namespace flag {
inline constexpr uint16_t CF = 0x0001;
inline constexpr uint16_t PF = 0x0004;
inline constexpr uint16_t AF = 0x0010;
inline constexpr uint16_t ZF = 0x0040;
inline constexpr uint16_t SF = 0x0080;
inline constexpr uint16_t TF = 0x0100;
inline constexpr uint16_t IF = 0x0200;
inline constexpr uint16_t DF = 0x0400;
inline constexpr uint16_t OF = 0x0800;
// The six that arithmetic sets, which the processor keeps lazily.
inline constexpr uint16_t kArithmetic = CF | PF | AF | ZF | SF | OF;
// Bits 1 and 12-15 always read as set on the 8086, bits 3 and 5 as clear.
inline constexpr uint16_t kFixedOnes = 0xF002;
inline constexpr uint16_t kDefined = kArithmetic | TF | IF | DF;
}  // namespace flag

// FLAGS as the 8086 stores them.
constexpr uint16_t normalize_flags(uint16_t value) { return uint16_t((value & flag::kDefined) | flag::kFixedOnes); }

}  // namespace vorne
