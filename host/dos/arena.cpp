#include "dos/arena.hpp"

#include <algorithm>

namespace vorne {

Arena::Block Arena::read(uint16_t mcb) const {
    return Block{mcb, memory_.read8(mcb, 0), memory_.read16(mcb, 1), memory_.read16(mcb, 3)};
}

void Arena::write(const Block& block) {
    memory_.write8(block.mcb, 0, block.type);
    memory_.write16(block.mcb, 1, block.owner);
    memory_.write16(block.mcb, 3, block.size);
}

bool Arena::valid(const Block& block) const {
    if (block.type != 'M' && block.type != 'Z') return false;
    uint32_t next = uint32_t(block.mcb) + block.size + 1;
    return block.last() ? next == end_ : next < end_;
}

void Arena::reset(uint16_t first, uint16_t end) {
    first_ = first;
    end_ = end;
    Block whole{first, 'Z', 0, uint16_t(end - first - 1)};
    write(whole);
    for (uint16_t i = 5; i < 16; ++i) memory_.write8(first, i, 0);
}

void Arena::absorb_free_followers(Block& block) {
    while (!block.last()) {
        Block next = read(block.next());
        if (!valid(next) || next.owner != 0) break;
        block.size = uint16_t(block.size + next.size + 1);
        block.type = next.type;
    }
    write(block);
}

void Arena::split(Block& block, uint16_t paragraphs) {
    if (block.size <= paragraphs) return;
    Block rest{uint16_t(block.mcb + paragraphs + 1), block.type, 0,
               uint16_t(block.size - paragraphs - 1)};
    write(rest);
    for (uint16_t i = 5; i < 16; ++i) memory_.write8(rest.mcb, i, 0);
    absorb_free_followers(rest);
    block.type = 'M';
    block.size = paragraphs;
    write(block);
}

Result<Arena::Block> Arena::find(uint16_t segment) const {
    uint16_t mcb = first_;
    for (uint32_t steps = 0; steps <= 0x10000; ++steps) {
        Block block = read(mcb);
        if (!valid(block)) return DosError::ArenaDestroyed;
        if (uint16_t(block.mcb + 1) == segment) return block;
        if (block.last()) return DosError::InvalidBlock;
        mcb = block.next();
    }
    return DosError::ArenaDestroyed;
}

Result<uint16_t> Arena::allocate(uint16_t paragraphs, uint16_t owner, uint16_t& largest) {
    largest = 0;
    uint16_t mcb = first_;
    for (uint32_t steps = 0; steps <= 0x10000; ++steps) {
        Block block = read(mcb);
        if (!valid(block)) return DosError::ArenaDestroyed;
        if (block.owner == 0) {
            absorb_free_followers(block);
            if (block.size >= paragraphs) {
                split(block, paragraphs);
                block.owner = owner;
                write(block);
                return uint16_t(block.mcb + 1);
            }
            largest = std::max(largest, block.size);
        }
        if (block.last()) return DosError::InsufficientMemory;
        mcb = block.next();
    }
    return DosError::ArenaDestroyed;
}

Result<bool> Arena::free(uint16_t segment) {
    Result<Block> found = find(segment);
    if (!found) return found.error();
    Block block = found.value();
    block.owner = 0;
    write(block);
    return true;
}

Result<bool> Arena::resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
    Result<Block> found = find(segment);
    if (!found) return found.error();
    Block block = found.value();
    if (paragraphs > block.size) {
        // Grow into the free blocks behind, keeping the block's owner.
        Block grown = block;
        absorb_free_followers(grown);
        if (grown.size < paragraphs) {
            largest = grown.size;
            split(grown, block.size);  // give back what was joined
            return DosError::InsufficientMemory;
        }
        block = grown;
    }
    split(block, paragraphs);
    return true;
}

void Arena::set_name(uint16_t segment, const std::string& name) {
    uint16_t mcb = uint16_t(segment - 1);
    for (uint16_t i = 0; i < 8; ++i)
        memory_.write8(mcb, uint16_t(8 + i), i < name.size() ? uint8_t(name[i]) : 0);
}

uint16_t Arena::largest_free() {
    uint16_t largest = 0;
    allocate(0xFFFF, 0, largest);
    return largest;
}

uint16_t Arena::size_of(uint16_t segment) const { return memory_.read16(uint16_t(segment - 1), 3); }

}  // namespace vorne
