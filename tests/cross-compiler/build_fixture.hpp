#pragma once
// A cross-compiler loaded with the kernel's own first files, as
// system/kernel.list orders them, and a notation for the bytes a definition
// must hold.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cross/compiler.hpp"
#include "files.hpp"

namespace vorne::meta::testing {

inline std::string read_text(const std::filesystem::path& path) { return vorne::test::read_required_file(path); }

// The threaded machine: the fixed low area, the runtimes and the
// primitives, with no console, no defining words of the system's own and no
// deferred word, so that a test can choose what CRASH is.
inline constexpr std::string_view kMachine = "machine/strings.fth";
// Far enough for the runtimes of the inline strings.
inline constexpr std::string_view kInlineStrings = "language/inline.fth";
// Far enough for (DOES>).
inline constexpr std::string_view kCompiler = "language/compiler.fth";

// The kernel's files in the list's order, up to and including `last`.
inline std::vector<std::filesystem::path> kernel_files(std::string_view last) {
    std::vector<std::filesystem::path> files;
    std::string suffix(1, '/');
    suffix.append(last);
    for (const ListedFile& file : read_list(VORNE_KERNEL_LIST)) {
        files.push_back(file.path);
        if (file.path.generic_string().ends_with(suffix)) return files;
    }
    throw std::runtime_error("kernel.list names no " + std::string(last));
}

class Build {
public:
    explicit Build(std::string_view last = kMachine) {
        for (const auto& path : kernel_files(last)) compiler.compile_source(path.generic_string(), read_text(path));
    }

    void add(std::string_view text, const std::string& file = "t.fth") { compiler.compile_source(file, text); }

    // The address the map gives the newest name.
    std::uint16_t address(std::string_view name) const {
        const auto& entries = compiler.entries();
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            if (entry->name == name) return entry->address;
        throw std::runtime_error("no such name in the map: " + std::string(name));
    }

    std::vector<std::uint8_t> bytes(std::uint16_t from, std::size_t count) const {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(compiler.image().read(static_cast<std::uint16_t>(from + i)));
        return out;
    }

    std::uint16_t cell(std::uint16_t address) const { return compiler.image().cell(address); }
    // The value of the newest constant of that name, as its code field holds it.
    std::uint16_t constant(std::string_view name) const {
        return cell(static_cast<std::uint16_t>(address(name) + 2));
    }

    // Expands a description of laid bytes, laid from `at`:
    //   NAME      the cell holding NAME's address (NAME+n: that plus n)
    //   @n        the cell holding `body` + n
    //   #n        the cell n (decimal, may be negative)
    //   b:XX      one byte, hexadecimal
    //   "text     the counted string text (no blanks)
    //   jmp:NAME  E9 and the displacement to NAME
    //   call:NAME E8 and the displacement to NAME
    std::vector<std::uint8_t> expand(const std::vector<std::string>& items, std::uint16_t at,
                                     std::uint16_t body) const {
        std::vector<std::uint8_t> out;
        auto lay_cell = [&](int value) {
            out.push_back(static_cast<std::uint8_t>(value & 0xFF));
            out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
        };
        for (const std::string& item : items) {
            const int position = at + static_cast<int>(out.size());
            if (item.rfind("b:", 0) == 0) {
                out.push_back(static_cast<std::uint8_t>(std::stoi(item.substr(2), nullptr, 16)));
            } else if (item.rfind("#", 0) == 0) {
                lay_cell(std::stoi(item.substr(1)));
            } else if (item.rfind("@", 0) == 0) {
                lay_cell(body + std::stoi(item.substr(1)));
            } else if (item.rfind("\"", 0) == 0) {
                out.push_back(static_cast<std::uint8_t>(item.size() - 1));
                out.insert(out.end(), item.begin() + 1, item.end());
            } else if (item.rfind("jmp:", 0) == 0 || item.rfind("call:", 0) == 0) {
                const bool jump = item[0] == 'j';
                out.push_back(jump ? 0xE9 : 0xE8);
                lay_cell(address(item.substr(jump ? 4 : 5)) - (position + 3));
            } else if (const auto plus = item.rfind('+'); plus != std::string::npos && plus > 0 &&
                                                           item.find_first_not_of("0123456789", plus + 1) == std::string::npos &&
                                                           plus + 1 < item.size()) {
                lay_cell(address(item.substr(0, plus)) + std::stoi(item.substr(plus + 1)));
            } else {
                lay_cell(address(item));
            }
        }
        return out;
    }

    CrossCompiler compiler;
};

}  // namespace vorne::meta::testing
