#pragma once
// Numbers in the system's own syntax: an optional "-", an optional "$" for
// hexadecimal, then either 'c (the code of c) or digits of the base, upper
// case only, wrapping to 16 bits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorne::meta {

// The value of `word` in `base`, or nothing when the system would refuse it.
std::optional<std::uint16_t> parse_number(std::string_view word, unsigned base);

}  // namespace vorne::meta
