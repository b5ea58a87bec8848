// Builds MZ executables for the loader's tests, from the fields that matter.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vorne::test {

struct MzLayout {
    std::vector<uint8_t> image;
    std::vector<std::pair<uint16_t, uint16_t>> relocations;  // offset, segment
    uint16_t header_paragraphs = 2;  // at least; grown to hold the relocations
    uint16_t min_extra = 0;
    uint16_t max_extra = 0xFFFF;
    uint16_t ss = 0, sp = 0, ip = 0, cs = 0;
};

inline std::vector<uint8_t> build_mz(const MzLayout& layout) {
    size_t header = std::max<size_t>(layout.header_paragraphs * 16u, (0x1C + 4 * layout.relocations.size() + 15) / 16 * 16);
    size_t total = header + layout.image.size();
    std::vector<uint8_t> bytes(header, 0);
    auto put = [&](size_t at, uint16_t value) {
        bytes[at] = uint8_t(value);
        bytes[at + 1] = uint8_t(value >> 8);
    };
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put(0x02, uint16_t(total % 512));
    put(0x04, uint16_t((total + 511) / 512));
    put(0x06, uint16_t(layout.relocations.size()));
    put(0x08, uint16_t(header / 16));
    put(0x0A, layout.min_extra);
    put(0x0C, layout.max_extra);
    put(0x0E, layout.ss);
    put(0x10, layout.sp);
    put(0x14, layout.ip);
    put(0x16, layout.cs);
    put(0x18, 0x1C);
    for (size_t i = 0; i < layout.relocations.size(); ++i) {
        put(0x1C + 4 * i, layout.relocations[i].first);
        put(0x1C + 4 * i + 2, layout.relocations[i].second);
    }
    bytes.insert(bytes.end(), layout.image.begin(), layout.image.end());
    return bytes;
}

}  // namespace vorne::test
