// The opcode switch: the processor's inner loop.
//
// Ordinary instructions are handled here inline; the rarer groups call out
// to the files of their concern (out_of_line). An instruction after which
// the processor must look around (FLAGS reloaded, a service ran, a port was
// touched, a segment register was loaded, HLT) ends the slice, so the loop
// itself checks nothing but the count.
//
// The fetch state (IP, the code segment's base, the prefixes) lives in a
// local Fetch so that it stays in machine registers. The loop's own Fetch
// never carries a prefix, so the compiler drops every override and REP test
// from the common path; a prefixed instruction runs through
// execute_prefixed(), which dispatches with prefixes of its own.
//
// The threaded code that the system runs ends every primitive with LODSW;
// JMP AX. Inside a slice nothing can come between the two, so LODSW takes a
// JMP AX that follows it in the same turn, counting both, whenever the
// budget has room for two.
#include "alu.hpp"
#include "core.hpp"

namespace vorne {

template <typename T, unsigned Op>
[[gnu::always_inline]] inline void Cpu::alu_rm_reg(Fetch& f) {
    constexpr alu::Fn op = alu::kOps<T>[Op];
    Modrm m = decode_modrm(f);
    AluOut out = op(read_rm<T>(m), get_reg<T>(m.reg()), lazy_.cf());
    lazy_ = out.flags;
    if constexpr (alu::writes_result(Op)) write_rm<T>(m, out.value);
}

template <typename T, unsigned Op>
[[gnu::always_inline]] inline void Cpu::alu_reg_rm(Fetch& f) {
    constexpr alu::Fn op = alu::kOps<T>[Op];
    Modrm m = decode_modrm(f);
    AluOut out = op(get_reg<T>(m.reg()), read_rm<T>(m), lazy_.cf());
    lazy_ = out.flags;
    if constexpr (alu::writes_result(Op)) set_reg<T>(m.reg(), out.value);
}

template <typename T, unsigned Op>
[[gnu::always_inline]] inline void Cpu::alu_acc_imm(Fetch& f) {
    constexpr alu::Fn op = alu::kOps<T>[Op];
    uint32_t imm = fetch<T>(f);
    AluOut out = op(get_reg<T>(detail::kAx), imm, lazy_.cf());
    lazy_ = out.flags;
    if constexpr (alu::writes_result(Op)) set_reg<T>(detail::kAx, out.value);
}

// 80h-83h: the operation in the reg field, an immediate operand; 83h takes a
// byte and extends its sign to a word, 82h is the byte form again.
template <typename T>
[[gnu::always_inline]] inline void Cpu::alu_group(Fetch& f, uint8_t opcode) {
    Modrm m = decode_modrm(f);
    uint32_t a = read_rm<T>(m);
    uint32_t imm = (opcode == 0x83) ? uint32_t(uint16_t(int8_t(fetch8(f)))) : uint32_t(fetch<T>(f));
    unsigned op = m.reg();
    AluOut out = alu::kOps<T>[op](a, imm, lazy_.cf());
    lazy_ = out.flags;
    if (alu::writes_result(op)) write_rm<T>(m, out.value);
}

template <typename T>
[[gnu::always_inline]] inline void Cpu::test_rm_reg(Fetch& f) {
    Modrm m = decode_modrm(f);
    lazy_ = LazyFlags::logic<T>(read_rm<T>(m) & get_reg<T>(m.reg()));
}

template <typename T>
[[gnu::always_inline]] inline void Cpu::xchg_rm_reg(Fetch& f) {
    Modrm m = decode_modrm(f);
    uint32_t a = read_rm<T>(m);
    write_rm<T>(m, get_reg<T>(m.reg()));
    set_reg<T>(m.reg(), a);
}

template <typename T>
[[gnu::always_inline]] inline void Cpu::mov_rm_reg(Fetch& f) {
    Modrm m = decode_modrm(f);
    write_rm<T>(m, get_reg<T>(m.reg()));
}

template <typename T>
[[gnu::always_inline]] inline void Cpu::mov_reg_rm(Fetch& f) {
    Modrm m = decode_modrm(f);
    set_reg<T>(m.reg(), read_rm<T>(m));
}

// C6h/C7h: the reg field is not looked at.
template <typename T>
[[gnu::always_inline]] inline void Cpu::mov_rm_imm(Fetch& f) {
    Modrm m = decode_modrm(f);
    write_rm<T>(m, fetch<T>(f));
}

[[gnu::always_inline]] inline void Cpu::exchange_with_ax(unsigned n) {
    uint16_t t = regs_.ax;
    regs_.ax = reg16(n);
    reg16(n) = t;
}

[[gnu::always_inline]] inline void Cpu::inc_dec_reg16(uint8_t opcode) {
    uint16_t& r = reg16(opcode & 7);
    AluOut out = (opcode & 8) ? alu::dec<uint16_t>(r, lazy_.cf()) : alu::inc<uint16_t>(r, lazy_.cf());
    lazy_ = out.flags;
    r = uint16_t(out.value);
}

[[gnu::always_inline]] inline void Cpu::jump_short(Fetch& f, bool taken) {
    auto disp = int8_t(fetch8(f));
    if (taken) f.ip = uint16_t(f.ip + disp);
}

// The handlers outside this file work on regs_.ip and regs_.cs. True when
// the slice must end because CS now lies on the other side of the top of
// memory (see execute()).
template <typename F>
[[gnu::always_inline]] inline bool Cpu::out_of_line(Fetch& f, F&& handler) {
    regs_.ip = f.ip;
    handler();
    f.ip = regs_.ip;
    return set_code_segment(f, regs_.cs);
}

// One instruction whose opcode has been fetched. True when the slice must
// end after it.
[[gnu::always_inline]] inline bool Cpu::dispatch(Fetch& f, uint8_t op) {
    switch (op) {
        // ALU: ADD OR ADC SBB AND SUB XOR CMP, six forms each.
        case 0x00: alu_rm_reg<uint8_t, 0>(f); break;
        case 0x01: alu_rm_reg<uint16_t, 0>(f); break;
        case 0x02: alu_reg_rm<uint8_t, 0>(f); break;
        case 0x03: alu_reg_rm<uint16_t, 0>(f); break;
        case 0x04: alu_acc_imm<uint8_t, 0>(f); break;
        case 0x05: alu_acc_imm<uint16_t, 0>(f); break;
        case 0x08: alu_rm_reg<uint8_t, 1>(f); break;
        case 0x09: alu_rm_reg<uint16_t, 1>(f); break;
        case 0x0A: alu_reg_rm<uint8_t, 1>(f); break;
        case 0x0B: alu_reg_rm<uint16_t, 1>(f); break;
        case 0x0C: alu_acc_imm<uint8_t, 1>(f); break;
        case 0x0D: alu_acc_imm<uint16_t, 1>(f); break;
        case 0x10: alu_rm_reg<uint8_t, 2>(f); break;
        case 0x11: alu_rm_reg<uint16_t, 2>(f); break;
        case 0x12: alu_reg_rm<uint8_t, 2>(f); break;
        case 0x13: alu_reg_rm<uint16_t, 2>(f); break;
        case 0x14: alu_acc_imm<uint8_t, 2>(f); break;
        case 0x15: alu_acc_imm<uint16_t, 2>(f); break;
        case 0x18: alu_rm_reg<uint8_t, 3>(f); break;
        case 0x19: alu_rm_reg<uint16_t, 3>(f); break;
        case 0x1A: alu_reg_rm<uint8_t, 3>(f); break;
        case 0x1B: alu_reg_rm<uint16_t, 3>(f); break;
        case 0x1C: alu_acc_imm<uint8_t, 3>(f); break;
        case 0x1D: alu_acc_imm<uint16_t, 3>(f); break;
        case 0x20: alu_rm_reg<uint8_t, 4>(f); break;
        case 0x21: alu_rm_reg<uint16_t, 4>(f); break;
        case 0x22: alu_reg_rm<uint8_t, 4>(f); break;
        case 0x23: alu_reg_rm<uint16_t, 4>(f); break;
        case 0x24: alu_acc_imm<uint8_t, 4>(f); break;
        case 0x25: alu_acc_imm<uint16_t, 4>(f); break;
        case 0x28: alu_rm_reg<uint8_t, 5>(f); break;
        case 0x29: alu_rm_reg<uint16_t, 5>(f); break;
        case 0x2A: alu_reg_rm<uint8_t, 5>(f); break;
        case 0x2B: alu_reg_rm<uint16_t, 5>(f); break;
        case 0x2C: alu_acc_imm<uint8_t, 5>(f); break;
        case 0x2D: alu_acc_imm<uint16_t, 5>(f); break;
        case 0x30: alu_rm_reg<uint8_t, 6>(f); break;
        case 0x31: alu_rm_reg<uint16_t, 6>(f); break;
        case 0x32: alu_reg_rm<uint8_t, 6>(f); break;
        case 0x33: alu_reg_rm<uint16_t, 6>(f); break;
        case 0x34: alu_acc_imm<uint8_t, 6>(f); break;
        case 0x35: alu_acc_imm<uint16_t, 6>(f); break;
        case 0x38: alu_rm_reg<uint8_t, 7>(f); break;
        case 0x39: alu_rm_reg<uint16_t, 7>(f); break;
        case 0x3A: alu_reg_rm<uint8_t, 7>(f); break;
        case 0x3B: alu_reg_rm<uint16_t, 7>(f); break;
        case 0x3C: alu_acc_imm<uint8_t, 7>(f); break;
        case 0x3D: alu_acc_imm<uint16_t, 7>(f); break;

        // Segment registers to and from the stack; POP CS (0Fh) is a jump of
        // the 8086's own. A segment register load holds off interrupts and
        // the trap for one instruction.
        case 0x06: case 0x0E: case 0x16: case 0x1E:
            push(sreg(op >> 3));
            break;
        case 0x07: case 0x0F: case 0x17: case 0x1F:
            sreg(op >> 3) = pop();
            shadow_ = kHoldsIrq | kHoldsTrap;
            return true;

        // Prefixes: segment overrides, LOCK (F1h acts as LOCK), REPNZ, REPZ.
        case 0x26: case 0x2E: case 0x36: case 0x3E:
        case 0xF0: case 0xF1: case 0xF2: case 0xF3: {
            bool end = false;
            const bool moved = out_of_line(f, [&] { end = execute_prefixed(op); });
            return end || moved;
        }

        case 0x27: case 0x2F:
            return out_of_line(f, [&] { decimal_adjust(op); });
        case 0x37: case 0x3F:
            return out_of_line(f, [&] { ascii_adjust(op); });

        case 0x40: inc_dec_reg16(0x40); break;
        case 0x41: inc_dec_reg16(0x41); break;
        case 0x42: inc_dec_reg16(0x42); break;
        case 0x43: inc_dec_reg16(0x43); break;
        case 0x44: inc_dec_reg16(0x44); break;
        case 0x45: inc_dec_reg16(0x45); break;
        case 0x46: inc_dec_reg16(0x46); break;
        case 0x47: inc_dec_reg16(0x47); break;
        case 0x48: inc_dec_reg16(0x48); break;
        case 0x49: inc_dec_reg16(0x49); break;
        case 0x4A: inc_dec_reg16(0x4A); break;
        case 0x4B: inc_dec_reg16(0x4B); break;
        case 0x4C: inc_dec_reg16(0x4C); break;
        case 0x4D: inc_dec_reg16(0x4D); break;
        case 0x4E: inc_dec_reg16(0x4E); break;
        case 0x4F: inc_dec_reg16(0x4F); break;

        case 0x50: push(regs_.ax); break;
        case 0x51: push(regs_.cx); break;
        case 0x52: push(regs_.dx); break;
        case 0x53: push(regs_.bx); break;
        case 0x54:  // the 8086 pushes SP as it is after the decrement
            regs_.sp = uint16_t(regs_.sp - 2);
            store<uint16_t>(regs_.ss, regs_.sp, regs_.sp);
            break;
        case 0x55: push(regs_.bp); break;
        case 0x56: push(regs_.si); break;
        case 0x57: push(regs_.di); break;
        case 0x58: regs_.ax = pop(); break;
        case 0x59: regs_.cx = pop(); break;
        case 0x5A: regs_.dx = pop(); break;
        case 0x5B: regs_.bx = pop(); break;
        case 0x5C: regs_.sp = pop(); break;
        case 0x5D: regs_.bp = pop(); break;
        case 0x5E: regs_.si = pop(); break;
        case 0x5F: regs_.di = pop(); break;

        // Jcc; 60h-6Fh decode as 70h-7Fh on the 8086.
        case 0x60: case 0x70: jump_short(f, condition<0>()); break;
        case 0x61: case 0x71: jump_short(f, condition<1>()); break;
        case 0x62: case 0x72: jump_short(f, condition<2>()); break;
        case 0x63: case 0x73: jump_short(f, condition<3>()); break;
        case 0x64: case 0x74: jump_short(f, condition<4>()); break;
        case 0x65: case 0x75: jump_short(f, condition<5>()); break;
        case 0x66: case 0x76: jump_short(f, condition<6>()); break;
        case 0x67: case 0x77: jump_short(f, condition<7>()); break;
        case 0x68: case 0x78: jump_short(f, condition<8>()); break;
        case 0x69: case 0x79: jump_short(f, condition<9>()); break;
        case 0x6A: case 0x7A: jump_short(f, condition<10>()); break;
        case 0x6B: case 0x7B: jump_short(f, condition<11>()); break;
        case 0x6C: case 0x7C: jump_short(f, condition<12>()); break;
        case 0x6D: case 0x7D: jump_short(f, condition<13>()); break;
        case 0x6E: case 0x7E: jump_short(f, condition<14>()); break;
        case 0x6F: case 0x7F: jump_short(f, condition<15>()); break;

        case 0x80: case 0x82: alu_group<uint8_t>(f, op); break;
        case 0x81: case 0x83: alu_group<uint16_t>(f, op); break;
        case 0x84: test_rm_reg<uint8_t>(f); break;
        case 0x85: test_rm_reg<uint16_t>(f); break;
        case 0x86: xchg_rm_reg<uint8_t>(f); break;
        case 0x87: xchg_rm_reg<uint16_t>(f); break;
        case 0x88: mov_rm_reg<uint8_t>(f); break;
        case 0x89: mov_rm_reg<uint16_t>(f); break;
        case 0x8A: mov_reg_rm<uint8_t>(f); break;
        case 0x8B: mov_reg_rm<uint16_t>(f); break;
        case 0x8C: {  // reg 4-7 name ES CS SS DS again
            Modrm m = decode_modrm(f);
            write_rm<uint16_t>(m, sreg(m.reg()));
            break;
        }
        case 0x8D: {  // a register operand has no address: its value stands in
            Modrm m = decode_modrm(f);
            reg16(m.reg()) = m.is_reg() ? reg16(m.rm()) : m.off;
            break;
        }
        case 0x8E: {
            Modrm m = decode_modrm(f);
            sreg(m.reg()) = read_rm<uint16_t>(m);
            shadow_ = kHoldsIrq | kHoldsTrap;
            return true;
        }
        case 0x8F: {  // every reg field pops
            Modrm m = decode_modrm(f);
            write_rm<uint16_t>(m, pop());
            break;
        }

        case 0x90: break;
        case 0x91: exchange_with_ax(1); break;
        case 0x92: exchange_with_ax(2); break;
        case 0x93: exchange_with_ax(3); break;
        case 0x94: exchange_with_ax(4); break;
        case 0x95: exchange_with_ax(5); break;
        case 0x96: exchange_with_ax(6); break;
        case 0x97: exchange_with_ax(7); break;
        case 0x98:
            regs_.ax = uint16_t(int16_t(int8_t(uint8_t(regs_.ax))));
            break;
        case 0x99:
            regs_.dx = (regs_.ax & 0x8000) ? 0xFFFF : 0;
            break;
        case 0x9A: {
            uint16_t off = fetch16(f);
            uint16_t seg = fetch16(f);
            return out_of_line(f, [&] { call_far(seg, off); });
        }
        case 0x9B:  // WAIT: no coprocessor holds the TEST line
            break;
        case 0x9C:
            push(current_flags());
            break;
        case 0x9D:
            set_current_flags(pop());
            return true;
        case 0x9E:
            set_current_flags(uint16_t((current_flags() & 0xFF00) | (regs_.ax >> 8)));
            break;
        case 0x9F:
            reg8(4) = uint8_t(current_flags());
            break;

        case 0xA0:
            reg8(0) = load<uint8_t>(segment_or_override(f, regs_.ds), fetch16(f));
            break;
        case 0xA1:
            regs_.ax = load<uint16_t>(segment_or_override(f, regs_.ds), fetch16(f));
            break;
        case 0xA2:
            store<uint8_t>(segment_or_override(f, regs_.ds), fetch16(f), regs_.ax);
            break;
        case 0xA3:
            store<uint16_t>(segment_or_override(f, regs_.ds), fetch16(f), regs_.ax);
            break;
        case 0xAD:  // LODSW: with the JMP AX after it, the threaded dispatch
            if (f.rep == 0) {
                regs_.ax = load<uint16_t>(segment_or_override(f, regs_.ds), regs_.si);
                step_string_index(regs_.si, 2);
                // Nothing can come between the two inside a slice, so when
                // the budget allows, the JMP AX goes in the same turn.
                if (f.left > 1 && peek8(f, 0) == 0xFF && peek8(f, 1) == 0xE0) {
                    f.ip = regs_.ax;
                    --f.left;
                }
            } else {
                return out_of_line(f, [&] { string_op(op); });
            }
            break;
        case 0xA4: case 0xA5: case 0xA6: case 0xA7:
        case 0xAA: case 0xAB: case 0xAC: case 0xAE: case 0xAF:
            return out_of_line(f, [&] { string_op(op); });
        case 0xA8:
            lazy_ = LazyFlags::logic<uint8_t>(uint8_t(regs_.ax) & fetch8(f));
            break;
        case 0xA9:
            lazy_ = LazyFlags::logic<uint16_t>(regs_.ax & fetch16(f));
            break;

        case 0xB0: reg8(0) = fetch8(f); break;
        case 0xB1: reg8(1) = fetch8(f); break;
        case 0xB2: reg8(2) = fetch8(f); break;
        case 0xB3: reg8(3) = fetch8(f); break;
        case 0xB4: reg8(4) = fetch8(f); break;
        case 0xB5: reg8(5) = fetch8(f); break;
        case 0xB6: reg8(6) = fetch8(f); break;
        case 0xB7: reg8(7) = fetch8(f); break;
        case 0xB8: regs_.ax = fetch16(f); break;
        case 0xB9: regs_.cx = fetch16(f); break;
        case 0xBA: regs_.dx = fetch16(f); break;
        case 0xBB: regs_.bx = fetch16(f); break;
        case 0xBC: regs_.sp = fetch16(f); break;
        case 0xBD: regs_.bp = fetch16(f); break;
        case 0xBE: regs_.si = fetch16(f); break;
        case 0xBF: regs_.di = fetch16(f); break;

        // C0h-C3h and C8h-CBh: bit 1 of these opcodes does not matter to the
        // 8086, so C0h/C1h are RET imm/RET and C8h/C9h RETF imm/RETF.
        case 0xC0: case 0xC2: {
            uint16_t release = fetch16(f);
            return out_of_line(f, [&] { return_near(release); });
        }
        case 0xC1: case 0xC3:
            return out_of_line(f, [&] { return_near(0); });
        case 0xC4: case 0xC5: {
            Modrm m = decode_modrm(f);
            if (!m.is_reg()) {  // a register has no segment half to load
                reg16(m.reg()) = load<uint16_t>(m.seg, m.off);
                uint16_t seg = load<uint16_t>(m.seg, uint16_t(m.off + 2));
                (op == 0xC4 ? regs_.es : regs_.ds) = seg;
            }
            break;
        }
        case 0xC6: mov_rm_imm<uint8_t>(f); break;
        case 0xC7: mov_rm_imm<uint16_t>(f); break;
        case 0xC8: case 0xCA: {
            uint16_t release = fetch16(f);
            return out_of_line(f, [&] { return_far(release); });
        }
        case 0xC9: case 0xCB:
            return out_of_line(f, [&] { return_far(0); });
        case 0xCC:
            return out_of_line(f, [&] { enter_interrupt(3); });
        case 0xCD: {
            uint8_t vector = fetch8(f);
            return out_of_line(f, [&] { enter_interrupt(vector); });
        }
        case 0xCE:
            if (lazy_.of()) return out_of_line(f, [&] { enter_interrupt(4); });
            break;
        case 0xCF:
            out_of_line(f, [&] { return_interrupt(); });
            return true;

        case 0xD0: case 0xD1: case 0xD2: case 0xD3:
            return out_of_line(f, [&] { shift_group(op); });
        case 0xD4: {
            uint8_t base = fetch8(f);
            return out_of_line(f, [&] { adjust_after_multiply(base); });
        }
        case 0xD5: {
            uint8_t base = fetch8(f);
            return out_of_line(f, [&] { adjust_before_divide(base); });
        }
        case 0xD6:  // SALC: AL from the carry
            reg8(0) = lazy_.cf() ? 0xFF : 0x00;
            break;
        case 0xD7:
            reg8(0) = load<uint8_t>(segment_or_override(f, regs_.ds),
                                    uint16_t(regs_.bx + uint8_t(regs_.ax)));
            break;
        case 0xD8: case 0xD9: case 0xDA: case 0xDB:
        case 0xDC: case 0xDD: case 0xDE: case 0xDF: {
            const uint32_t address = (f.cs_base + uint16_t(f.ip - 1)) & kAddressMask;
            decode_modrm(f);  // the operand is the coprocessor's business
            bool served = false;
            out_of_line(f, [&] { served = escape(address); });
            return served;
        }

        case 0xE0:
            regs_.cx = uint16_t(regs_.cx - 1);
            jump_short(f, regs_.cx != 0 && !lazy_.zf());
            break;
        case 0xE1:
            regs_.cx = uint16_t(regs_.cx - 1);
            jump_short(f, regs_.cx != 0 && lazy_.zf());
            break;
        case 0xE2:
            regs_.cx = uint16_t(regs_.cx - 1);
            jump_short(f, regs_.cx != 0);
            break;
        case 0xE3:
            jump_short(f, regs_.cx == 0);
            break;
        case 0xE4: case 0xE5: case 0xE6: case 0xE7: {
            uint8_t port = fetch8(f);
            out_of_line(f, [&] { port_io(op, port); });
            return true;
        }
        case 0xE8: {
            uint16_t disp = fetch16(f);
            push(f.ip);
            f.ip = uint16_t(f.ip + disp);
            break;
        }
        case 0xE9: {
            uint16_t disp = fetch16(f);
            f.ip = uint16_t(f.ip + disp);
            break;
        }
        case 0xEA: {
            uint16_t off = fetch16(f);
            uint16_t seg = fetch16(f);
            f.ip = off;
            return set_code_segment(f, seg);
        }
        case 0xEB:
            jump_short(f, true);
            break;
        case 0xEC: case 0xED: case 0xEE: case 0xEF:
            out_of_line(f, [&] { port_io(op, regs_.dx); });
            return true;

        case 0xF4:
            halted_ = true;
            return true;
        case 0xF5:
            lazy_.set_cf(!lazy_.cf());
            break;
        case 0xF6: case 0xF7:
            return out_of_line(f, [&] { unary_group(op); });
        case 0xF8:
            lazy_.set_cf(false);
            break;
        case 0xF9:
            lazy_.set_cf(true);
            break;
        case 0xFA:
            regs_.flags = uint16_t(regs_.flags & ~flag::IF);
            break;
        case 0xFB:  // an interrupt waits for the instruction after STI
            if ((regs_.flags & flag::IF) == 0) shadow_ = kHoldsIrq;
            regs_.flags = uint16_t(regs_.flags | flag::IF);
            return true;
        case 0xFC:
            regs_.flags = uint16_t(regs_.flags & ~flag::DF);
            break;
        case 0xFD:
            regs_.flags = uint16_t(regs_.flags | flag::DF);
            break;
        case 0xFE:
            return out_of_line(f, [&] { group_fe(); });
        case 0xFF: {  // JMP r/m (the dispatch's jmp ax) stays inline
            const uint8_t modrm = peek8(f, 0);
            if ((modrm & 0xF8) == 0xE0) {  // JMP reg16
                f.ip = reg16(modrm & 7);
                break;
            }
            Modrm m = decode_modrm(f);
            if (m.reg() == 4) {
                f.ip = read_rm<uint16_t>(m);
            } else {
                return out_of_line(f, [&] { group_ff(m); });
            }
            break;
        }
    }
    return false;
}

// A code segment that reaches past the top of memory (CS above F000h) wraps
// there; every other takes its bytes straight from mem_ + CS * 16, with no
// masking. A slice runs in one kind or the other and ends when CS changes
// kind.
template <bool Wraps>
[[gnu::always_inline]] inline uint64_t Cpu::run_slice(uint64_t limit) {
    Fetch f = fetch_state();
    f.wraps = Wraps;
    f.left = limit;
    do {
        if (dispatch(f, fetch8(f))) {
            regs_.ip = f.ip;
            return limit - f.left + 1;  // the instruction that ends the slice counts
        }
    } while (--f.left != 0);
    regs_.ip = f.ip;
    return limit;
}

uint64_t Cpu::execute(uint64_t limit) {
    if (limit == 0) return 0;
    return segment_wraps(regs_.cs) ? run_slice<true>(limit) : run_slice<false>(limit);
}

// Prefixes and the instruction they qualify count as one instruction. The
// members seg_override_ and rep_ carry them to the handlers outside this
// file while it runs.
bool Cpu::execute_prefixed(uint8_t first) {
    Fetch f = fetch_state();  // a budget of one: LODSW takes no JMP AX along
    uint8_t op = first;
    for (unsigned count = 1;; ++count) {
        switch (op) {
            case 0x26: case 0x2E: case 0x36: case 0x3E:
                f.seg_override = int8_t((op >> 3) & 3);
                break;
            case 0xF2: case 0xF3:
                f.rep = op;
                break;
            default:  // LOCK
                break;
        }
        if (count == kMaxPrefixes) {  // the chain ends as an instruction here
            regs_.ip = f.ip;
            return false;
        }
        op = fetch8(f);
        if (!is_prefix(op)) break;
    }
    seg_override_ = f.seg_override;
    rep_ = f.rep;
    bool end = dispatch(f, op);
    seg_override_ = kNoOverride;
    rep_ = 0;
    regs_.ip = f.ip;
    return end;
}

}  // namespace vorne
