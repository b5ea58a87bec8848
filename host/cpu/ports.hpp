// The I/O port space as the processor sees it. The platform claims the ports
// it models; an unclaimed port reads FFh and ignores writes.
#pragma once

#include <cstdint>

namespace vorne {

class PortBus {
public:
    virtual ~PortBus() = default;

    virtual uint8_t in8(uint16_t /*port*/) { return 0xFF; }
    virtual void out8(uint16_t /*port*/, uint8_t /*value*/) {}

    // A word transfer is two byte transfers, low port first.
    virtual uint16_t in16(uint16_t port) {
        uint8_t low = in8(port);
        return uint16_t(low | (in8(uint16_t(port + 1)) << 8));
    }
    virtual void out16(uint16_t port, uint16_t value) {
        out8(port, uint8_t(value));
        out8(uint16_t(port + 1), uint8_t(value >> 8));
    }
};

}  // namespace vorne
