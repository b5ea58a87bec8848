// The ALU instructions that set the flags one by one: shifts and rotates
// (D0h-D3h) and the decimal and ASCII adjustments.
#include "alu.hpp"
#include "core.hpp"

namespace vorne {

// The 8086 shifts one bit at a time, so CF and OF are those of the last
// step. A count of 0 changes nothing, flags included.
template <typename T>
void Cpu::shift(const Modrm& m, unsigned count) {
    if (count == 0) return;
    constexpr uint32_t top = kSignBit<T>;
    constexpr uint32_t mask = kMask<T>;
    uint32_t v = read_rm<T>(m);
    bool cf = lazy_.cf();
    bool of = false;
    unsigned op = m.reg();
    auto top_two_differ = [](uint32_t x) { return ((x ^ (x << 1)) & top) != 0; };
    for (unsigned i = 0; i < count; ++i) {
        switch (op) {
            case 0:  // ROL
                cf = (v & top) != 0;
                v = ((v << 1) | uint32_t(cf)) & mask;
                of = ((v & top) != 0) != cf;
                break;
            case 1:  // ROR
                cf = (v & 1) != 0;
                v = (v >> 1) | (cf ? top : 0);
                of = top_two_differ(v);
                break;
            case 2: {  // RCL
                bool out = (v & top) != 0;
                v = ((v << 1) | uint32_t(cf)) & mask;
                cf = out;
                of = ((v & top) != 0) != cf;
                break;
            }
            case 3: {  // RCR
                bool out = (v & 1) != 0;
                v = (v >> 1) | (cf ? top : 0);
                cf = out;
                of = top_two_differ(v);
                break;
            }
            case 4:  // SHL
                cf = (v & top) != 0;
                v = (v << 1) & mask;
                of = ((v & top) != 0) != cf;
                break;
            case 5:  // SHR
                cf = (v & 1) != 0;
                of = (v & top) != 0;
                v >>= 1;
                break;
            case 6:  // SETMO: the 8086 sets every bit of the operand
                v = mask;
                cf = false;
                of = false;
                break;
            default:  // SAR
                cf = (v & 1) != 0;
                v = (v >> 1) | (v & top);
                of = false;
                break;
        }
    }
    write_rm<T>(m, v);
    if (op >= 4) {
        lazy_.set_result<T>(v);
        if (op == 6) lazy_.set_af(false);
    }
    lazy_.set_cf(cf);
    lazy_.set_of(of);
}

// For the shifts of both widths, whose operands exec_alu decodes.
template void Cpu::shift<uint8_t>(const Modrm& m, unsigned count);
template void Cpu::shift<uint16_t>(const Modrm& m, unsigned count);

// DAA (27h) and DAS (2Fh). On the 8086 the high digit is corrected when AL
// exceeded 99h beforehand, or 9Fh when AF was set.
void Cpu::decimal_adjust(uint8_t opcode) {
    bool subtract = opcode == 0x2F;
    uint8_t al = reg8(0);
    bool af = lazy_.af();
    bool cf = lazy_.cf();
    const bool high_digit = cf || al > (af ? 0x9F : 0x99);
    if ((al & 0x0F) > 9 || af) {
        al = uint8_t(subtract ? al - 6 : al + 6);
        af = true;
    } else {
        af = false;
    }
    if (high_digit) {
        al = uint8_t(subtract ? al - 0x60 : al + 0x60);
        cf = true;
    } else {
        cf = false;
    }
    reg8(0) = al;
    lazy_.set_result<uint8_t>(al);
    lazy_.set_af(af);
    lazy_.set_cf(cf);
}

// AAA (37h) and AAS (3Fh). The 8086 adjusts AL and AH separately: no carry
// passes from AL into AH.
void Cpu::ascii_adjust(uint8_t opcode) {
    bool subtract = opcode == 0x3F;
    uint8_t al = reg8(0);
    uint8_t ah = reg8(4);
    bool adjust = (al & 0x0F) > 9 || lazy_.af();
    if (adjust) {
        al = uint8_t(subtract ? al - 6 : al + 6);
        ah = uint8_t(subtract ? ah - 1 : ah + 1);
    }
    reg8(0) = uint8_t(al & 0x0F);
    reg8(4) = ah;
    lazy_.set_result<uint8_t>(al);
    lazy_.set_af(adjust);
    lazy_.set_cf(adjust);
}

}  // namespace vorne
