// An independent reader of the format, wpd2text, reads every kind of
// document make writes and finds its text. Without wpd2text the test is
// skipped, except under CI=true, where it fails.
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "oracle.hpp"
#include "run_tool.hpp"

namespace vorne::wp {
namespace {

using testing::make;

std::string wpd2text(const std::filesystem::path& file) {
    const vorne::test::ToolRun ran = vorne::test::run_tool({VORNE_WPD2TEXT, file.string()});
    return ran.output + ran.errors;
}

struct Case {
    std::string notation;
    std::string text;  // as wpd2text prints it
};

const Case cases[] = {
    {": SQUARE ( n -- n*n ) DUP * ;\n7 SQUARE .", ": SQUARE ( n -- n*n ) DUP * ;\n7 SQUARE .\n"},
    {"{ } < > * _ \\ `` ~ | @ ^ \" ' # $ % &", "{ } < > * _ \\ ` ~ | @ ^ \" ' # $ % &\n"},
    {"`(comment text`) `{bold}B`{/bold} `{italics}I`{/italics} `{underline}U`{/underline} "
     "`{double-underline}D`{/double-underline} `{superscript}2`{/superscript}`{subscript}i`{/subscript} "
     "`{small-caps}sc`{/small-caps} `{outline}o`{/outline} `{shadow}s`{/shadow} `{redline}r`{/redline} "
     "`{strikeout}x`{/strikeout} `{very-large}v`{/very-large}`{large}l`{/large}`{small}s`{/small}`{fine}f`{/fine}",
     "comment text B I U D 2i sc o s r x vlsf\n"},
    {"`{define-font \"Courier\" 12}\n`{font \"Helvetica\" 10}A`{font \"Courier\" 12}B`{font 1}C", "ABC\n"},
    {"`{wp 5.0}\n`{font \"Times\" 12}old`{font \"Arial\" 10}er\nsecond", "older\nsecond\n"},
    {"`{font-table 2}\n`{font \"Times\" 12}x", "x\n"},
    {"a\tb\tc", "a\tb\tc\n"},
    {"hard\n\nreturns", "hard\n\nreturns\n"},
    {"soft`{soft-return}\nreturn", "soft return\n"},
    {"a`{hyphen}b", "a-b\n"},
    {"1`{fix C5}2`{fix C6}3`{fix C7}4`{var D2 01 4}5`{var FF 01 4}6`{var D0 00 4}7`{x 80}8", "12345678\n"},
    {"`{initial}`(`{font \"Init\" 9}\n`{packet 16 00 01}\n`{packet 65535}\ntext", "text\n"},
};

TEST(Oracle, Wpd2textReadsWhatMakeWrites) {
    VORNE_NEED_ORACLE(!std::string(VORNE_WPD2TEXT).empty(), "wpd2text is not installed (package libwpd-tools)");
    int n = 0;
    for (const Case& c : cases) {
        const auto file = testing::write_temp("oracle" + std::to_string(n++) + ".wp", make(c.notation));
        EXPECT_EQ(wpd2text(file), c.text) << c.notation;
    }
}

}  // namespace
}  // namespace vorne::wp
