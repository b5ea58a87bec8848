// Two readers of the same documents agree: the system's own line reader,
// run in vorne, and vorne-wp's model of it (loader_text), written apart
// from each other. The system is made to show every line it would hand the
// interpreter instead of interpreting it: ?REFILL is pointed at a word that
// reads and types the lines of the file one after the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "document.hpp"
#include "loader_text.hpp"
#include "notation.hpp"
#include "files.hpp"
#include "run_vorne.hpp"

namespace {

namespace fs = std::filesystem;

struct SystemLines {
    std::vector<std::string> lines;
    std::string end;    // "ok", or the error report
    std::string where;  // the line after a report that names the place
    std::string transcript;
};

SystemLines system_lines(const std::string& name, const std::string& file) {
    const fs::path root = fs::path(SCRATCH_ROOT) / name;
    fs::remove_all(root);
    fs::create_directories(root);
    vorne::test::write_file(root / "D.WP", file);
    const std::string show = "' SHOWING IS ?REFILL  WPLOAD D.WP";
    const std::string keys =
        ": SHOWING ( h -- a n ) BEGIN DUP NEW-?REFILL DUP WHILE TYPE CR #FIB @ >IN ! REPEAT ROT DROP ;\n" + show +
        "\n' NEW-?REFILL IS ?REFILL\n";
    vorne::test::VorneCommand command{VORNE_BINARY, PROGRAM_IMAGE, root, 30};
    const vorne::test::VorneRun run = vorne::test::run_vorne(command, keys);

    SystemLines result;
    for (char c : run.output) {
        if (c != '\r') result.transcript += c;
    }
    const std::string echo = show + " ";
    const size_t start = result.transcript.find(echo);
    if (start == std::string::npos) return result;
    const size_t stop = result.transcript.find("\n' NEW-?REFILL", start);
    std::istringstream shown(result.transcript.substr(start + echo.size(), stop - start - echo.size()));
    std::string line;
    while (std::getline(shown, line)) result.lines.push_back(line);
    if (result.lines.size() > 1 && result.lines.back().starts_with("in D.WP")) {
        result.where = result.lines.back();
        result.lines.pop_back();
    }
    if (!result.lines.empty()) {
        result.end = result.lines.back();
        result.lines.pop_back();
    }
    return result;
}

void expect_agreement(const std::string& name, const std::string& file) {
    const vorne::wp::LoaderText model = vorne::wp::loader_text(file);
    const SystemLines system = system_lines(name, file);
    EXPECT_EQ(system.lines, model.lines) << name << ":\n" << system.transcript;
    EXPECT_EQ(system.end, model.refusal ? "D.WP " + *model.refusal : std::string("ok")) << name << ":\n"
                                                                                       << system.transcript;
    // A refusal names the line the model counts; one before the text names
    // the file alone.
    const std::string where = !model.refusal ? ""
                              : model.lines_read ? "in D.WP line " + std::to_string(model.lines_read)
                                                 : "in D.WP";
    EXPECT_EQ(system.where, where) << name << ":\n" << system.transcript;
}

std::string build(const std::string& notation, unsigned minor = 1) {
    return vorne::wp::write_document(vorne::wp::parse_notation(notation, "case", 1, minor));
}

struct NotationCase {
    const char* name;
    unsigned minor;
    const char* notation;
};

const NotationCase kCases[] = {
    {"attributes", 1,
     ": SQUARE ( n -- n*n ) DUP * ;\n"
     "`{bold}7`{/bold} SQUARE .  `{italics}`{underline}X`{/underline}`{/italics}\n"
     "`{attr 15}small caps`{/attr 15} `{attr 20}beyond`{/attr 20}\n"},
    {"fonts 5.1", 1,
     "`{define-font \"Courier\" 12}\n"
     "`{define-font \"Helvetica\" 10.5}\n"
     "A `{font \"Helvetica\" 10.5}B `{font 0}C `{font 7}D\n"},
    {"fonts 5.0", 0,
     "`{wp 5.0}\n"
     "`{define-font \"Courier\" 12}\n"
     "A `{font \"Times\" 9}B `{font \"Courier\" 12}C\n"},
    {"comments", 1,
     "one `(a comment `{bold}with bold`{/bold} inside\n"
     "and on the next line`) two\n"
     "three\n"},
    {"quotes", 1,
     ".\" a`{bold}b\" `{/bold}c\n"
     "`(\" `)`{bold}d`{/bold}\n"
     "`{bold}e`{/bold}\n"},
    {"layout", 1,
     "\tA`{hyphen}B`{soft-hyphen}C`{hard-space}D`{fix C0}E`{var D4 02 5}F\n"
     "\n"
     "\n"
     "G`{soft-return}\n"
     "H`{hard-page}\n"
     "I\n"},
    {"initial codes", 1,
     "`{initial}`(\n"
     "hidden`) shown\n"},
    {"too long", 1,
     "short\n"
     "`{bold}1`{/bold}`{bold}2`{/bold}`{bold}3`{/bold}`{bold}4`{/bold}`{bold}5`{/bold}"
     "`{bold}6`{/bold}`{bold}7`{/bold}`{bold}8`{/bold}\n"
     "never\n"},
    {"end of file byte", 1,
     "A\n"
     "`{x 1A}B\n"},
};

TEST(DocumentLines, TheSystemAndTheModelReadTheSameLines) {
    for (const NotationCase& c : kCases) expect_agreement(c.name, build(c.notation, c.minor));
}

// The fonts of a document go into the pool of the system, which holds
// 65535 bytes, 7 and the name a font. With names of 252 characters, 253
// fonts fit in the pool of a freshly started system and 254 do not: that
// document is refused before any of its lines is read.
TEST(DocumentLines, ADocumentWhoseFontsOverflowThePoolIsRefusedByBoth) {
    for (const int fonts : {253, 254}) {
        std::string notation;
        for (int i = 0; i < fonts; ++i) {
            notation += "`{define-font \"" + std::string(248, 'F') + std::to_string(1000 + i) + "\" 12}\n";
        }
        notation += "1 2 + .\n";
        const std::string file = build(notation);
        const vorne::wp::LoaderText model = vorne::wp::loader_text(file);
        EXPECT_EQ(model.refusal.has_value(), fonts == 254) << fonts;
        EXPECT_EQ(model.lines.size(), fonts == 254 ? 0u : 1u) << fonts;
        expect_agreement("pool " + std::to_string(fonts), file);
    }
}

TEST(DocumentLines, TheRealDocumentReadsTheSameUpToItsFirstLongParagraph) {
    const std::string file = vorne::test::read_required_file(FIXTURE_WP50);
    ASSERT_EQ(file.size(), 9915u);
    expect_agreement("wp50", file);
}

// A font change whose length field is 8000h or more is long, not short:
// its number is read at offset 29 like any other's.
TEST(DocumentLines, AFontChangeOfALengthFrom8000hOnIsReadTheSame) {
    std::string file("\xFFWPC\x12\0\0\0\x01\x0A\0\x01\0\0\0\0\0\0", 18);
    file += "1 . \xD1\x01";
    file += std::string("\x00\x80", 2) + std::string(25, '\0') + "\x03";
    const vorne::wp::LoaderText model = vorne::wp::loader_text(file);
    ASSERT_EQ(model.lines, std::vector<std::string>{"1 .  wpf 3 FONT-CHANGE"});
    expect_agreement("long font change", file);
}

TEST(DocumentLines, PlainTextReadsTheSame) {
    expect_agreement("text", "1 2 +\r\n\r\n\tDUP\n*\r.\r\n");
}

// The loader's numbers for the lines it hands on: blank lines and comment
// text are counted though never shown.
TEST(DocumentLines, TheModelNumbersLinesAsTheLoaderCountsThem) {
    const vorne::wp::LoaderText text = vorne::wp::loader_text(
        build("one\n"
              "\n"
              "`(a comment\n"
              "on two lines`)\n"
              "two\n"));
    EXPECT_EQ(text.lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(text.numbers, (std::vector<std::size_t>{1, 5}));
}

}  // namespace
