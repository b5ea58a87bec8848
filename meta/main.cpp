// vorne-meta: builds the first image of the system from the kernel's source.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cross/compiler.hpp"

namespace {

struct Arguments {
    std::string list;
    std::string output;
    std::optional<std::string> map;
};

void usage() {
    std::cerr << "usage: vorne-meta --list FILE --output FILE [--map FILE]\n";
}

std::optional<Arguments> parse_arguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (option == "--list")
            arguments.list = value;
        else if (option == "--output")
            arguments.output = value;
        else if (option == "--map")
            arguments.map = value;
        else
            return std::nullopt;
    }
    if (arguments.list.empty() || arguments.output.empty()) return std::nullopt;
    return arguments;
}

bool write_file(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::cerr << path << ": cannot write the file\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = parse_arguments(argc, argv);
    if (!arguments) {
        usage();
        return 2;
    }
    vorne::meta::CrossCompiler compiler;
    try {
        compiler.compile_list(arguments->list);
        compiler.finish();
    } catch (const vorne::meta::BuildError& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    const auto image = compiler.executable();
    if (!write_file(arguments->output, image.data(), image.size())) return 1;
    if (arguments->map) {
        const std::string map = compiler.map();
        if (!write_file(*arguments->map, map.data(), map.size())) return 1;
    }
    return 0;
}
