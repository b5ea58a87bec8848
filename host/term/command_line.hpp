// The `vorne` command's options, in the getopt_long manner: long options,
// with their argument either after "=" or as the next word, and any unique
// abbreviation of a name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorne {

struct CommandLine {
    std::optional<std::filesystem::path> image;  // else program.bin
    std::filesystem::path root = ".";
    std::string printer;  // "" = the PC's default printer file
    uint64_t drive_megabytes = 1024;   // the size of drive C:
    std::optional<double> time_limit;  // seconds; none: no limit
    bool batch = false;
    bool screen = false;
    bool cursor = false;  // with screen: the cursor's place after it
    bool plain = false;   // the processor's plain path only
    bool help = false;
    bool version = false;
};

// What is wrong with a command line, in one line that names the option or
// argument at fault.
class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads argv[1..argc-1]. Throws CommandLineError for an unknown option, a
// missing or unwanted argument, or a word that is not an option.
CommandLine parse_command_line(int argc, char* argv[]);

// The text of --help.
std::string help_text();

}  // namespace vorne
