// Numbers and words as the system's parser reads them.

#include <gtest/gtest.h>

#include <optional>

#include "asm/cells.hpp"
#include "cross/number.hpp"
#include "cross/source.hpp"

namespace vorne::meta {
namespace {

TEST(NumberSyntax, ValuesAndRefusals) {
    struct Case {
        const char* word;
        unsigned base;
        // Empty means the word is refused, which is distinct from a value of 0: "$" reads as 0
        // while "'" is refused.
        std::optional<std::uint16_t> value;
    };
    // Values are kept to 16 bits, so -123 is 65536 - 123 = FF85h and 65536 wraps to 0. A minus
    // sign must come before the $ prefix, lower-case digits are refused, and a quote takes only
    // the first character after it. "/", ":" and "@" border the digit and letter ranges in ASCII.
    const std::vector<Case> cases = {
        {"123", 10, 123},     {"-123", 10, 0xFF85},  {"$7F", 10, 0x7F},     {"-$10", 10, 0xFFF0},
        {"'A", 10, 65},       {"-'A", 10, 0xFFBF},   {"'AB", 10, 65},       {"FF", 16, 255},
        {"ff", 16, {}},       {"12A", 10, {}},       {"$1G", 10, {}},       {"65536", 10, 0},
        {"65535", 10, 0xFFFF}, {"-1", 10, 0xFFFF},   {"-$1F", 10, 0xFFE1},  {"$-1F", 10, {}},
        {"$", 10, 0},         {"-$", 10, 0},         {"-", 10, 0},          {"'", 10, {}},
        {"101", 2, 5},        {"2", 2, {}},          {"Z", 36, 35},         {"@", 16, {}},
        {":", 16, {}},        {"/", 10, {}},         {"9", 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(parse_number(c.word, c.base), c.value);
    }
}

std::vector<std::pair<std::string, int>> words_of(std::string_view text) {
    SourceText source("t.fth", text);
    std::vector<std::pair<std::string, int>> words;
    // The line number is read after each word is taken, so it is the line that word stands on.
    for (auto word = source.next_word(); !word.empty(); word = source.next_word())
        words.emplace_back(word, source.line_number());
    return words;
}

TEST(SourceWords, BlankDelimitedAcrossLines) {
    using Words = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(words_of("  DUP  "), (Words{{"DUP", 1}}));
    EXPECT_EQ(words_of("A\tB\r\nC\n\n  D"), (Words{{"A", 1}, {"B", 1}, {"C", 2}, {"D", 4}}));
    EXPECT_EQ(words_of("x\x01y"), (Words{{"x", 1}, {"y", 1}}));
    EXPECT_TRUE(words_of("   \n\t\n").empty());
}

TEST(SourceWords, TextAfterAWord) {
    struct Case {
        const char* line;
        char delimiter;
        const char* text;
        const char* next_word;  // what follows the text
    };
    // One blank after the word is dropped, then any leading delimiters. In "( ) X" the parenthesis
    // is therefore skipped and the text runs to the end of the line. Blanks before a closing
    // delimiter stay; those ending an unclosed line do not.
    const std::vector<Case> cases = {
        {".\" abc\" X", '"', "abc", "X"},
        {".\"   abc\" X", '"', "  abc", "X"},
        {".\" \"abc\" X", '"', "abc", "X"},
        {".\" \"\"\"abc\" X", '"', "abc", "X"},
        {".\" abc", '"', "abc", ""},
        {".\" abc   ", '"', "abc", ""},
        {".\" \"", '"', "", ""},
        {"( a ) X", ')', "a ", "X"},
        {"( ) X", ')', " X", ""},
        {"(\ta) X", ')', "a", "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SourceText source("t.fth", c.line);
        // Steps past the opening word, since the text is parsed from there.
        source.next_word();
        EXPECT_EQ(source.parse_text(c.delimiter), c.text);
        EXPECT_EQ(source.next_word(), c.next_word);
    }
}

TEST(SourceWords, TextMustBeginOnTheLineOfItsWord) {
    // Blanks alone after the word do not count as text.
    for (const char* text : {".\"\nabc\"", ".\"   \nabc\""}) {
        SourceText source("t.fth", text);
        source.next_word();
        EXPECT_THROW(source.parse_text('"'), BuildError);
    }
}

}  // namespace
}  // namespace vorne::meta
