// The PC's I/O ports as the processor sees them: the interval timer and the
// interrupt controller; every other port reads FFh and ignores writes.
#pragma once

#include "cpu/ports.hpp"
#include "pc/timer.hpp"

namespace vorne {

class PcPorts : public PortBus {
public:
    PcPorts(IntervalTimer& timer, InterruptController& pic) : timer_(timer), pic_(pic) {}

    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;

private:
    IntervalTimer& timer_;
    InterruptController& pic_;
};

}  // namespace vorne
