// A session file: the set-up of the scratch folder, the typed lines with the
// output each must produce, and the checks made after the run. The format
// is described in tests/sessions/README.md.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorne::sessions {

class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TypedCase {
    int line = 0;                     // of the "> " line, for reports
    std::string typed;                // as written, <noenter> taken off
    bool enter = true;                // the line is ended with Enter
    std::optional<std::string> echo;  // from a "= " line
    std::vector<std::string> output;  // trailing empty lines dropped
};

// Files laid into the scratch folder before the run.
struct FileSetup {
    enum class Kind { Empty, Block, Blanks, ReadOnly, Text, Fixture } kind = Kind::Empty;
    std::string name;
    long number = 0;   // Block: the block; Blanks: the length
    std::string text;  // Block: the text, escapes still in it; Text: the
                       // file's codes; Fixture: the path of the copy's source
};

// What the scratch folder must hold after the run.
struct FileCheck {
    enum class Kind { Block, Size, Missing, Text } kind = Kind::Block;
    int line = 0;
    std::string name;
    long number = 0;   // Block: the block; Size: the length; Text: its lines
    std::string text;  // Block: the text, escapes still in it; Text: the
                       // file's codes
};

// The final 80 by 25 screen a session expects, in place of the transcript.
struct ScreenCheck {
    int line = 0;                    // of the #!screen line
    std::vector<std::string> rows;   // trailing blanks taken off; rows left
                                     // out at the end are blank
    std::optional<std::pair<int, int>> cursor;  // row and column, from #!cursor
};

struct Session {
    std::optional<std::vector<std::string>> banner;
    std::optional<ScreenCheck> screen;
    std::vector<FileSetup> setup;
    std::vector<TypedCase> cases;
    std::vector<FileCheck> checks;
    int status = 0;
    std::optional<long> drive_megabytes;  // vorne's --drive-size, from #!drive-size
};

// Throws SessionError("FILE:LINE: reason") for a line it cannot take.
Session read_session(const std::filesystem::path& file);

}  // namespace vorne::sessions
