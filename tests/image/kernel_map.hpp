// kernel.map as the tests read it: one line a name, ADDR KIND VOCABULARY
// NAME, in the order the names were defined; and the image that program.bin
// holds, read at its addresses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files.hpp"

namespace vorne::kernel {

struct MapEntry {
    uint16_t address = 0;
    std::string kind, vocabulary, name;  // vocabulary "-": no header
};

inline std::vector<MapEntry> read_map(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path.string() + " cannot be read");
    std::vector<MapEntry> entries;
    std::string line;
    while (std::getline(in, line)) {
        // The null word's name is empty.
        std::istringstream fields(line);
        MapEntry entry;
        std::string address;
        fields >> address >> entry.kind >> entry.vocabulary;
        entry.address = uint16_t(std::stoul(address, nullptr, 16));
        if (fields.peek() == ' ') fields.get();
        std::getline(fields, entry.name);
        entries.push_back(entry);
    }
    return entries;
}

// The dictionary segment as the executable loads it: the image from 0100h.
class ImageBytes {
public:
    static constexpr size_t kHeaderSize = 32;
    static constexpr uint16_t kOrigin = 0x0100;

    explicit ImageBytes(const std::filesystem::path& program) {
        const std::string bytes = test::read_required_file(program);
        file_.assign(bytes.begin(), bytes.end());
        // The header and the image; a saved font pool may follow.
        if (file_.size() < kHeaderSize + 0xFF00) throw std::runtime_error(program.string() + " is shorter than 65,312 bytes");
    }

    const std::vector<char>& file() const { return file_; }
    uint8_t byte(uint16_t address) const { return uint8_t(file_.at(kHeaderSize + address - kOrigin)); }
    uint16_t cell(uint16_t address) const { return uint16_t(byte(address) | byte(uint16_t(address + 1)) << 8); }
    std::vector<uint8_t> bytes(uint16_t address, size_t count) const {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < count; ++i) out.push_back(byte(uint16_t(address + i)));
        return out;
    }

private:
    std::vector<char> file_;
};

}  // namespace vorne::kernel
