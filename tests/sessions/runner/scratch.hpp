// The scratch folder a session runs in: laid fresh before the run from the
// session's set-up, and checked after it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "session_file.hpp"

namespace vorne::sessions {

inline constexpr long kBlockSize = 1024;

// Empties the folder (making it if need be) and lays the files.
void prepare_scratch(const std::filesystem::path& root, const std::vector<FileSetup>& setup);

// One line for each check that fails.
std::vector<std::string> check_scratch(const std::filesystem::path& root, const std::vector<FileCheck>& checks);

}  // namespace vorne::sessions
