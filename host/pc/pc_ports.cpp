#include "pc/pc_ports.hpp"

namespace vorne {

uint8_t PcPorts::in8(uint16_t port) {
    switch (port) {
    case 0x20:
    case 0x21:
        return pic_.read(port);
    case 0x40:
        return timer_.read_counter();
    default:
        return 0xFF;
    }
}

void PcPorts::out8(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x20:
    case 0x21:
        pic_.write(port, value);
        break;
    case 0x40:
        timer_.write_counter(value);
        break;
    case 0x43:
        timer_.write_control(value);
        break;
    default:
        break;
    }
}

}  // namespace vorne
