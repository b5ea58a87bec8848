#include "term/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorne {
namespace {

CommandLine parse(std::vector<std::string> words) {
    words.insert(words.begin(), "vorne");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return parse_command_line(int(words.size()), argv.data());
}

std::string error_of(const std::vector<std::string>& words) {
    try {
        parse(words);
    } catch (const CommandLineError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(CommandLine, TakesEveryOptionInEitherForm) {
    const CommandLine line = parse({"--image", "a.com", "--root=dir", "--printer", "|lpr -P x", "--batch", "--screen",
                                    "--cursor", "--drive-size", "16", "--time-limit=2.5", "--plain"});
    ASSERT_TRUE(line.image.has_value());
    EXPECT_EQ(*line.image, "a.com");
    EXPECT_EQ(line.root, "dir");
    EXPECT_EQ(line.printer, "|lpr -P x");
    EXPECT_TRUE(line.batch);
    EXPECT_TRUE(line.screen);
    EXPECT_TRUE(line.cursor);
    EXPECT_TRUE(line.plain);
    EXPECT_EQ(line.drive_megabytes, 16u);
    EXPECT_EQ(line.time_limit, 2.5);
    EXPECT_FALSE(line.help);
    EXPECT_FALSE(line.version);
}

TEST(CommandLine, DefaultsAreProgramBinTheCurrentFolderAndThePcsPrinter) {
    const CommandLine line = parse({});
    EXPECT_FALSE(line.image.has_value());
    EXPECT_EQ(line.root, ".");
    EXPECT_EQ(line.printer, "");
    EXPECT_FALSE(line.batch);
    EXPECT_FALSE(line.screen);
    EXPECT_FALSE(line.cursor);
    EXPECT_FALSE(line.plain);
    EXPECT_EQ(line.drive_megabytes, 1024u);
    EXPECT_FALSE(line.time_limit.has_value());
}

TEST(CommandLine, AcceptsAbbreviationsAndShortHelp) {
    EXPECT_TRUE(parse({"--vers"}).version);
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--scr", "--bat"}).batch);
}

struct ErrorCase {
    std::vector<std::string> words;
    std::string names;  // what the message must point at
};

TEST(CommandLine, RefusesWhatItDoesNotKnowNamingIt) {
    const std::vector<ErrorCase> cases = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--frob=1"}, "unknown option '--frob=1'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--image"}, "option '--image' needs an argument"},
        {{"--batch", "--root"}, "option '--root' needs an argument"},
        {{"--batch=yes"}, "option '--batch' takes no argument"},
        {{"program.com"}, "unexpected argument 'program.com'"},
        {{"--batch", "one", "two"}, "unexpected argument 'one'"},
    };
    for (const ErrorCase& c : cases) {
        const std::string message = error_of(c.words);
        EXPECT_NE(message.find(c.names), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// The time limit is plain decimal seconds; nothing else is read as a number.
TEST(CommandLine, TheTimeLimitIsPlainDecimalSeconds) {
    const std::pair<const char*, double> taken[] = {{"2", 2}, {"0.5", 0.5}, {".25", 0.25}, {"3.", 3}, {"007", 7}};
    for (const auto& [text, seconds] : taken) EXPECT_EQ(parse({"--time-limit", text}).time_limit, seconds) << text;
    for (const char* text : {"1e-12", "1e3", "0x10", "+2", "-1", "0", "0.0", "2s", " 2", "1.2.3", ".", "",
                             "inf", "nan", "0.0000000001", "40000000"}) {
        const std::string message = error_of({"--time-limit", text});
        EXPECT_NE(message.find("option '--time-limit' takes a number of seconds above 0"), std::string::npos)
            << text << ": " << message;
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndTheHostKey) {
    const std::string help = help_text();
    for (const char* word : {"--image", "--root", "--printer", "--batch", "--screen", "--cursor", "--plain", "--help",
                             "--version", "F12", "F11", "Control+C", "SIGINT"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace vorne
