// vorne-map: the map of a saved system. The kernel's map (from the
// cross-compiler) names every kernel word, headless ones included; the
// words the system compiled for itself afterwards are found by walking the
// two vocabulary chains of the saved executable. The output has the
// kernel map's format, the kernel's lines first, then each header of the
// saved image that the kernel map does not hold, oldest first.
//
//     vorne-map --image build/program.bin --kernel-map build/kernel.map --output build/program.map

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cross/image.hpp"

namespace {

using vorne::meta::Vocabulary;
namespace layout = vorne::meta::image_layout;
namespace code_field = vorne::meta::code_field;

struct Entry {
    std::uint16_t address = 0;
    std::string kind;
    std::string vocabulary;
    std::string name;
    std::uint16_t link = 0;  // where its header's link lies: the order of definition
};

std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The saved executable's image, laid back at its origin. Below the origin
// (the program segment prefix) it reads as zeros.
vorne::meta::Image image_of(const std::vector<std::uint8_t>& file) {
    vorne::meta::Image image;
    for (std::size_t i = layout::HEADER_SIZE; i < layout::EXECUTABLE_SIZE; ++i)
        image.patch(static_cast<std::uint16_t>(layout::ORIGIN + i - layout::HEADER_SIZE), file[i]);
    return image;
}

std::optional<std::uint16_t> kernel_address(const std::vector<Entry>& kernel, std::string_view vocabulary,
                                            std::string_view name) {
    for (const Entry& e : kernel)
        if (e.vocabulary == vocabulary && e.name == name) return e.address;
    return std::nullopt;
}

// The kind, told from the code field's bytes as the system's tools tell it.
std::string kind_of(const vorne::meta::Image& image, std::uint16_t cfa, const std::vector<Entry>& kernel) {
    if (image.deferred_vector(cfa)) return "defer";
    if (image.constant_value(cfa)) return "constant";
    if (const auto target = image.jump_target(cfa)) {
        if (target == kernel_address(kernel, "-", "DOCOL")) return "colon";
        if (target == kernel_address(kernel, "-", "DOVAR")) return "create";
        if (target == kernel_address(kernel, "-", "DOARRAY")) return "array";
        if (image.read(*target) == code_field::CALL_NEAR) return "does";
    }
    return "code";
}

// Every header on the chain from a thread head, newest first, down to the
// null word that ends both chains (the kernel map has it). A chain that
// loops or leaves the image is cut where it does.
std::vector<Entry> walk(const vorne::meta::Image& image, std::uint16_t head, const std::string& vocabulary,
                        const std::vector<Entry>& kernel) {
    std::vector<Entry> found;
    std::set<std::uint16_t> seen;
    for (std::uint16_t link = image.cell(head);
         link >= layout::ORIGIN && image.cell(link) != 0 && seen.insert(link).second; link = image.cell(link)) {
        Entry e;
        e.link = link;
        e.vocabulary = vocabulary;
        const unsigned count = image.read(static_cast<std::uint16_t>(link + 2u)) & layout::MAX_NAME;
        for (unsigned i = 0; i < count; ++i)
            e.name.push_back(static_cast<char>(image.read(static_cast<std::uint16_t>(link + 3u + i))));
        auto cfa = static_cast<std::uint16_t>(link + 3u + count);
        if (image.read(cfa) == layout::INDIRECT) cfa = image.cell(static_cast<std::uint16_t>(cfa + 1u));
        e.address = cfa;
        e.kind = kind_of(image, cfa, kernel);
        found.push_back(e);
    }
    return found;
}

std::string hex4(std::uint16_t value) {
    std::ostringstream out;
    out << std::uppercase << std::hex << std::setw(4) << std::setfill('0') << value;
    return out.str();
}

int fail(const std::string& message) {
    std::cerr << "vorne-map: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string image_path, kernel_path, output_path;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--image") image_path = argv[i + 1];
        else if (option == "--kernel-map") kernel_path = argv[i + 1];
        else if (option == "--output") output_path = argv[i + 1];
        else image_path.clear(), i = argc;
    }
    if (argc % 2 == 0 || image_path.empty() || kernel_path.empty() || output_path.empty()) {
        std::cerr << "usage: vorne-map --image FILE --kernel-map FILE --output FILE\n";
        return 2;
    }

    const auto bytes = read_bytes(image_path);
    if (!bytes) return fail(image_path + ": cannot be read");
    if (bytes->size() < layout::EXECUTABLE_SIZE)
        return fail(image_path + ": shorter than a saved system (" + std::to_string(bytes->size()) + " bytes)");
    const vorne::meta::Image image = image_of(*bytes);

    std::ifstream kernel_in(kernel_path);
    if (!kernel_in) return fail(kernel_path + ": cannot be read");
    std::vector<std::string> kernel_lines;
    std::vector<Entry> kernel;
    std::set<std::tuple<std::uint16_t, std::string, std::string>> known;
    int line_number = 0;
    for (std::string line; std::getline(kernel_in, line);) {
        ++line_number;
        std::istringstream fields(line);
        Entry e;
        std::string address;
        if (!(fields >> address >> e.kind >> e.vocabulary))
            return fail(kernel_path + ":" + std::to_string(line_number) + ": not an ADDR KIND VOCABULARY NAME line");
        fields >> std::ws;
        std::getline(fields, e.name);
        e.address = static_cast<std::uint16_t>(std::stoul(address, nullptr, 16));
        known.emplace(e.address, e.vocabulary, e.name);
        kernel.push_back(e);
        kernel_lines.push_back(line);
    }

    // The thread heads lie below CONTEXT's cell, as the system finds them:
    // CONTEXT is a constant of the kernel, and its value is that cell.
    const auto context_cfa = kernel_address(kernel, "FORTH", "CONTEXT");
    const auto context = context_cfa ? image.constant_value(*context_cfa) : std::nullopt;
    if (!context) return fail(kernel_path + ": names no constant CONTEXT whose cell holds the thread heads");
    std::vector<Entry> loaded;
    for (const Vocabulary vocabulary : {Vocabulary::Forth, Vocabulary::Compiler}) {
        const auto head = static_cast<std::uint16_t>(*context - vorne::meta::vocabulary_number(vocabulary));
        for (const Entry& e : walk(image, head, vorne::meta::vocabulary_name(vocabulary), kernel))
            if (!known.count({e.address, e.vocabulary, e.name})) loaded.push_back(e);
    }
    std::sort(loaded.begin(), loaded.end(), [](const Entry& a, const Entry& b) { return a.link < b.link; });

    std::ofstream out(output_path, std::ios::trunc);
    for (const std::string& line : kernel_lines) out << line << '\n';
    for (const Entry& e : loaded) out << hex4(e.address) << ' ' << e.kind << ' ' << e.vocabulary << ' ' << e.name << '\n';
    out.close();
    if (!out) return fail(output_path + ": cannot write the file");
    return 0;
}
