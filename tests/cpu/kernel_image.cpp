/*
 * Loads a kernel image and its word map, then compares the bytes at given words with the patterns
 * of the fast path. KernelImage::read fills a 64 KB segment and the entry list or throws, so a
 * returned kernel has both. sites_of turns a pattern's site rule into addresses through the map,
 * and check_pattern reads the segment at those addresses. Bytes laid later with write() are
 * therefore what the next check sees, while the map stays as it was read.
 */
#include "kernel_image.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace vorne::testing {

namespace {

// Low byte first. It does no bounds check, so the caller must know that at + 1 lies inside the
// file.
uint16_t word_at(const std::vector<uint8_t>& file, size_t at) {
    return uint16_t(file[at] | (file[at + 1] << 8));
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%02X", out.empty() ? "" : " ", b);
        out += text;
    }
    return out;
}

std::string hex_pattern(const PrimitivePattern& p) {
    std::string out;
    for (unsigned i = 0; i < p.length; ++i) {
        char text[16];
        // A wildcard prints as two dots, as wide as a hex byte, so that this text lines up with
        // that of hex_bytes in a fault message.
        if (p.bytes[i] == PrimitivePattern::kAny) {
            std::snprintf(text, sizeof text, "%s..", i == 0 ? "" : " ");
        } else {
            std::snprintf(text, sizeof text, "%s%02X", i == 0 ? "" : " ", unsigned(p.bytes[i]));
        }
        out += text;
    }
    return out;
}

}  // namespace

KernelImage KernelImage::read(const std::filesystem::path& image, const std::filesystem::path& map) {
    KernelImage kernel;
    std::ifstream in(image, std::ios::binary);
    if (!in) throw std::runtime_error(image.string() + ": cannot be read");
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The minimum of 20h bytes also keeps the header reads at 8 and 16h below in bounds.
    if (file.size() < 0x20 || file[0] != 'M' || file[1] != 'Z') {
        throw std::runtime_error(image.string() + ": no MZ executable");
    }
    // The load module starts at the header's end; the entry's CS, relative
    // to the module, is a number of paragraphs below it, so that the
    // module's first byte lies at that many times 16 into the segment.
    const size_t header = size_t(word_at(file, 8)) * 16;
    // For example, a CS of FFF0h is -16, which gives an origin of 16 * 16 = 0100h. A positive CS
    // such as 1 becomes FFFFh * 16 and is refused by the next test.
    const unsigned origin = unsigned(uint16_t(-int(int16_t(word_at(file, 0x16))))) * 16;
    // The header is tested first because the unsigned subtraction would wrap if it were larger
    // than the file.
    if (header > file.size() || origin + (file.size() - header) > 0x10000) {
        throw std::runtime_error(image.string() + ": the load module does not fit its segment");
    }
    // Segment bytes outside the module keep the zeros they were created with.
    std::copy(file.begin() + long(header), file.end(), kernel.segment_.begin() + origin);

    std::ifstream lines(map);
    if (!lines) throw std::runtime_error(map.string() + ": cannot be read");
    std::string line;
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string address;
        MapEntry e{};
        // The null word's name is empty.
        if (!(fields >> address >> e.kind >> e.vocabulary)) {
            throw std::runtime_error(map.string() + ":" + std::to_string(number) + ": not a map line: " + line);
        }
        // Read outside the condition above, so that a line with only three fields is accepted and
        // leaves the name empty.
        fields >> e.name;
        e.address = uint16_t(std::stoul(address, nullptr, 16));
        kernel.entries_.push_back(std::move(e));
    }
    return kernel;
}

std::vector<uint8_t> KernelImage::bytes(uint16_t address, unsigned count) const {
    std::vector<uint8_t> out;
    // The cast wraps the offset within the segment: the byte after FFFFh is the one at 0000h, and
    // the index can't leave the vector.
    for (unsigned i = 0; i < count; ++i) out.push_back(segment_[uint16_t(address + i)]);
    return out;
}

void KernelImage::write(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) segment_[uint16_t(address + i)] = bytes[i];
}

std::vector<PatternSite> sites_of(const KernelImage& kernel, const PrimitivePattern& pattern) {
    std::vector<PatternSite> sites;
    using Site = PrimitivePattern::Site;
    for (const MapEntry& e : kernel.entries()) {
        bool wanted = false;
        switch (pattern.site) {
            case Site::None: break;
            case Site::ConstantFields: wanted = e.kind == "constant"; break;
            case Site::ColonFields: wanted = e.kind == "colon"; break;
            case Site::Words: {
                // The names are split at whitespace. A name counts only on a code entry, so a
                // colon word or label spelled the same is no site.
                std::istringstream names{std::string(pattern.names)};
                for (std::string name; names >> name;) wanted = wanted || (e.kind == "code" && e.name == name);
                break;
            }
        }
        if (wanted) sites.push_back({e.name, uint16_t(e.address + pattern.offset)});
    }
    return sites;
}

std::vector<std::string> check_pattern(const KernelImage& kernel, const PrimitivePattern& pattern) {
    std::vector<std::string> faults;
    if (pattern.site == PrimitivePattern::Site::None) return faults;
    const std::string title(pattern.title());
    const std::vector<PatternSite> sites = sites_of(kernel, pattern);
    // Each name is looked up by itself, since a missing one yields no site and would go unnoticed
    // while the others match.
    if (pattern.site == PrimitivePattern::Site::Words) {
        std::istringstream names{std::string(pattern.names)};
        for (std::string name; names >> name;) {
            bool found = false;
            for (const PatternSite& s : sites) found = found || s.word == name;
            if (!found) faults.push_back(title + ": the kernel's map holds no code word " + name);
        }
    } else if (sites.empty()) {
        faults.push_back(title + ": the kernel's map holds no such word");
    }
    for (const PatternSite& s : sites) {
        // As many bytes as the pattern has, so both can be indexed together below.
        const std::vector<uint8_t> found = kernel.bytes(s.address, pattern.length);
        bool same = true;
        for (unsigned i = 0; i < pattern.length; ++i) {
            same = same && (pattern.bytes[i] == PrimitivePattern::kAny || pattern.bytes[i] == found[i]);
        }
        if (same) continue;
        char where[8];
        std::snprintf(where, sizeof where, "%04Xh", s.address);
        faults.push_back(title + ": " + s.word + " at " + where + " holds " + hex_bytes(found) +
                         " where the processor's fast path knows " + hex_pattern(pattern));
    }
    return faults;
}

}  // namespace vorne::testing
