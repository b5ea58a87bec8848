// Reading and writing a whole host file, as every test does.
#pragma once

#include <filesystem>
#include <string>

namespace vorne::test {

// The file's bytes; empty when it cannot be read (a test that needs it to
// exist says so itself).
std::string read_file(const std::filesystem::path& path);

// The same for a file the test cannot do without (a source, a fixture, an
// image): throws std::runtime_error naming it when it cannot be read.
std::string read_required_file(const std::filesystem::path& path);

// Writes the bytes, replacing the file; throws std::runtime_error when it
// cannot.
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace vorne::test
