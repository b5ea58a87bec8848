// The kernel as the cross-compiler leaves it: the image (kernel.bin, an MZ
// executable) read into its segment, and the map of its words
// (kernel.map). The processor's primitive patterns are found in it here,
// for the build's check and for the lockstep tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/primitive_patterns.hpp"

namespace vorne::testing {

struct MapEntry {
    uint16_t address;        // of the word's code (its code field)
    std::string kind;        // code, colon, constant, create, variable, defer, label
    std::string vocabulary;  // "-" for a headerless word
    std::string name;
};

class KernelImage {
public:
    // Throws std::runtime_error naming the file and what is wrong with it.
    static KernelImage read(const std::filesystem::path& image, const std::filesystem::path& map);

    std::vector<uint8_t> bytes(uint16_t address, unsigned count) const;
    // Lays bytes over the image, as a changed kernel would hold them.
    void write(uint16_t address, const std::vector<uint8_t>& bytes);
    const std::vector<MapEntry>& entries() const { return entries_; }

private:
    std::vector<uint8_t> segment_ = std::vector<uint8_t>(0x10000);
    std::vector<MapEntry> entries_;
};

// One place where the kernel lays a pattern: the word and its address.
struct PatternSite {
    std::string word;
    uint16_t address;
};

// Where the kernel lays the pattern, by its site. A word the pattern names
// that the map does not hold is reported as a mismatch by check_pattern.
std::vector<PatternSite> sites_of(const KernelImage& kernel, const PrimitivePattern& pattern);

// One line for each way in which the kernel differs from the pattern,
// naming the primitive and the word; none when it matches everywhere.
std::vector<std::string> check_pattern(const KernelImage& kernel, const PrimitivePattern& pattern);

}  // namespace vorne::testing
