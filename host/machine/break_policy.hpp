// What a break does to a run. A break is raised for the program; but a
// second break that comes soon after one the program has not answered (it
// has asked for no key since) leaves the run, as the host key does, so
// that a program that has taken the break vector away cannot hold vorne.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "pc/frontend.hpp"

namespace vorne {

class BreakPolicy {
public:
    // A second break this soon after an unanswered one leaves (the front
    // ends show that window too).
    static constexpr std::chrono::nanoseconds kAnswerTime = kBreakAnswerTime;

    enum class Verdict { Raise, Leave };

    // A break at `now`, when the program has asked for keys `key_requests`
    // times in all.
    Verdict on_break(std::chrono::nanoseconds now, uint64_t key_requests) {
        if (last_ && key_requests == requests_at_last_ && now - *last_ < kAnswerTime) return Verdict::Leave;
        last_ = now;
        requests_at_last_ = key_requests;
        return Verdict::Raise;
    }

    void reset() { last_.reset(); }

private:
    std::optional<std::chrono::nanoseconds> last_;  // when the last break was raised
    uint64_t requests_at_last_ = 0;                 // the keyboard's requests then
};

}  // namespace vorne
