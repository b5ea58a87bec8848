#include "cross/source.hpp"

#include "asm/cells.hpp"

namespace vorne::meta {

SourceText::SourceText(std::string name, std::string_view text) : name_(std::move(name)) {
    std::string line;
    auto finish_line = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines_.push_back(std::move(line));
        line.clear();
    };
    for (const char c : text) {
        if (c == '\n') {
            finish_line();
        } else {
            const auto byte = static_cast<unsigned char>(c);
            line.push_back(byte < 32 ? ' ' : c);
        }
    }
    if (!line.empty()) finish_line();
}

std::string SourceText::next_word() {
    while (line_ < lines_.size()) {
        const std::string& line = lines_[line_];
        std::size_t start = in_;
        while (start < line.size() && line[start] == ' ') ++start;
        if (start >= line.size()) {
            ++line_;
            in_ = 0;
            continue;
        }
        std::size_t end = start;
        while (end < line.size() && line[end] != ' ') ++end;
        in_ = end + 1;
        word_line_ = line_;
        return line.substr(start, end - start);
    }
    word_line_ = lines_.empty() ? 0 : lines_.size() - 1;
    return {};
}

std::string SourceText::parse_text(char delimiter) {
    if (line_ >= lines_.size() || in_ >= lines_[line_].size())
        throw BuildError(std::string("the text ending in '") + delimiter +
                         "' must begin on the line of the word that reads it");
    const std::string& line = lines_[line_];
    std::size_t start = in_;
    while (start < line.size() && line[start] == delimiter) ++start;
    std::size_t end = start;
    while (end < line.size() && line[end] != delimiter) ++end;
    in_ = end + 1;
    return line.substr(start, end - start);
}

}  // namespace vorne::meta
