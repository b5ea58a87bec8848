#include "code_cache.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace vorne {

void CodeCache::Free::operator()(uint8_t* p) const { std::free(p); }

// calloc: a table the size of memory costs nothing until it is touched,
// and a run touches a few pages of it.
CodeCache::Table CodeCache::zeroed(size_t bytes) {
    auto* p = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (p == nullptr) {
#if defined(__cpp_exceptions)
        throw std::bad_alloc();
#else
        std::abort();  // as a failed new does where there are no exceptions (the browser's build)
#endif
    }
    return Table(p);
}

CodeCache::CodeCache(const std::array<uint8_t, 256>& lengths)
    : lengths_(lengths),
      kinds_(zeroed(kMemorySize)),
      marks_(zeroed(kMemorySize + 8)),
      page_marks_(new uint16_t[kMemorySize >> kPageBits]()) {}

void CodeCache::learn(uint32_t address, uint8_t known) {
    if (learned_.size() >= kMaxLearned) forget_all();
    kinds_[address] = known;
    learned_.push_back(address);
    const unsigned length = lengths_[known];
    for (uint32_t a = address; a < address + length; ++a) {
        ++marks_[a];
        ++page_marks_[a >> kPageBits];
    }
}

void CodeCache::forget(uint32_t address) {
    const unsigned length = lengths_[kinds_[address]];
    kinds_[address] = kUnknown;
    for (uint32_t a = address; a < address + length; ++a) {
        --marks_[a];
        --page_marks_[a >> kPageBits];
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

// A page without marks is passed over whole, a page with some eight
// bytes at a time.
void CodeCache::storing(uint32_t a, uint32_t n) {
    const uint32_t end = a + n;
    while (a < end) {
        const uint32_t page_end = std::min(end, ((a >> kPageBits) + 1) << kPageBits);
        if (page_marks_[a >> kPageBits] != 0) {
            while (a < page_end) {
                uint64_t eight;
                std::memcpy(&eight, marks_.get() + a, sizeof eight);  // the table has room past the top
                if (a + 8 <= page_end && eight == 0) {
                    a += 8;
                } else {
                    storing(a++);
                }
            }
        }
        a = page_end;
    }
}

void CodeCache::forget_all() {
    for (const uint32_t address : learned_) {
        if (kinds_[address] != kUnknown) forget(address);
    }
    learned_.clear();
}

}  // namespace vorne
