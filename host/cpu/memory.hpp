// The PC's 1 MB of memory: a 20-bit address space that wraps at the top.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace vorne {

inline constexpr uint32_t kMemorySize = 1u << 20;
inline constexpr uint32_t kAddressMask = kMemorySize - 1;

// Above its bytes Memory keeps room for the processor's tables of them
// (the code cache's, code_cache.hpp): kProcessorTables tables of a byte
// for each byte of memory, one above the other, and kProcessorTablePad
// bytes more. So table t's entry for the byte at host address p is
// p[processor_table(t)], a constant step from a pointer the processor
// holds anyway. None of it is the PC's memory: nothing else reaches it.
inline constexpr unsigned kProcessorTables = 3;
inline constexpr uint32_t kProcessorTablePad = 8;
constexpr uint32_t processor_table(unsigned t) { return (t + 1) * kMemorySize; }

// Linear address of seg:off, wrapped to 20 bits as the 8086 forms it.
constexpr uint32_t linear(uint16_t seg, uint16_t off) {
    return ((uint32_t(seg) << 4) + off) & kAddressMask;
}

// The platform, loaders and tests write it through write8(), write16() and
// the pointer that data() hands out; each of those notes what it wrote, so
// that the processor, which writes through a pointer of its own, can tell
// where somebody else may have changed the code it has learned. Writes to
// consecutive bytes (a DOS read into a buffer, a string laid by a loader)
// are noted as one run of bytes; a run left for another is noted by its
// 256-byte pages. A pointer from data() counts as a write of everything,
// and is for writes made before the processor runs again (or before a
// service or port handler returns to it); take it anew after.
class Memory {
public:
    Memory() : bytes_(zeroed()) {}

    uint8_t read8(uint32_t address) const { return bytes_[address & kAddressMask]; }
    void write8(uint32_t address, uint8_t value) {
        address &= kAddressMask;
        write_at(address);
        bytes_[address] = value;
    }

    uint8_t read8(uint16_t seg, uint16_t off) const { return read8(linear(seg, off)); }
    void write8(uint16_t seg, uint16_t off, uint8_t value) { write8(linear(seg, off), value); }

    // A word at offset FFFFh takes its high byte from offset 0 of the same segment.
    uint16_t read16(uint16_t seg, uint16_t off) const {
        return uint16_t(read8(seg, off) | (read8(seg, uint16_t(off + 1)) << 8));
    }
    void write16(uint16_t seg, uint16_t off, uint16_t value) {
        write8(seg, off, uint8_t(value));
        write8(seg, uint16_t(off + 1), uint8_t(value >> 8));
    }

    // Direct access for loaders, front ends and tests; never past kMemorySize.
    uint8_t* data() {
        written_all_ = written_any_ = true;
        return bytes_.get();
    }
    const uint8_t* data() const { return bytes_.get(); }

    void clear();

    // What was written, or handed out for writing, from outside the
    // processor since the last forget_written(): anything, everything.
    bool written_any() const { return written_any_; }
    bool written_all() const { return written_all_; }
    // Calls `written(from, count)` for each run of bytes that may have
    // been written, none past the top of memory.
    template <typename Written>
    void each_written(Written&& written) const {
        for (uint32_t w = 0; paged_ && w < written_pages_.size(); ++w) {
            for (uint64_t bits = written_pages_[w]; bits != 0; bits &= bits - 1) {
                written((w * 64 + uint32_t(std::countr_zero(bits))) << kPageBits, 1u << kPageBits);
            }
        }
        for (unsigned i = 0; i < runs_; ++i) written(run_from_[i], run_to_[i] - run_from_[i]);
        if (run_to_[runs_] != run_from_[runs_]) written(run_from_[runs_], run_to_[runs_] - run_from_[runs_]);
    }
    void forget_written() {
        if (!written_any_) return;
        if (paged_) written_pages_.fill(0);
        written_any_ = written_all_ = paged_ = false;
        runs_ = 0;
        run_from_[0] = run_to_[0] = kNoRun;
    }

private:
    static constexpr unsigned kPageBits = 8;
    static constexpr uint32_t kNoRun = ~0u;  // no address of memory follows a run there
    static constexpr unsigned kRuns = 4;     // runs kept as they are

    void write_at(uint32_t address) {
        if (address != run_to_[runs_]) [[unlikely]] start_run(address);
        ++run_to_[runs_];
    }

    // The run of consecutive bytes being written ends; one begins at
    // `address`.
    void start_run(uint32_t address) {
        if (run_to_[runs_] != run_from_[runs_]) {
            if (runs_ + 1 == kRuns) {
                for (unsigned i = 0; i < kRuns; ++i) note_pages(run_from_[i], run_to_[i]);
                runs_ = 0;
            } else {
                ++runs_;
            }
        }
        run_from_[runs_] = run_to_[runs_] = address;
        written_any_ = true;
    }
    void note_pages(uint32_t from, uint32_t to) {
        for (uint32_t page = from >> kPageBits; page <= (to - 1) >> kPageBits; ++page) {
            written_pages_[page / 64] |= uint64_t(1) << (page % 64);
        }
        paged_ = true;
    }

    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    using Bytes = std::unique_ptr<uint8_t[], Free>;
    // calloc: the tables above the bytes cost nothing until touched, and
    // the processor touches a few pages of them. The bytes themselves are
    // written once, a byte a page, as memory in use is: the host then
    // backs them with pages of their own rather than all with its one page
    // of zeros, which costs a program that reads memory it never wrote
    // (bench-cpu's compare ran 7% slower). Through a volatile pointer,
    // since the compiler knows calloc's zeros and would drop the writes.
    static Bytes zeroed() {
        auto* p = static_cast<uint8_t*>(std::calloc(processor_table(kProcessorTables) + kProcessorTablePad, 1));
        if (p == nullptr) {
#if defined(__cpp_exceptions)
            throw std::bad_alloc();
#else
            std::abort();  // as a failed new does where there are no exceptions (the browser's build)
#endif
        }
        volatile uint8_t* const bytes = p;
        for (uint32_t page = 0; page < kMemorySize; page += 4096) bytes[page] = 0;
        return Bytes(p);
    }

    Bytes bytes_;
    std::array<uint64_t, (kMemorySize >> kPageBits) / 64> written_pages_{};
    // The runs written last, each [run_from_[i], run_to_[i]); those below
    // runs_ are whole, the one at runs_ is being written (or empty).
    std::array<uint32_t, kRuns> run_from_{kNoRun};
    std::array<uint32_t, kRuns> run_to_{kNoRun};
    unsigned runs_ = 0;
    bool paged_ = false;  // some page is noted in written_pages_
    bool written_any_ = false;
    bool written_all_ = false;
};

inline void Memory::clear() {
    written_all_ = written_any_ = true;
    for (uint32_t i = 0; i < kMemorySize; ++i) bytes_[i] = 0;
}

}  // namespace vorne
