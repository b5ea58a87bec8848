// Far transfers and returns, the FE group (INC DEC CALL JMP PUSH) and FF's
// far forms.
#include "alu.hpp"
#include "core.hpp"

namespace vorne {

void Cpu::call_far(Exec& f, uint16_t seg, uint16_t off) {
    push(regs_.cs);
    push(f.ip);
    jump_far(f, seg, off);
}

void Cpu::jump_far(Exec& f, uint16_t seg, uint16_t off) {
    f.ip = off;
    set_code_segment(f, seg);
}

// RET imm releases imm bytes of arguments after taking the return address.
void Cpu::return_far(Exec& f, uint16_t release) {
    const uint16_t ip = pop();
    const uint16_t cs = pop();
    jump_far(f, cs, ip);
    regs_.sp = uint16_t(regs_.sp + release);
}

void Cpu::return_interrupt(Exec& f) {
    const uint16_t ip = pop();
    const uint16_t cs = pop();
    jump_far(f, cs, ip);
    set_current_flags(pop());
}

// FE: reg 0 and 1 are INC and DEC of a byte. The rest run FF's transfers and
// PUSH with a byte for a word: a byte from memory arrives with FFh above it,
// a byte register as its word register with the halves exchanged.
void Cpu::group_fe(Exec& f) {
    Modrm m = decode_modrm(f);
    const unsigned op = m.reg();
    if (op <= 1) {
        uint32_t v = read_rm<uint8_t>(m);
        AluOut out = op == 0 ? alu::inc<uint8_t>(v, lazy_.cf()) : alu::dec<uint8_t>(v, lazy_.cf());
        lazy_ = out.flags;
        write_rm<uint8_t>(m, out.value);
        return;
    }
    auto byte_word = [&]() -> uint16_t {
        if (m.is_reg()) {
            uint16_t pair = reg16(m.rm() & 3);
            return uint16_t((pair << 8) | (pair >> 8));
        }
        return uint16_t(0xFF00 | load<uint8_t>(m.seg, m.off));
    };
    auto far_target = [&](uint16_t& seg, uint16_t& off) {
        if (m.is_reg()) {
            off = uint16_t(f.ip - 4);
            seg = load<uint16_t>(regs_.ds, 4);
        } else {
            off = uint16_t(0xFF00 | load<uint8_t>(m.seg, m.off));
            seg = uint16_t(0xFF00 | load<uint8_t>(m.seg, uint16_t(m.off + 2)));
        }
    };
    switch (op) {
        case 2: {
            uint16_t target = byte_word();
            push(f.ip);
            f.ip = target;
            break;
        }
        case 3: {
            uint16_t seg = 0, off = 0;
            far_target(seg, off);
            call_far(f, seg, off);
            break;
        }
        case 4:
            f.ip = byte_word();
            break;
        case 5: {
            uint16_t seg = 0, off = 0;
            far_target(seg, off);
            jump_far(f, seg, off);
            break;
        }
        default: {  // PUSH: SP moves first, so a push of SP's half sees the new SP
            regs_.sp = uint16_t(regs_.sp - 2);
            uint16_t v = m.is_reg() ? uint16_t(0xFF00 | reg8(m.rm()))
                                    : uint16_t(0xFF00 | load<uint8_t>(m.seg, m.off));
            store<uint16_t>(regs_.ss, regs_.sp, v);
            break;
        }
    }
}

// FF's far CALL (reg 3) and JMP (reg 5); the rest of FF stays inline
// (flow_ops.hpp). They want a doubleword in memory; given a register they
// take its value as the offset and keep CS.
void Cpu::far_group_ff(Exec& f, const Modrm& m) {
    const uint16_t off = read_rm<uint16_t>(m);
    const uint16_t seg = m.is_reg() ? regs_.cs : load<uint16_t>(m.seg, uint16_t(m.off + 2));
    if (m.reg() == 3) {
        call_far(f, seg, off);
    } else {
        jump_far(f, seg, off);
    }
}

}  // namespace vorne
