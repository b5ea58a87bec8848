// The PC's 1 MB of memory: a 20-bit address space that wraps at the top.
#pragma once

#include <cstdint>
#include <memory>

namespace vorne {

inline constexpr uint32_t kMemorySize = 1u << 20;
inline constexpr uint32_t kAddressMask = kMemorySize - 1;

// Linear address of seg:off, wrapped to 20 bits as the 8086 forms it.
constexpr uint32_t linear(uint16_t seg, uint16_t off) {
    return ((uint32_t(seg) << 4) + off) & kAddressMask;
}

class Memory {
public:
    Memory() : bytes_(new uint8_t[kMemorySize]()) {}

    uint8_t read8(uint32_t address) const { return bytes_[address & kAddressMask]; }
    void write8(uint32_t address, uint8_t value) { bytes_[address & kAddressMask] = value; }

    uint8_t read8(uint16_t seg, uint16_t off) const { return read8(linear(seg, off)); }
    void write8(uint16_t seg, uint16_t off, uint8_t value) { write8(linear(seg, off), value); }

    // A word at offset FFFFh takes its high byte from offset 0 of the same segment.
    uint16_t read16(uint16_t seg, uint16_t off) const {
        return uint16_t(read8(seg, off) | (read8(seg, uint16_t(off + 1)) << 8));
    }
    void write16(uint16_t seg, uint16_t off, uint16_t value) {
        write8(seg, off, uint8_t(value));
        write8(seg, uint16_t(off + 1), uint8_t(value >> 8));
    }

    // Direct access for loaders, front ends and tests; never past kMemorySize.
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }

    void clear();

private:
    std::unique_ptr<uint8_t[]> bytes_;
};

inline void Memory::clear() {
    for (uint32_t i = 0; i < kMemorySize; ++i) bytes_[i] = 0;
}

}  // namespace vorne
