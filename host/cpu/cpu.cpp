// Construction and the FLAGS word as the outside world sees it.
#include "core.hpp"

namespace vorne {

static_assert(normalize_flags(0) == flag::kFixedOnes);

Cpu::Cpu(Memory& memory, PortBus& ports)
    : memory_(memory), ports_(ports), mem_(memory.data()), code_(primitive_lengths(), mem_) {}

void Cpu::notice_platform_writes() {
    if (!memory_.written_any()) [[likely]] return;
    if (memory_.written_all()) {
        code_.forget_all();
    } else {
        memory_.each_written([&](uint32_t from, uint32_t count) { code_.storing(from, count); });
    }
    memory_.forget_written();
}

uint16_t Cpu::flags() const { return normalize_flags(regs_.flags); }

void Cpu::set_flags(uint16_t value) { regs_.flags = normalize_flags(value); }

// Entering execution: whoever ran since may have written regs_.flags.
void Cpu::load_flags() {
    regs_.flags = normalize_flags(regs_.flags);
    lazy_ = LazyFlags::from_word(regs_.flags);
}

// Leaving execution, or calling out: regs_.flags becomes complete again.
void Cpu::save_flags() { regs_.flags = current_flags(); }

uint16_t Cpu::current_flags() const {
    return uint16_t((regs_.flags & ~flag::kArithmetic) | lazy_.word());
}

void Cpu::set_current_flags(uint16_t value) {
    regs_.flags = normalize_flags(value);
    lazy_ = LazyFlags::from_word(regs_.flags);
}

}  // namespace vorne
