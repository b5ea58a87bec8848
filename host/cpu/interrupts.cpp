// Between instructions: hardware interrupts, the single-step trap, HLT, stop
// requests; entering a vector; the service stubs; the I/O ports.
//
// run() executes slices of instructions through execute(), which runs
// without looking at any of this and ends a slice only after an instruction
// that may have changed it. Single-stepping (TF) and the instruction after a
// segment-register load or STI go one instruction at a time through
// step_boundary().
#include <algorithm>
#include <bit>

#include "core.hpp"

namespace vorne {

void Cpu::enter_interrupt(Exec& f, uint8_t vector) {
    push(current_flags());
    regs_.flags = uint16_t(regs_.flags & ~(flag::IF | flag::TF));
    push(regs_.cs);
    push(f.ip);
    const uint16_t entry = uint16_t(vector * 4u);
    f.ip = load<uint16_t>(0, entry);
    set_code_segment(f, load<uint16_t>(0, uint16_t(entry + 2)));
    halted_ = false;
}

// Between instructions, where regs_ holds IP.
void Cpu::enter_interrupt(uint8_t vector) {
    Exec f = exec_state(false);
    enter_interrupt(f, vector);
    regs_.ip = f.ip;
}

// Lowest vector first, as the interrupt controller ranks its lines.
bool Cpu::take_pending_irq() {
    if (!irq_pending_ || (regs_.flags & flag::IF) == 0) return false;
    for (unsigned word = 0; word < pending_irqs_.size(); ++word) {
        uint64_t bits = pending_irqs_[word];
        if (bits == 0) continue;
        unsigned bit = unsigned(std::countr_zero(bits));
        pending_irqs_[word] = bits & (bits - 1);
        irq_pending_ = false;
        for (uint64_t w : pending_irqs_) irq_pending_ = irq_pending_ || w != 0;
        enter_interrupt(uint8_t(word * 64 + bit));
        return true;
    }
    irq_pending_ = false;
    return false;
}

// One instruction at a boundary that needs care: the trap follows it if TF
// was set when it began, unless it loaded a segment register (then the
// trap waits one more instruction, as interrupts do).
uint64_t Cpu::step_boundary(bool fast) {
    shadow_ = 0;  // the hold on the boundary before this instruction is spent
    const bool trap = (regs_.flags & flag::TF) != 0;
    uint64_t n = execute(1, fast);
    if (trap && (shadow_ & kHoldsTrap) == 0) enter_interrupt(1);
    return n;
}

void Cpu::step() {
    load_flags();
    if ((shadow_ & kHoldsIrq) == 0) take_pending_irq();
    if (!halted_) {
        instructions_ += step_boundary(false);
        if (checkpoint_every_ != 0 && instructions_ % checkpoint_every_ == 0) reach_checkpoint(instructions_);
    }
    save_flags();
}

void Cpu::set_checkpoints(uint64_t every, Checkpoint at) {
    checkpoint_every_ = at ? every : 0;
    checkpoint_ = std::move(at);
}

// Inside step() or run(), where lazy_ holds the arithmetic flags.
void Cpu::reach_checkpoint(uint64_t count) {
    save_flags();
    checkpoint_(*this, count);
    load_flags();
}

Cpu::Stop Cpu::run(uint64_t budget) {
    load_flags();
    notice_platform_writes();
    code_.forget_short_runs();  // what was short may not be so now
    uint64_t done = 0;
    Stop why = Stop::Budget;
    for (;;) {
        if (stop_requested_) {
            stop_requested_ = false;
            why = Stop::Stopped;
            break;
        }
        if ((shadow_ & kHoldsIrq) == 0) take_pending_irq();
        if (halted_) {
            why = Stop::Halted;
            break;
        }
        if (done >= budget) break;
        uint64_t limit = budget - done;
        if (checkpoint_every_ != 0) {
            limit = std::min(limit, checkpoint_every_ - (instructions_ + done) % checkpoint_every_);
        }
        if (plain_) {
            done += step_boundary(false);
        } else if (shadow_ != 0 || (regs_.flags & flag::TF) != 0) {
            done += step_boundary(true);
        } else {
            done += execute(limit, true);
        }
        if (checkpoint_every_ != 0 && (instructions_ + done) % checkpoint_every_ == 0) {
            reach_checkpoint(instructions_ + done);
            notice_platform_writes();
        }
    }
    instructions_ += done;
    save_flags();
    return why;
}

void Cpu::interrupt(uint8_t vector) {
    load_flags();
    enter_interrupt(vector);
    save_flags();
}

void Cpu::raise_irq(uint8_t vector) {
    pending_irqs_[vector / 64] |= uint64_t(1) << (vector % 64);
    irq_pending_ = true;
}

// An ESC whose first byte lies in the stub area calls the platform's
// service. It sees, and may change, everything (regs_ is whole for it); the
// stub's IRET follows.
bool Cpu::escape(Exec& f, uint32_t opcode_address) {
    const uint32_t offset = opcode_address - kServiceBase;
    if (!service_ || opcode_address < kServiceBase || offset >= kServiceAreaSize) return false;
    regs_.ip = f.ip;
    save_flags();
    service_(*this, uint8_t(offset / kServiceStride));
    notice_platform_writes();
    load_flags();
    f.ip = regs_.ip;
    set_code_segment(f, regs_.cs);
    return true;
}

// IN (E4h/E5h/ECh/EDh) and OUT (E6h/E7h/EEh/EFh), byte or word by bit 0.
// Port handlers belong to the platform: they see IP and FLAGS whole, and
// the slice ends after them in case they raised an interrupt or asked to
// stop.
void Cpu::port_io(const Exec& f, uint8_t opcode, uint16_t port) {
    const bool word = (opcode & 1) != 0;
    const bool out = (opcode & 2) != 0;
    regs_.ip = f.ip;
    save_flags();
    if (out) {
        if (word) {
            ports_.out16(port, regs_.ax);
        } else {
            ports_.out8(port, uint8_t(regs_.ax));
        }
    } else if (word) {
        regs_.ax = ports_.in16(port);
    } else {
        reg8(0) = ports_.in8(port);
    }
    notice_platform_writes();
    load_flags();
}

}  // namespace vorne
