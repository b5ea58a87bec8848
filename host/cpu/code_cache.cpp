#include "code_cache.hpp"

#include <algorithm>
#include <bit>

namespace vorne {

CodeCache::CodeCache(const std::array<uint8_t, 256>& lengths, uint8_t* memory)
    : lengths_(lengths),
      kinds_(memory + kKindsAbove),
      marks_(memory + kMarksAbove),
      page_marks_(new uint16_t[kMemorySize >> kPageBits]()),
      short_runs_(memory + kShortRunsAbove) {}

CodeCache::~CodeCache() {
    forget_all();
    forget_short_runs();
}

void CodeCache::learn(uint32_t address, uint8_t known) {
    if (learned_.size() >= kMaxLearned) forget_all();
    kinds_[address] = known;
    learned_.push_back(address);
    const unsigned length = lengths_[known];
    for (uint32_t a = address; a < address + length; ++a) {
        ++marks_[a];
        const uint32_t page = a >> kPageBits;
        if (page_marks_[page]++ == 0) marked_pages_[page / 64] |= uint64_t(1) << (page % 64);
    }
}

void CodeCache::forget(uint32_t address) {
    const unsigned length = lengths_[kinds_[address]];
    kinds_[address] = kUnknown;
    short_runs_[address] = 0;  // what the new bytes make of a run is not known either
    for (uint32_t a = address; a < address + length; ++a) {
        --marks_[a];
        const uint32_t page = a >> kPageBits;
        if (--page_marks_[page] == 0) marked_pages_[page / 64] &= ~(uint64_t(1) << (page % 64));
    }
}

// Every primitive learned at most kMaxLength - 1 bytes below `a` whose
// bytes reach it.
void CodeCache::forget_over(uint32_t a) {
    const uint32_t lowest = a >= kMaxLength - 1 ? a - (kMaxLength - 1) : 0;
    for (uint32_t start = lowest; start <= a && marks_[a] != 0; ++start) {
        const uint8_t k = kinds_[start];
        if (k != kUnknown && start + lengths_[k] > a) {
            forget(start);
        }
    }
}

// Pages without marks are passed over 64 at a time, by the bits that
// tell which have some; a page with some is looked at eight bytes at a
// time.
void CodeCache::storing(uint32_t a, uint32_t n) {
    if (n == 0) return;
    const uint32_t end = a + n;
    const uint32_t last = (end - 1) >> kPageBits;
    for (uint32_t page = a >> kPageBits; page <= last;) {
        const uint64_t ahead = marked_pages_[page / 64] >> (page % 64);
        if (ahead == 0) {  // none marked in the rest of these 64 pages
            page = (page / 64 + 1) * 64;
            continue;
        }
        page += uint32_t(std::countr_zero(ahead));
        if (page > last) break;
        const uint32_t page_end = std::min(end, (page + 1) << kPageBits);
        for (uint32_t at = std::max(a, page << kPageBits); at < page_end;) {
            uint64_t eight;
            std::memcpy(&eight, marks_ + at, sizeof eight);  // the table has room past the top
            if (at + 8 <= page_end && eight == 0) {
                at += 8;
            } else {
                storing(at++);
            }
        }
        ++page;
    }
}

void CodeCache::note_short_run(uint32_t address) {
    if (short_runs_[address] != 0 || short_run_list_.size() >= kMaxShortRuns) return;
    short_runs_[address] = 1;
    short_run_list_.push_back(address);
}

void CodeCache::forget_short_runs() {
    for (const uint32_t address : short_run_list_) short_runs_[address] = 0;
    short_run_list_.clear();
}

void CodeCache::forget_all() {
    for (const uint32_t address : learned_) {
        if (kinds_[address] != kUnknown) forget(address);
    }
    learned_.clear();
}

}  // namespace vorne
