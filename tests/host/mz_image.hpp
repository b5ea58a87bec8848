// Builds MZ executables for the loader's tests, from the fields that matter.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vorne::test {

struct MzSpec {
    std::vector<uint8_t> image;
    std::vector<std::pair<uint16_t, uint16_t>> relocations;  // offset, segment
    uint16_t header_paragraphs = 2;  // at least; grown to hold the relocations
    uint16_t min_extra = 0;
    uint16_t max_extra = 0xFFFF;
    uint16_t ss = 0, sp = 0, ip = 0, cs = 0;
};

inline std::vector<uint8_t> build_mz(const MzSpec& spec) {
    size_t header = std::max<size_t>(spec.header_paragraphs * 16u, (0x1C + 4 * spec.relocations.size() + 15) / 16 * 16);
    size_t total = header + spec.image.size();
    std::vector<uint8_t> bytes(header, 0);
    auto put = [&](size_t at, uint16_t value) {
        bytes[at] = uint8_t(value);
        bytes[at + 1] = uint8_t(value >> 8);
    };
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put(0x02, uint16_t(total % 512));
    put(0x04, uint16_t((total + 511) / 512));
    put(0x06, uint16_t(spec.relocations.size()));
    put(0x08, uint16_t(header / 16));
    put(0x0A, spec.min_extra);
    put(0x0C, spec.max_extra);
    put(0x0E, spec.ss);
    put(0x10, spec.sp);
    put(0x14, spec.ip);
    put(0x16, spec.cs);
    put(0x18, 0x1C);
    for (size_t i = 0; i < spec.relocations.size(); ++i) {
        put(0x1C + 4 * i, spec.relocations[i].first);
        put(0x1C + 4 * i + 2, spec.relocations[i].second);
    }
    bytes.insert(bytes.end(), spec.image.begin(), spec.image.end());
    return bytes;
}

}  // namespace vorne::test
