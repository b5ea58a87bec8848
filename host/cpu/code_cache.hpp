// What run()'s fast path has learned of the code that NEXT reached: for
// each linear address, the primitive whose bytes begin there, that none
// does, or nothing yet (primitives.cpp).
//
// A primitive stays known only while its bytes do. Each byte it was
// learned from is marked; a store the processor makes onto a marked byte
// forgets every primitive over it (store(), the block moves and fills),
// and the fast path leaves to the plain one any primitive whose own stores
// would land on one. The platform writes memory only through Memory, which
// notes where; the processor forgets the primitives over those bytes at
// the start of a run and after each service and port call, as if it had
// stored them itself.
// So a known primitive's bytes are exactly its pattern's, without a
// compare. "None" marks no bytes: a stale "none" can only send code that
// has since become a primitive down the plain path, which runs any code as
// it stands.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "memory.hpp"

namespace vorne {

class CodeCache {
public:
    // What known() tells: 0 for nothing learned, else a primitive's kind
    // plus one (so that memory that starts as zeros starts unknown).
    static constexpr uint8_t kUnknown = 0;
    static constexpr unsigned kMaxLength = 56;  // the longest pattern's bytes

    // Where the tables lie above the byte each entry tells of, in the room
    // that Memory keeps for them (memory.hpp): the kind, whether a short
    // run began there, how many learned patterns cover it.
    static constexpr uint32_t kKindsAbove = processor_table(0);
    static constexpr uint32_t kShortRunsAbove = processor_table(1);
    static constexpr uint32_t kMarksAbove = processor_table(2);
    static_assert(kProcessorTables == 3 && kProcessorTablePad >= 8,
                  "the code cache's three tables, and a look at eight marks from any byte, fit above memory");

    // `lengths[k]`: the bytes that kind k's pattern spans (0 for none);
    // `memory`: Memory's bytes, with the room above them. One processor at
    // a time keeps its code cache there: it finds the tables all zeros,
    // and forgets all it learned when it goes, leaving them so for the
    // next processor on the same memory.
    CodeCache(const std::array<uint8_t, 256>& lengths, uint8_t* memory);
    ~CodeCache();
    CodeCache(const CodeCache&) = delete;
    CodeCache& operator=(const CodeCache&) = delete;

    [[gnu::always_inline]] uint8_t known(uint32_t address) const { return kinds_[address]; }

    // Remembers what lies at `address` (kind + 1) and marks its bytes.
    void learn(uint32_t address, uint8_t known);

    // True when any of the `Size` bytes from linear address `a` is marked;
    // the caller has made sure they do not run past the top of memory.
    template <unsigned Size>
    [[gnu::always_inline]] bool marked(uint32_t a) const {
        return any_marked<Size>(marks_ + a);
    }
    // The same on marks the caller reaches itself, kMarksAbove above the bytes.
    template <unsigned Size>
    [[gnu::always_inline]] static bool any_marked(const uint8_t* at) {
        static_assert(Size == 1 || Size == 2 || Size == 4);
        if constexpr (Size == 1) {
            return *at != 0;
        } else if constexpr (Size == 2) {
            uint16_t v;
            std::memcpy(&v, at, sizeof v);
            return v != 0;
        } else {
            uint32_t v;
            std::memcpy(&v, at, sizeof v);
            return v != 0;
        }
    }

    // A store is about to change the byte at `a`, or the `n` bytes from
    // `a` (which do not run past the top of memory): forgets the
    // primitives over them.
    [[gnu::always_inline]] void storing(uint32_t a) {
        if (marks_[a] != 0) [[unlikely]] forget_over(a);
    }
    void storing(uint32_t a, uint32_t n);

    void forget_all();

    // Where a run of primitives in one turn that the plain path began took
    // only a few instructions before it reached code of no primitive
    // again: a hint for the plain path, which reads it kShortRunsAbove
    // above the byte (Cpu::next_stays_plain), kept until
    // forget_short_runs(), which run() calls at its start. Only a matter of
    // speed: either path leaves the same machine.
    void note_short_run(uint32_t address);
    void forget_short_runs();

private:
    void forget(uint32_t address);
    void forget_over(uint32_t a);

    // Marks are counts: patterns learned at nearby addresses may overlap.
    static constexpr unsigned kPageBits = 8;
    // The addresses learned, in no order; one forgotten stays listed (and
    // is listed again when learned again) until forget_all(), which skips
    // what is no longer known. Past this many, all is forgotten before the
    // next is learned.
    static constexpr size_t kMaxLearned = 8192;

    std::array<uint8_t, 256> lengths_;
    uint8_t* kinds_;
    uint8_t* marks_;  // with room past the top: a look at eight bytes from any byte stays inside
    std::unique_ptr<uint16_t[]> page_marks_;  // marked bytes in each 256-byte page
    std::array<uint64_t, (kMemorySize >> kPageBits) / 64> marked_pages_{};  // the pages with some
    std::vector<uint32_t> learned_;
    // The hints and where they stand; past this many, no more are taken.
    static constexpr size_t kMaxShortRuns = 1024;
    uint8_t* short_runs_;
    std::vector<uint32_t> short_run_list_;
};

}  // namespace vorne
