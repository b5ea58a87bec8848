#include "cross/number.hpp"

namespace vorne::meta {

namespace {

// The system's -DIGIT: "0".."9" then "A" upward; nothing between "9" and
// "A", no lower case.
std::optional<unsigned> digit_value(unsigned char c, unsigned base) {
    int d = c - '0';
    if (d > 9) {
        d -= 7;
        if (d < 10) d = -1;
    }
    if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
    return static_cast<unsigned>(d);
}

}  // namespace

std::optional<std::uint16_t> parse_number(std::string_view word, unsigned base) {
    bool negative = false;
    if (!word.empty() && word.front() == '-') {
        negative = true;
        word.remove_prefix(1);
    }
    if (!word.empty() && word.front() == '$') {
        base = 16;
        word.remove_prefix(1);
    }
    std::uint16_t value = 0;
    if (!word.empty() && word.front() == '\'') {
        // The character after the quote; anything behind it is ignored. A
        // quote with nothing behind it has no value.
        if (word.size() < 2) return std::nullopt;
        value = static_cast<unsigned char>(word[1]);
    } else {
        for (const char c : word) {
            const auto d = digit_value(static_cast<unsigned char>(c), base);
            if (!d) return std::nullopt;
            value = static_cast<std::uint16_t>(value * base + *d);
        }
    }
    if (negative) value = static_cast<std::uint16_t>(-value);
    return value;
}

}  // namespace vorne::meta
