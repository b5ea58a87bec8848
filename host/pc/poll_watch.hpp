// Tells a program that waits in vain from one that is busy. Once batch input
// is used up no key will come, yet a program may keep asking whether one has
// (DOS 0Bh, 06h, INT 16h 01h) forever. Every empty poll made after the input
// ended adds to a streak; any output ends the streak, because a program that
// still writes is still doing something. A long streak ends the run.
#pragma once

#include <cstdint>

namespace vorne {

class PollWatch {
public:
    // Empty polls in a row, with no output between them, after which the
    // program is taken to be waiting for nothing.
    static constexpr uint32_t kLimit = 100000;
    // A HLT between empty polls idles for a whole timer tick (about 55 ms);
    // it counts for many polls so that a program that polls once a tick
    // is given up after about a second, not hours.
    static constexpr uint32_t kHaltWeight = 5000;

    void activity() { streak_ = 0; }

    // Records an empty poll of the given weight; true when the streak has
    // reached the limit.
    bool empty_poll(uint32_t weight = 1) {
        streak_ = streak_ + weight;
        return streak_ >= kLimit;
    }

    bool polling() const { return streak_ > 0; }

private:
    uint32_t streak_ = 0;
};

}  // namespace vorne
