// The string instructions. A repeated one runs to completion within the one
// instruction: CX times, or until CMPS/SCAS find ZF against the prefix
// (REPZ stops on a difference, REPNZ on a match). For the others the two
// prefixes both mean REP. The source may take a segment override; the
// destination is always ES:DI.
#include <algorithm>
#include <cstring>

#include "alu.hpp"
#include "core.hpp"

namespace vorne {

namespace {
// The operation by bits 1-3 of the opcode (A4h-AFh).
enum StringKind : unsigned { kMovs = 2, kCmps = 3, kStos = 5, kLods = 6, kScas = 7 };
}  // namespace

// One string instruction of width T and kind Kind, repeated when `rep`
// says so: the indexes, the count and the flags in locals, the direction
// taken once, so that an element costs its loads and stores and little
// more. The instruction runs whole either way, so this is the element-wise
// loop of the 8086 as it stands.
template <typename T, unsigned Kind>
void Cpu::string_run(uint16_t src_seg, uint8_t rep) {
    constexpr bool kCompares = Kind == kCmps || Kind == kScas;
    const uint16_t step = (regs_.flags & flag::DF) != 0 ? uint16_t(-int(sizeof(T))) : uint16_t(sizeof(T));
    const uint16_t es = regs_.es;
    const T acc = reg<T>(detail::kAx);
    uint16_t si = regs_.si;
    uint16_t di = regs_.di;
    // A compare's operands; its flags are worked out from the last pair
    // only, once the loop is done (ZF, which ends a repeat, is a == b).
    uint32_t a = 0;
    uint32_t b = 0;
    bool compared = false;
    auto element = [&] {
        if constexpr (Kind == kMovs) {
            store<T>(es, di, load<T>(src_seg, si));
        } else if constexpr (Kind == kCmps) {
            a = load<T>(src_seg, si);
            b = load<T>(es, di);
        } else if constexpr (Kind == kStos) {
            store<T>(es, di, acc);
        } else if constexpr (Kind == kLods) {
            reg<T>(detail::kAx) = load<T>(src_seg, si);
        } else {
            a = acc;
            b = load<T>(es, di);
        }
        if constexpr (Kind != kStos && Kind != kScas) si = uint16_t(si + step);
        if constexpr (Kind != kLods) di = uint16_t(di + step);
    };
    if (rep == 0) {
        element();
        compared = true;
    } else {
        const bool while_equal = rep == kRepZ;
        uint16_t cx = regs_.cx;
        compared = cx != 0;
        while (cx != 0) {
            element();
            --cx;
            if (kCompares && (a == b) != while_equal) break;
        }
        regs_.cx = cx;
    }
    regs_.si = si;
    regs_.di = di;
    if constexpr (kCompares) {
        if (compared) keep_flags(alu::sub<T>(a, b, false).flags);
    }
}

// The bytes from `dst` on become those from `src` on, `distance` bytes
// below, as a forward copy element by element leaves them when it reads
// what it wrote: the first `distance` bytes of the source over and over
// (the fill idiom, a move onto the next byte, is a distance of 1). Each
// copy doubles what is laid, from bytes already laid.
static void repeat_pattern(uint8_t* mem, uint32_t dst, uint32_t distance, uint32_t bytes) {
    std::memcpy(mem + dst, mem + dst - distance, std::min(distance, bytes));
    for (uint32_t laid = distance; laid < bytes; laid *= 2) {
        std::memcpy(mem + dst + laid, mem + dst, std::min(laid, bytes - laid));
    }
}

// A whole REP MOVS or REP STOS at once, when it runs upwards and wraps
// neither an offset nor the 1 MB. A MOVS whose destination lies inside the
// source, ahead of it, reads what it has just written, which repeats the
// source's first bytes; as a block only when each element reads bytes that
// earlier ones wrote whole (a byte move, or a word move at least a word
// ahead), else element by element. The block moves and fills of ordinary
// programs all come here.
bool Cpu::string_block(unsigned kind, unsigned size, uint16_t src_seg) {
    if ((regs_.flags & flag::DF) != 0) return false;
    const uint32_t bytes = uint32_t(regs_.cx) * size;
    const uint32_t dst = linear(regs_.es, regs_.di);
    if (regs_.di + bytes > 0x10000 || dst + bytes > kMemorySize) return false;
    const uint32_t src = linear(src_seg, regs_.si);
    const bool reads_its_own = dst > src && dst < src + bytes;  // for a MOVS
    if (kind == kMovs) {
        if (regs_.si + bytes > 0x10000 || src + bytes > kMemorySize) return false;
        if (reads_its_own && dst - src < size) return false;
    }
    code_.storing(dst, bytes);
    if (kind == kMovs) {
        if (reads_its_own) {
            repeat_pattern(mem_, dst, dst - src, bytes);
        } else {
            std::memmove(mem_ + dst, mem_ + src, bytes);
        }
        regs_.si = uint16_t(regs_.si + bytes);
    } else if (size == 1) {
        std::memset(mem_ + dst, uint8_t(regs_.ax), bytes);
    } else {
        const uint8_t lo = uint8_t(regs_.ax);
        const uint8_t hi = uint8_t(regs_.ax >> 8);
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
    if (f.rep != 0 && f.fast && (kind == kMovs || kind == kStos) &&
        string_block(kind, word ? 2 : 1, src_seg)) {
        return;
    }
    switch (opcode) {
        case 0xA4: string_run<uint8_t, kMovs>(src_seg, f.rep); break;
        case 0xA5: string_run<uint16_t, kMovs>(src_seg, f.rep); break;
        case 0xA6: string_run<uint8_t, kCmps>(src_seg, f.rep); break;
        case 0xA7: string_run<uint16_t, kCmps>(src_seg, f.rep); break;
        case 0xAA: string_run<uint8_t, kStos>(src_seg, f.rep); break;
        case 0xAB: string_run<uint16_t, kStos>(src_seg, f.rep); break;
        case 0xAC: string_run<uint8_t, kLods>(src_seg, f.rep); break;
        case 0xAD: string_run<uint16_t, kLods>(src_seg, f.rep); break;
        case 0xAE: string_run<uint8_t, kScas>(src_seg, f.rep); break;
        default: string_run<uint16_t, kScas>(src_seg, f.rep); break;
    }
}

}  // namespace vorne
