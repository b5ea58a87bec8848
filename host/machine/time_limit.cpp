#include "machine/time_limit.hpp"

#include <cstdio>

namespace vorne {

std::string TimeLimit::message(const std::string& where) const {
    // Plain decimal, to the nanosecond, as the limit was given.
    char text[48];
    const double seconds = std::chrono::duration<double>(limit_.value_or(std::chrono::nanoseconds(0))).count();
    std::snprintf(text, sizeof text, "%.9f", seconds);
    std::string shown = text;
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
    return "the time limit of " + shown + " s ran out " + where;
}

}  // namespace vorne
