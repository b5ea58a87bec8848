// The colour text screen's geometry, in one place for the BIOS video
// services and every front end: 80 by 25 cells of character and attribute,
// eight pages of 4 KB in the video segment, page 0 the one a front end
// shows.
#pragma once

#include <cstdint>

#include "cpu/memory.hpp"
#include "pc/bios_area.hpp"

namespace vorne {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenPages = 8;
inline constexpr uint16_t kScreenPageBytes = 0x1000;
inline constexpr uint32_t kScreenBase = linear(kVideoSegment, 0);  // page 0
inline constexpr uint32_t kScreenBytes = kScreenColumns * kScreenRows * 2;

static_assert(kScreenBytes <= kScreenPageBytes, "a page holds the whole screen");

}  // namespace vorne
