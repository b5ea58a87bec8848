#include "scratch.hpp"

#include <stdexcept>

#include "files.hpp"
#include "key_text.hpp"

namespace vorne::sessions {
namespace fs = std::filesystem;
namespace {

using test::read_file;
using test::write_file;

// A block's text as the system stores it: PC codes, blanks to the end.
std::string block_bytes(const std::string& text, const std::string& where) {
    std::string bytes = pc_codes(text);
    if (long(bytes.size()) > kBlockSize) throw std::runtime_error(where + ": block text longer than 1024 bytes");
    bytes.resize(size_t(kBlockSize), ' ');
    return bytes;
}

void lay_block(const fs::path& file, long block, const std::string& text) {
    std::string bytes = fs::exists(file) ? read_file(file) : std::string();
    const size_t end = size_t((block + 1) * kBlockSize);
    if (bytes.size() < end) bytes.resize(end, ' ');
    bytes.replace(size_t(block * kBlockSize), size_t(kBlockSize), block_bytes(text, file.string()));
    write_file(file, bytes);
}

// Where two texts of CR LF lines part: the line (from 1) and both forms of it.
std::string first_difference(const std::string& expected, const std::string& actual) {
    size_t start = 0;
    int line = 1;
    for (size_t i = 0; i < expected.size() && i < actual.size() && expected[i] == actual[i]; ++i) {
        if (expected[i] == '\n') {
            start = i + 1;
            ++line;
        }
    }
    auto line_at = [start](const std::string& text) {
        if (start >= text.size()) return std::string("(nothing)");
        const size_t end = text.find("\r\n", start);
        return shown(text.substr(start, end == std::string::npos ? std::string::npos : end + 2 - start));
    };
    return " in line " + std::to_string(line) + ":\n  expected " + line_at(expected) + "\n  actual   " +
           line_at(actual);
}

}  // namespace

void prepare_scratch(const fs::path& root, const std::vector<FileSetup>& setup) {
    // A read-only file left by an earlier run must be writable to go.
    std::error_code ignored;
    if (fs::exists(root)) {
        for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(root);
    fs::create_directories(root);

    for (const FileSetup& s : setup) {
        const fs::path file = root / s.name;
        switch (s.kind) {
            case FileSetup::Kind::Empty: write_file(file, ""); break;
            case FileSetup::Kind::Block: lay_block(file, s.number, s.text); break;
            case FileSetup::Kind::Blanks: write_file(file, std::string(size_t(s.number), ' ')); break;
            case FileSetup::Kind::Text: write_file(file, s.text); break;
            case FileSetup::Kind::Fixture: {
                if (!fs::exists(s.text)) throw std::runtime_error(s.text + ": fixture is missing");
                write_file(file, read_file(s.text));
                break;
            }
            case FileSetup::Kind::ReadOnly: break;
        }
    }
    for (const FileSetup& s : setup) {
        if (s.kind != FileSetup::Kind::ReadOnly) continue;
        const fs::path file = root / s.name;
        if (!fs::exists(file)) write_file(file, "");
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                        fs::perm_options::replace);
    }
}

std::vector<std::string> check_scratch(const fs::path& root, const std::vector<FileCheck>& checks) {
    std::vector<std::string> failures;
    for (const FileCheck& c : checks) {
        const fs::path file = root / c.name;
        const std::string where = "line " + std::to_string(c.line) + ": " + c.name;
        switch (c.kind) {
            case FileCheck::Kind::Missing:
                if (fs::exists(file)) failures.push_back(where + " exists");
                break;
            case FileCheck::Kind::Size: {
                std::error_code error;
                const auto size = fs::file_size(file, error);
                if (error) {
                    failures.push_back(where + " is missing");
                } else if (long(size) != c.number) {
                    failures.push_back(where + " is " + std::to_string(size) + " bytes, not " + std::to_string(c.number));
                }
                break;
            }
            case FileCheck::Kind::Block: {
                if (!fs::exists(file)) {
                    failures.push_back(where + " is missing");
                    break;
                }
                const std::string bytes = read_file(file);
                const size_t start = size_t(c.number * kBlockSize);
                const std::string actual = start < bytes.size() ? bytes.substr(start, size_t(kBlockSize)) : "";
                const std::string expected = block_bytes(c.text, where);
                if (actual != expected) {
                    failures.push_back(where + " block " + std::to_string(c.number) + " differs:\n  expected " +
                                       shown(expected) + "\n  actual   " + shown(actual));
                }
                break;
            }
            case FileCheck::Kind::Text: {
                if (!fs::exists(file)) {
                    failures.push_back(where + " is missing");
                    break;
                }
                const std::string bytes = read_file(file);
                if (bytes != c.text) failures.push_back(where + " differs" + first_difference(c.text, bytes));
                break;
            }
        }
    }
    return failures;
}

}  // namespace vorne::sessions
