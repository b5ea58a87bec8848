// Shared by the vorne-wp tests: documents from notation, files on disk.
#pragma once

#include <filesystem>
#include <string>

#include "document.hpp"
#include "files.hpp"
#include "notation.hpp"
#include "scratch_folder.hpp"

namespace vorne::wp::testing {

inline std::string make(const std::string& notation) {
    return write_document(parse_notation(notation, "test.txt"));
}

inline std::string read_bytes(const std::filesystem::path& path) { return vorne::test::read_file(path); }

// One folder for the files a test run writes, removed when the run ends.
inline const std::filesystem::path& temp_folder() {
    static const vorne::test::ScratchFolder folder;
    return folder.path();
}

inline std::filesystem::path write_temp(const std::string& name, const std::string& bytes) {
    const auto path = temp_folder() / name;
    vorne::test::write_file(path, bytes);
    return path;
}

inline std::string fixture(const std::string& name) {
    return vorne::test::read_required_file(std::filesystem::path(VORNE_FIXTURES) / name);
}

// The offset of a made document's text.
inline std::size_t text_offset(const std::string& document) {
    return std::size_t((unsigned char)document[4]) | std::size_t((unsigned char)document[5]) << 8;
}

}  // namespace vorne::wp::testing
