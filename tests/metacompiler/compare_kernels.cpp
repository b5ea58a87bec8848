// compare-kernels: the metacompiler's kernel against the cross-compiler's,
// byte for byte, and their maps line for line. A difference is named by
// the map line, or by the word of the image the first differing byte
// belongs to, with both bytes.
//
//   compare-kernels OURS.BIN OURS.MAP THEIRS.BIN THEIRS.MAP

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kernel_map.hpp"

namespace {

std::optional<std::vector<char>> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The word whose bytes hold the address: the newest map entry at or below
// it, the header before its code field counted as its own.
std::string word_at(const std::vector<vorne::kernel::MapEntry>& map, unsigned address) {
    const vorne::kernel::MapEntry* best = nullptr;
    for (const auto& entry : map)
        if (entry.address <= address && (!best || entry.address >= best->address)) best = &entry;
    if (!best) return "the fixed bottom of the image";
    return "byte " + std::to_string(address - best->address) + " of '" + best->name + "' (" + best->kind + " at " +
           hex(best->address, 4) + "h)";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: compare-kernels OURS.BIN OURS.MAP THEIRS.BIN THEIRS.MAP\n";
        return 2;
    }
    const auto ours = read_bytes(argv[1]);
    const auto theirs = read_bytes(argv[3]);
    if (!ours || !theirs) {
        std::cerr << (ours ? argv[3] : argv[1]) << ": cannot be read\n";
        return 2;
    }
    int differences = 0;
    const auto our_lines = read_lines(argv[2]);
    const auto their_lines = read_lines(argv[4]);
    for (std::size_t i = 0; i < std::max(our_lines.size(), their_lines.size()); ++i) {
        const std::string mine = i < our_lines.size() ? our_lines[i] : "(none)";
        const std::string other = i < their_lines.size() ? their_lines[i] : "(none)";
        if (mine != other) {
            std::cout << argv[2] << ": map line " << i + 1 << " is '" << mine << "', the cross-compiler's '" << other
                      << "'\n";
            ++differences;
            break;
        }
    }
    if (ours->size() != theirs->size()) {
        std::cout << argv[1] << ": " << ours->size() << " bytes, the cross-compiler's " << theirs->size() << "\n";
        ++differences;
    }
    const std::size_t common = std::min(ours->size(), theirs->size());
    for (std::size_t offset = 0; offset < common; ++offset) {
        if ((*ours)[offset] == (*theirs)[offset]) continue;
        const auto mine = static_cast<unsigned char>((*ours)[offset]);
        const auto other = static_cast<unsigned char>((*theirs)[offset]);
        const std::size_t header = vorne::kernel::ImageBytes::kHeaderSize;
        std::string where = "header byte " + std::to_string(offset);
        if (offset >= header) {
            const unsigned address = unsigned(offset - header) + vorne::kernel::ImageBytes::kOrigin;
            where = hex(address, 4) + "h, " + word_at(vorne::kernel::read_map(argv[4]), address);
        }
        std::cout << argv[1] << ": the first difference is at " << where << ": " << hex(mine, 2) << "h here, "
                  << hex(other, 2) << "h in the cross-compiler's\n";
        ++differences;
        break;
    }
    if (differences) return 1;
    std::cout << argv[1] << " and its map equal the cross-compiler's\n";
    return 0;
}
