// Runs vorne in batch mode on a folder with the given keys, and collects
// what it prints and how it ends: the session runner's run, and every test
// program's that types into the system.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run_tool.hpp"

namespace vorne::test {

using VorneRun = ToolRun;

struct VorneCommand {
    std::filesystem::path vorne;
    std::filesystem::path image;
    std::filesystem::path root;
    // A run that takes longer than this is stopped; a hang guard, far
    // beyond what any session needs.
    int limit_seconds = 120;
    std::vector<std::string> options = {};  // more options for vorne, after the image
};

// Throws std::runtime_error when vorne cannot be started.
VorneRun run_vorne(const VorneCommand& command, const std::string& keys);

}  // namespace vorne::test
