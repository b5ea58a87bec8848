#include "asm/code_space.hpp"

#include "asm/cells.hpp"

namespace vorne::meta {

std::uint16_t SegmentCodeSpace::here() const {
    if (here_ > 0xFFFF) throw BuildError("HERE has passed the end of the 64 KB segment");
    return static_cast<std::uint16_t>(here_);
}

void SegmentCodeSpace::lay(std::uint8_t byte) {
    if (here_ > 0xFFFF) throw BuildError("the 64 KB segment is full");
    bytes_[here_] = byte;
    ++here_;
}

void SegmentCodeSpace::set_free_pointer(std::uint32_t here) {
    if (here > 0x10000) throw BuildError("HERE would leave the 64 KB segment");
    here_ = here;
}

}  // namespace vorne::meta
