// The string instructions. A repeated one runs to completion within the one
// instruction: CX times, or until CMPS/SCAS find ZF against the prefix
// (REPZ stops on a difference, REPNZ on a match). For the others the two
// prefixes both mean REP. The source may take a segment override; the
// destination is always ES:DI.
#include <cstring>

#include "alu.hpp"
#include "core.hpp"

namespace vorne {

namespace {
// The operation by bits 1-3 of the opcode (A4h-AFh).
enum StringKind : unsigned { kMovs = 2, kCmps = 3, kStos = 5, kLods = 6, kScas = 7 };
}  // namespace

template <typename T>
void Cpu::string_step(unsigned kind, uint16_t src_seg) {
    constexpr unsigned size = sizeof(T);
    switch (kind) {
        case kMovs:
            store<T>(regs_.es, regs_.di, load<T>(src_seg, regs_.si));
            step_string_index(regs_.si, size);
            step_string_index(regs_.di, size);
            break;
        case kCmps: {
            uint32_t a = load<T>(src_seg, regs_.si);
            uint32_t b = load<T>(regs_.es, regs_.di);
            lazy_ = alu::sub<T>(a, b, false).flags;
            step_string_index(regs_.si, size);
            step_string_index(regs_.di, size);
            break;
        }
        case kStos:
            store<T>(regs_.es, regs_.di, get_reg<T>(detail::kAx));
            step_string_index(regs_.di, size);
            break;
        case kLods:
            set_reg<T>(detail::kAx, load<T>(src_seg, regs_.si));
            step_string_index(regs_.si, size);
            break;
        default:
            lazy_ = alu::sub<T>(get_reg<T>(detail::kAx), load<T>(regs_.es, regs_.di), false).flags;
            step_string_index(regs_.di, size);
            break;
    }
}

// A whole REP MOVS or REP STOS at once, when it runs upwards, wraps neither
// an offset nor the 1 MB, and a MOVS cannot read what it has just written
// (destination inside the source, ahead of it, makes the 8086 repeat a
// pattern, which the element-wise loop reproduces). The block moves and
// fills of ordinary programs all come here.
bool Cpu::string_block(unsigned kind, unsigned size, uint16_t src_seg) {
    if ((regs_.flags & flag::DF) != 0) return false;
    const uint32_t bytes = uint32_t(regs_.cx) * size;
    const uint32_t dst = linear(regs_.es, regs_.di);
    if (regs_.di + bytes > 0x10000 || dst + bytes > kMemorySize) return false;
    if (kind == kMovs) {
        const uint32_t src = linear(src_seg, regs_.si);
        if (regs_.si + bytes > 0x10000 || src + bytes > kMemorySize) return false;
        if (dst > src && dst < src + bytes) return false;
        code_.storing(dst, bytes);
        std::memmove(mem_ + dst, mem_ + src, bytes);
        regs_.si = uint16_t(regs_.si + bytes);
    } else if (size == 1) {
        code_.storing(dst, bytes);
        std::memset(mem_ + dst, uint8_t(regs_.ax), bytes);
    } else {
        const uint8_t lo = uint8_t(regs_.ax);
        const uint8_t hi = uint8_t(regs_.ax >> 8);
        code_.storing(dst, bytes);
        for (uint32_t i = 0; i < bytes; i += 2) {
            mem_[dst + i] = lo;
            mem_[dst + i + 1] = hi;
        }
    }
    regs_.di = uint16_t(regs_.di + bytes);
    regs_.cx = 0;
    return true;
}

void Cpu::string_op(const Exec& f, uint8_t opcode) {
    const unsigned kind = (opcode >> 1) & 7u;
    const bool word = (opcode & 1) != 0;
    const uint16_t src_seg = segment_or_override(f, regs_.ds);
    auto once = [&] {
        if (word) {
            string_step<uint16_t>(kind, src_seg);
        } else {
            string_step<uint8_t>(kind, src_seg);
        }
    };
    if (f.rep == 0) {
        once();
        return;
    }
    if (f.fast && (kind == kMovs || kind == kStos) && string_block(kind, word ? 2 : 1, src_seg)) {
        return;
    }
    const bool compares = kind == kCmps || kind == kScas;
    const bool continue_while_equal = f.rep == kRepZ;
    while (regs_.cx != 0) {
        once();
        regs_.cx = uint16_t(regs_.cx - 1);
        if (compares && lazy_.zf() != continue_while_equal) break;
    }
}

}  // namespace vorne
