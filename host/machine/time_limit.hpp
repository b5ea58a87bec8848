// The host time a run may take: it starts when the run does, and once it
// has passed the run ends (status 124), whatever the program is doing.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vorne {

class TimeLimit {
public:
    using Clock = std::chrono::steady_clock;

    explicit TimeLimit(std::optional<std::chrono::nanoseconds> limit) : limit_(limit) {}

    // The run starts now.
    void start() {
        if (limit_) deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(*limit_);
    }

    std::optional<Clock::time_point> deadline() const { return deadline_; }
    bool passed() const { return deadline_ && Clock::now() >= *deadline_; }

    // "the time limit of 2 s ran out " and where.
    std::string message(const std::string& where) const;

private:
    std::optional<std::chrono::nanoseconds> limit_;
    std::optional<Clock::time_point> deadline_;
};

}  // namespace vorne
