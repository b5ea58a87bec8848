// Group F6h/F7h (TEST NOT NEG MUL IMUL DIV IDIV), AAM and AAD.
//
// The 8086 microcode for IMUL and IDIV keeps the sign of the result in an
// internal flag that a REP prefix sets beforehand, so with a REP prefix the
// product and the quotient come out negated. A division whose quotient does
// not fit, or by zero, enters vector 0 with the address of the next
// instruction pushed.
//
// The microcode's division routine, which DIV, IDIV and AAM share, begins
// by subtracting the divisor from the upper half of the dividend and sets
// all six arithmetic flags from that subtraction; no borrow means the
// quotient cannot fit (a zero divisor never borrows), and vector 0 is
// entered right there. So the FLAGS word the divide error pushes holds the
// flags of upper half minus divisor. For AAM the upper half is zero: AAM 0
// pushes ZF and PF set, SF, CF, AF and OF clear, whatever AL holds.
#include "alu.hpp"
#include "core.hpp"

namespace vorne {

void Cpu::unary_group(Exec& f, uint8_t opcode) {
    Modrm m = decode_modrm(f);
    if (opcode & 1) {
        unary<uint16_t>(f, m);
    } else {
        unary<uint8_t>(f, m);
    }
}

template <typename T>
void Cpu::unary(Exec& f, const Modrm& m) {
    uint32_t v = read_rm<T>(m);
    switch (m.reg()) {
        case 0:
        case 1:  // reg 1 is TEST again
            lazy_ = LazyFlags::logic<T>(v & fetch<T>(f));
            break;
        case 2:
            write_rm<T>(m, ~v & kMask<T>);
            break;
        case 3: {
            AluOut out = alu::sub<T>(0, v, false);
            lazy_ = out.flags;
            write_rm<T>(m, out.value);
            break;
        }
        case 4: multiply<T>(f, v, false); break;
        case 5: multiply<T>(f, v, true); break;
        case 6: divide<T>(f, v, false); break;
        default: divide<T>(f, v, true); break;
    }
}

// The division routine's first step failed: its flags, then vector 0.
template <typename T>
void Cpu::divide_error(Exec& f, uint32_t upper, uint32_t divisor) {
    lazy_ = alu::sub<T>(upper, divisor, false).flags;
    enter_interrupt(f, 0);
}

namespace {

template <typename T>
int32_t as_signed(uint32_t v) {
    return int32_t(LazyFlags::sign_extend<T>(v));
}

}  // namespace

// AL * r/m8 into AX, AX * r/m16 into DX:AX. CF and OF tell whether the upper
// half carries anything (for IMUL: anything but the sign of the lower half).
template <typename T>
void Cpu::multiply(const Exec& f, uint32_t operand, bool is_signed) {
    constexpr unsigned bits = kBits<T>;
    uint32_t acc = reg<T>(detail::kAx);
    uint32_t product = 0;
    bool upper_used = false;
    if (is_signed) {
        int32_t p = as_signed<T>(acc) * as_signed<T>(operand);
        if (f.rep != 0) p = -p;
        product = uint32_t(p);
        upper_used = p != as_signed<T>(product & kMask<T>);
    } else {
        product = acc * operand;
        upper_used = (product >> bits) != 0;
    }
    if constexpr (bits == 8) {
        regs_.ax = uint16_t(product);
    } else {
        regs_.ax = uint16_t(product);
        regs_.dx = uint16_t(product >> 16);
    }
    lazy_.set_result<T>(product >> bits);
    lazy_.set_cf(upper_used);
    lazy_.set_of(upper_used);
}

// AX / r/m8 into AL (quotient) and AH (remainder); DX:AX / r/m16 into AX and DX.
template <typename T>
void Cpu::divide(Exec& f, uint32_t operand, bool is_signed) {
    constexpr unsigned bits = kBits<T>;
    uint32_t dividend = (bits == 8) ? regs_.ax : (uint32_t(regs_.dx) << 16) | regs_.ax;
    uint32_t quotient = 0;
    uint32_t remainder = 0;
    if (!is_signed) {
        if (operand == 0 || (dividend >> bits) >= operand) {
            divide_error<T>(f, dividend >> bits, operand);
            return;
        }
        quotient = dividend / operand;
        remainder = dividend % operand;
    } else {
        // The microcode divides magnitudes, then refuses a quotient whose
        // magnitude reaches the sign bit (so -80h and -8000h fault too).
        bool dividend_negative = (dividend >> (2 * bits - 1)) != 0;
        bool divisor_negative = (operand & kSignBit<T>) != 0;
        uint32_t n = dividend_negative ? uint32_t(-int64_t(dividend)) : dividend;
        if constexpr (bits == 8) n &= 0xFFFF;
        uint32_t d = divisor_negative ? (uint32_t(-int32_t(operand)) & kMask<T>) : operand;
        if (d == 0 || (n >> bits) >= d) {
            divide_error<T>(f, n >> bits, d);
            return;
        }
        uint32_t q = n / d;
        uint32_t r = n % d;
        if (q & kSignBit<T>) {
            enter_interrupt(f, 0);
            return;
        }
        bool negate = (dividend_negative != divisor_negative) != (f.rep != 0);
        quotient = negate ? uint32_t(-int32_t(q)) : q;
        remainder = dividend_negative ? uint32_t(-int32_t(r)) : r;
    }
    if constexpr (bits == 8) {
        regs_.ax = uint16_t((quotient & 0xFF) | ((remainder & 0xFF) << 8));
    } else {
        regs_.ax = uint16_t(quotient);
        regs_.dx = uint16_t(remainder);
    }
}

// AAM: AH = AL / base, AL = AL mod base. A base of 0 is a divide error:
// AAM divides AL alone, with an upper half of zero.
void Cpu::adjust_after_multiply(Exec& f, uint8_t base) {
    if (base == 0) {
        divide_error<uint8_t>(f, 0, 0);
        return;
    }
    uint8_t al = reg8(0);
    reg8(4) = uint8_t(al / base);
    reg8(0) = uint8_t(al % base);
    lazy_.set_result<uint8_t>(reg8(0));
}

// AAD: AL = AL + AH * base, AH = 0.
void Cpu::adjust_before_divide(uint8_t base) {
    uint8_t al = uint8_t(reg8(0) + reg8(4) * base);
    regs_.ax = al;
    lazy_.set_result<uint8_t>(al);
}

}  // namespace vorne
