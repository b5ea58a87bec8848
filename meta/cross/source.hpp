#pragma once
// One source file as the system's parser sees it: lines with their control
// characters turned into blanks and trailing blanks dropped, parsed with the
// rules of WORD (only the delimiter delimits, leading delimiters are skipped,
// the parse position moves just past the delimiter that ended a word).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorne::meta {

class SourceText {
public:
    SourceText(std::string name, std::string_view text);

    // The next blank-delimited word, running on over line ends; empty at the
    // end of the text.
    std::string next_word();
    // The text that a word such as ." reads: from just past the blank that
    // ended that word, leading delimiters skipped, to the next delimiter or
    // the end of the line. Refused when the line has nothing left, since the
    // system would then take the text from the next line.
    std::string parse_text(char delimiter);

    const std::string& name() const { return name_; }
    // The line (from 1) of the word parsed last.
    int line_number() const { return static_cast<int>(word_line_ + 1); }

private:
    std::string name_;
    std::vector<std::string> lines_;
    std::size_t line_ = 0;
    std::size_t in_ = 0;  // >IN within the current line
    std::size_t word_line_ = 0;
};

}  // namespace vorne::meta
