// The string instructions. A repeated one runs to completion within the one
// instruction: CX times, or until CMPS/SCAS find ZF against the prefix
// (REPZ stops on a difference, REPNZ on a match). For the others the two
// prefixes both mean REP. The source may take a segment override; the
// destination is always ES:DI.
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

void Cpu::string_op(uint8_t opcode) {
    const unsigned kind = (opcode >> 1) & 7u;
    const bool word = (opcode & 1) != 0;
    const uint16_t src_seg = segment_or_override(regs_.ds);
    auto once = [&] {
        if (word) {
            string_step<uint16_t>(kind, src_seg);
        } else {
            string_step<uint8_t>(kind, src_seg);
        }
    };
    if (rep_ == 0) {
        once();
        return;
    }
    const bool compares = kind == kCmps || kind == kScas;
    const bool continue_while_equal = rep_ == kRepZ;
    while (regs_.cx != 0) {
        once();
        regs_.cx = uint16_t(regs_.cx - 1);
        if (compares && lazy_.zf() != continue_while_equal) break;
    }
}

}  // namespace vorne
