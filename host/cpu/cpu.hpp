// The 8086 in real mode. Public interface shared by the platform, the
// conformance runner and the benchmarks; the decoder and execution units live
// behind it in this folder.
#pragma once

#include <cstdint>
#include <functional>

#include "memory.hpp"
#include "ports.hpp"

namespace vorne {

// Field order is that of the single-step test records.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t cs = 0, ss = 0, ds = 0, es = 0;
    uint16_t sp = 0, bp = 0, si = 0, di = 0;
    uint16_t ip = 0, flags = 0xF002;
};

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
// Bits 1 and 12-15 always read as set on the 8086.
inline constexpr uint16_t kFixedOnes = 0xF002;
}  // namespace flag

// The platform serves chosen interrupt vectors in C++ through stubs in a ROM
// segment. The stub for vector n sits at kServiceSegment:(n * kServiceStride)
// and is the ESC instruction DB C0 followed by IRET (CF). When the processor
// executes an ESC opcode whose first byte lies inside the stub area and a
// service handler is installed, it calls the handler with n before it goes on
// to the IRET. Guest code may repoint or chain a vector like any other.
// Nothing else costs anything: the check sits on the ESC opcodes only.
inline constexpr uint16_t kServiceSegment = 0xF000;
inline constexpr uint16_t kServiceStride = 4;
inline constexpr uint32_t kServiceBase = uint32_t(kServiceSegment) << 4;
inline constexpr uint32_t kServiceAreaSize = 256 * kServiceStride;

class Cpu {
public:
    enum class Stop {
        Budget,   // the instruction budget ran out
        Halted,   // HLT with no interrupt that can be taken
        Stopped,  // request_stop() was called (by a service, usually)
    };

    using ServiceHandler = std::function<void(Cpu&, uint8_t vector)>;

    Cpu(Memory& memory, PortBus& ports);

    Registers& regs() { return regs_; }
    const Registers& regs() const { return regs_; }
    Memory& memory() { return memory_; }

    // FLAGS as the guest would read them (PUSHF), and a way to set them.
    uint16_t flags() const;
    void set_flags(uint16_t value);

    // Execute one instruction: prefixes and their instruction count as one,
    // a repeated string instruction runs to completion. Takes a pending
    // hardware interrupt (IF set) or the single-step trap (TF) as the 8086
    // does, between instructions.
    void step();

    // Execute until `budget` instructions have run, the processor halts with
    // nothing to wake it, or a stop is requested.
    Stop run(uint64_t budget);

    // Enter interrupt `vector` now, as INT n does: push FLAGS, CS, IP, clear
    // IF and TF, load CS:IP from the vector table.
    void interrupt(uint8_t vector);

    // Hardware interrupt request from the platform: taken before the next
    // instruction once IF is set; wakes a halted processor.
    void raise_irq(uint8_t vector);

    void request_stop() { stop_requested_ = true; }
    bool halted() const { return halted_; }

    // Instructions executed since construction.
    uint64_t instructions() const { return instructions_; }

    void set_service_handler(ServiceHandler handler) { service_ = std::move(handler); }

private:
    // The execution core (decode, ALU, string, flow, interrupts) lives in
    // this folder's .cpp files; the members below are its state.
    Memory& memory_;
    PortBus& ports_;
    Registers regs_;
    ServiceHandler service_;
    bool stop_requested_ = false;
    bool halted_ = false;
    uint64_t instructions_ = 0;
};

}  // namespace vorne
