// A small machine for the processor's unit tests: memory, ports that record
// what they see, a processor, and helpers to lay code and vectors.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "cpu/cpu.hpp"

namespace vorne::testing {

inline constexpr uint16_t kCodeSeg = 0x1000;
inline constexpr uint16_t kStackSeg = 0x2000;
inline constexpr uint16_t kStackTop = 0x1000;
inline constexpr uint16_t kHandlerSeg = 0x3000;

struct PortAccess {
    bool write;
    uint16_t port;
    uint8_t value;
    bool operator==(const PortAccess&) const = default;
};

// Ports that answer reads with `next_in` (then counting up) and record
// every byte transfer; `on_access` lets a test act from inside one.
class RecordingPorts : public PortBus {
public:
    uint8_t in8(uint16_t port) override {
        uint8_t v = next_in++;
        log.push_back({false, port, v});
        if (on_access) on_access();
        return v;
    }
    void out8(uint16_t port, uint8_t value) override {
        log.push_back({true, port, value});
        if (on_access) on_access();
    }

    uint8_t next_in = 0x40;
    std::vector<PortAccess> log;
    std::function<void()> on_access;
};

class Machine {
public:
    Machine() : cpu(memory, ports) {
        auto& r = cpu.regs();
        r.cs = r.ds = r.es = kCodeSeg;
        r.ss = kStackSeg;
        r.sp = kStackTop;
        r.ip = 0x0100;
    }

    // Lays bytes at CS:IP onwards (or at seg:off) and returns the offset
    // after them.
    uint16_t code(std::initializer_list<uint8_t> bytes) { return put(kCodeSeg, 0x0100, bytes); }
    uint16_t put(uint16_t seg, uint16_t off, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) memory.write8(seg, off++, b);
        return off;
    }

    void set_vector(uint8_t vector, uint16_t seg, uint16_t off) {
        memory.write16(0, uint16_t(vector * 4), off);
        memory.write16(0, uint16_t(vector * 4 + 2), seg);
    }

    // The platform's way of serving a vector in C++: the stub ESC, IRET.
    void install_stub(uint8_t vector) {
        const uint16_t off = uint16_t(vector * kServiceStride);
        put(kServiceSegment, off, {0xDB, 0xC0, 0xCF});
        set_vector(vector, kServiceSegment, off);
    }

    // A handler at kHandlerSeg:vector*16 made of the given bytes.
    uint16_t install_handler(uint8_t vector, std::initializer_list<uint8_t> bytes) {
        const uint16_t off = uint16_t(vector * 16);
        put(kHandlerSeg, off, bytes);
        set_vector(vector, kHandlerSeg, off);
        return off;
    }

    uint16_t stack_word(unsigned index) const {
        const auto& r = cpu.regs();
        return memory.read16(r.ss, uint16_t(r.sp + 2 * index));
    }

    Memory memory;
    RecordingPorts ports;
    Cpu cpu;
};

}  // namespace vorne::testing
