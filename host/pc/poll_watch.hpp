// Tells a program that waits in vain from one that is busy. Once batch input
// is used up no key will come, yet a program may keep asking whether one has
// (DOS 0Bh, 06h, INT 16h 01h) forever. The keyboard counts the polls that
// found nothing after the input ended, and the devices count what the
// program puts out; the machine shows the watch both counts now and then.
// Empty polls with no output between them make a streak; any output ends
// it, because a program that still writes is still doing something. A long
// streak means the program is waiting for nothing.
#pragma once

#include <cstdint>

namespace vorne {

class PollWatch {
public:
    // Empty polls in a row, with no output between them, after which the
    // program is taken to be waiting for nothing.
    static constexpr uint64_t kLimit = 100000;
    // A HLT between empty polls idles for a whole timer tick (about 55 ms);
    // it counts for many polls so that a program that polls once a tick
    // is given up after about a second, not hours.
    static constexpr uint64_t kHaltWeight = 5000;

    // A fresh start from the counts as they stand.
    void restart(uint64_t output, uint64_t empty_polls) {
        streak_ = 0;
        output_seen_ = output;
        polls_seen_ = empty_polls;
    }

    // The counts as they stand: output since the last look ends the streak,
    // else the empty polls since then add to it.
    void look(uint64_t output, uint64_t empty_polls) {
        const uint64_t polls = empty_polls - polls_seen_;
        polls_seen_ = empty_polls;
        if (output != output_seen_) {
            output_seen_ = output;
            streak_ = 0;
            return;
        }
        streak_ += polls;
    }

    // The program halted in the middle of a streak.
    void halted() {
        if (streak_ > 0) streak_ += kHaltWeight;
    }

    bool given_up() const { return streak_ >= kLimit; }

private:
    uint64_t streak_ = 0;
    uint64_t output_seen_ = 0;
    uint64_t polls_seen_ = 0;
};

}  // namespace vorne
