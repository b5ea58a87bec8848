#pragma once
// Where the assembler lays its bytes: the image being built, or a scratch
// segment in tests. Addresses are offsets in one 64 KB segment.

#include <array>
#include <cstdint>

namespace vorne::meta {

class CodeSpace {
public:
    virtual ~CodeSpace() = default;
    virtual std::uint16_t here() const = 0;
    virtual void lay(std::uint8_t byte) = 0;
    virtual std::uint8_t read(std::uint16_t address) const = 0;
    virtual void patch(std::uint16_t address, std::uint8_t byte) = 0;

    void lay_cell(std::uint16_t cell) {
        lay(static_cast<std::uint8_t>(cell & 0xFF));
        lay(static_cast<std::uint8_t>(cell >> 8));
    }
};

// A plain 64 KB segment with a free pointer; laying past its end is refused.
class SegmentCodeSpace : public CodeSpace {
public:
    explicit SegmentCodeSpace(std::uint16_t origin = 0) : here_(origin) {}

    std::uint16_t here() const override;
    void lay(std::uint8_t byte) override;
    std::uint8_t read(std::uint16_t address) const override { return bytes_[address]; }
    void patch(std::uint16_t address, std::uint8_t byte) override { bytes_[address] = byte; }

    // HERE may stand just past the last byte (0x10000) once the segment is full.
    std::uint32_t free_pointer() const { return here_; }
    void set_free_pointer(std::uint32_t here);
    const std::array<std::uint8_t, 0x10000>& bytes() const { return bytes_; }

private:
    std::array<std::uint8_t, 0x10000> bytes_{};
    std::uint32_t here_;
};

}  // namespace vorne::meta
