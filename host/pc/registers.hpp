// Byte halves and flag bits of the processor's registers, as the services
// read their arguments and leave their results.
#pragma once

#include <cstdint>

#include "cpu/cpu.hpp"

namespace vorne {

constexpr uint8_t low(uint16_t word) { return uint8_t(word); }
constexpr uint8_t high(uint16_t word) { return uint8_t(word >> 8); }
constexpr uint16_t word_of(uint8_t high_byte, uint8_t low_byte) {
    return uint16_t((high_byte << 8) | low_byte);
}
inline void set_low(uint16_t& word, uint8_t value) { word = uint16_t((word & 0xFF00) | value); }
inline void set_high(uint16_t& word, uint8_t value) { word = uint16_t((word & 0x00FF) | (value << 8)); }

inline void set_flag(Registers& regs, uint16_t bit, bool on) {
    regs.flags = uint16_t(on ? (regs.flags | bit) : (regs.flags & ~bit));
}
inline bool flag_set(const Registers& regs, uint16_t bit) { return (regs.flags & bit) != 0; }

}  // namespace vorne
