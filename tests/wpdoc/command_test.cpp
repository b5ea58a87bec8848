// The vorne-wp command: its three verbs, its messages and exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.hpp"
#include "run_tool.hpp"

namespace vorne::wp {
namespace {

struct Result {
    int status;
    std::string output;  // stdout, then stderr
};

Result run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VORNE_WP);
    const vorne::test::ToolRun ran = vorne::test::run_tool(arguments);
    return {ran.status, ran.output + ran.errors};
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

TEST(Command, MakeShowText) {
    const std::string notation = "`{define-font \"Courier\" 12}\n: SQUARE `(( n -- n*n )`) DUP * ;\n`{bold}7`{/bold} SQUARE .\n";
    const auto in = testing::write_temp("square.txt", notation);
    const auto out = in.parent_path() / "SQUARE.WP";
    const Result made = run({"make", in.string(), out.string()});
    EXPECT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(made.output, "");
    EXPECT_EQ(run({"show", out.string()}).output, notation);
    EXPECT_EQ(run({"text", out.string()}).output, ": SQUARE  DUP * ;\n wpf 4096 ATTR-ON 7 wpf 4096 ATTR-OFF  SQUARE .\n");
}

// The numbers are those the loader's error reports give: the blank line
// and the comment's lines count (a text line starts with the line feed of
// the one before, as a blank); a refused line is named by its number.
TEST(Command, TextNumbersTheLinesAsTheLoaderCountsThem) {
    const auto plain = testing::write_temp("numbered.txt", "1 .\r\n\r\n( two )\r\n3 XYZ\r\n");
    EXPECT_EQ(run({"text", "--number", plain.string()}).output, "    1  1 .\n    3   ( two )\n    4   3 XYZ\n");
    const auto notation = testing::write_temp("long.txt", "`(a\nb`)\nc\n" + std::string(300, 'x') + "\n");
    const auto document = notation.parent_path() / "LONG.WP";
    ASSERT_EQ(run({"make", notation.string(), document.string()}).status, 0);
    const Result refused = run({"text", "--number", document.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "    3  c\nvorne-wp: " + document.string() +
                                  " has a line too long for the file input buffer, Aborted. (line 4)\n");
}

// git diff calls textconv on every version of every *.WP file: a document
// reads as show prints it, and a file show refuses as what it is, then its
// bytes, always with status 0, so that no file stops a diff.
TEST(Command, TextconvNeverRefusesAFile) {
    const std::string notation = "`{bold}7`{/bold} SQUARE .\n";
    const auto document = testing::write_temp("DOC.WP", testing::make(notation));
    const auto plain = testing::write_temp("PLAIN.WP", "7 SQUARE .\r\n");
    std::string encrypted = testing::make(notation);
    encrypted[12] = 1;
    const auto locked = testing::write_temp("LOCKED.WP", encrypted);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {document, notation},
        {plain, "(not a WordPerfect document (no WordPerfect signature), shown as it is)\n7 SQUARE .\r\n"},
        {locked, "(an encrypted WordPerfect document, shown as it is)\n" + encrypted},
    };
    for (const auto& [path, output] : cases) {
        const Result result = run({"textconv", path.string()});
        EXPECT_EQ(result.status, 0) << path;
        EXPECT_EQ(result.output, output) << path;
    }
}

TEST(Command, Errors) {
    const auto bad = testing::write_temp("bad.txt", "ok\nnot `{ok}\n");
    const auto plain = testing::write_temp("plain.txt", "just text\r\n");
    const auto out = bad.parent_path() / "BAD.WP";
    const auto folder = bad.parent_path();
    const std::string document = testing::make("7 SQUARE .\n");
    const auto cut = testing::write_temp("CUT.WP", document.substr(0, 20));
    std::filesystem::remove(out);
    const std::pair<std::vector<std::string>, Result> cases[] = {
        {{"make", bad.string(), out.string()}, {1, "vorne-wp: " + bad.string() + ":2:5: unknown code `{ok}\n"}},
        {{"show", plain.string()},
         {1, "vorne-wp: " + plain.string() + ": not a WordPerfect document (no WordPerfect signature)\n"}},
        {{"show", out.string()}, {1, "vorne-wp: " + out.string() + ": cannot be read\n"}},
        {{"text", plain.string()}, {0, "just text\n"}},
        {{"show", cut.string()},
         {1, "vorne-wp: " + cut.string() + ": ends at byte 20, before its text at byte " +
                 std::to_string(testing::text_offset(document)) + "\n"}},
        {{"make", folder.string(), out.string()}, {1, "vorne-wp: " + folder.string() + ": is a folder, not a file\n"}},
        {{"show", folder.string()}, {1, "vorne-wp: " + folder.string() + ": is a folder, not a file\n"}},
        {{"text", folder.string()}, {1, "vorne-wp: " + folder.string() + ": is a folder, not a file\n"}},
        {{"make", bad.string()}, {2, ""}},
        {{"frob"}, {2, ""}},
    };
    for (const auto& [arguments, expected] : cases) {
        const Result result = run(arguments);
        EXPECT_EQ(result.status, expected.status) << joined(arguments);
        if (expected.status == 2) {
            EXPECT_NE(result.output.find("usage: vorne-wp"), std::string::npos);
        } else {
            EXPECT_EQ(result.output, expected.output) << joined(arguments);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(out)) << "a refused notation writes no document";
}

}  // namespace
}  // namespace vorne::wp
