// The lines a source file gives the system's interpreter when it is loaded:
// a document's text with its attribute and font changes written as " wpf "
// phrases, comment text removed, control bytes as blanks, blank lines left
// out; a plain text file's lines as they end in carriage returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorne::wp {

struct LoaderText {
    std::vector<std::string> lines;  // the lines read before any refusal
    // The number of each of those lines as the loader counts them in its
    // error reports: every line it reads, blank lines and comment text too.
    std::vector<std::size_t> numbers;
    // The lines read in all, a refused one included: 0 when the file was
    // refused before its text.
    std::size_t lines_read = 0;
    // When the system refuses the file: the message it prints after the
    // file's name.
    std::optional<std::string> refusal;
};

// Numbers in the phrases are written in decimal, as they are while BASE is
// 10 when a line is read.
LoaderText loader_text(std::string_view file);

// The file input buffer's size: a line with its phrases must fit.
constexpr std::size_t file_input_buffer = 258;

}  // namespace vorne::wp
