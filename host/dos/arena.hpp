// DOS memory: a chain of memory control blocks in guest memory, one
// paragraph each, in front of every block ('M', or 'Z' for the last one;
// the owner's prefix segment, 0 when free; the size in paragraphs; the
// owner's name). Programs may walk it as they do on DOS.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/memory.hpp"
#include "dos/dos_error.hpp"

namespace vorne {

class Arena {
public:
    explicit Arena(Memory& memory) : memory_(memory) {}

    // One free block from `first` (its control block) up to `end`.
    void reset(uint16_t first, uint16_t end);

    // First fit. On failure `largest` is the largest block that is free.
    Result<uint16_t> allocate(uint16_t paragraphs, uint16_t owner, uint16_t& largest);
    Result<bool> free(uint16_t segment);
    // On InsufficientMemory `largest` is the most the block can grow to.
    Result<bool> resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest);

    void set_name(uint16_t segment, const std::string& name);
    uint16_t largest_free();
    uint16_t size_of(uint16_t segment) const;  // of the block at segment

private:
    struct Block {
        uint16_t mcb;
        uint8_t type;
        uint16_t owner;
        uint16_t size;
        bool last() const { return type == 'Z'; }
        uint16_t next() const { return uint16_t(mcb + size + 1); }
    };
    Block read(uint16_t mcb) const;
    void write(const Block& block);
    bool valid(const Block& block) const;
    // Joins the free blocks that follow a block into it.
    void absorb_free_followers(Block& block);
    // Cuts a block to `paragraphs`, the rest becoming a free block.
    void split(Block& block, uint16_t paragraphs);
    // Finds the block whose data starts at segment; ArenaDestroyed when the
    // chain is broken, InvalidBlock when no block starts there.
    Result<Block> find(uint16_t segment) const;

    Memory& memory_;
    uint16_t first_ = 0;
    uint16_t end_ = 0;
};

}  // namespace vorne
