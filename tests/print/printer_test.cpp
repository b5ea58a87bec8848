// The system printing through vorne's printer: screens shown with SHOW,
// SHOW2 and SHADOW as PDF pages, read back with poppler's tools and held
// against the bytes the same commands send to a printer file; and the
// printer's faults, at the start and while the program runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "files.hpp"
#include "oracle.hpp"
#include "run_tool.hpp"

namespace fs = std::filesystem;

namespace {

using vorne::test::read_file;
using vorne::test::write_file;
using Outcome = vorne::test::ToolRun;

Outcome run(const std::vector<std::string>& words, const std::string& input) {
    return vorne::test::run_tool(words, {.input = input});
}

// poppler's tools judge the PDF.
bool have_poppler() {
    return !std::string(PDFTOTEXT).empty() && !std::string(PDFINFO).empty() && !std::string(PDFFONTS).empty();
}
#define NEED_POPPLER() \
    VORNE_NEED_ORACLE(have_poppler(), "pdftotext, pdfinfo or pdffonts is missing (package poppler-utils)")

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t next; (next = text.find(separator, at)) != std::string::npos; at = next + separator.size())
        parts.push_back(text.substr(at, next - at));
    parts.push_back(text.substr(at));
    return parts;
}

// A page's lines as they read on paper: trailing blanks dropped, empty
// lines at the top and bottom dropped, and the indentation that every line
// shares taken off (where the text starts on the sheet is the reader's
// guess; the columns within it are not).
std::vector<std::string> as_read(const std::vector<std::string>& raw) {
    std::vector<std::string> lines;
    for (std::string line : raw) {
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    size_t indent = std::string::npos;
    for (const std::string& line : lines)
        if (!line.empty()) indent = std::min(indent, line.find_first_not_of(' '));
    for (std::string& line : lines)
        if (!line.empty()) line.erase(0, indent);
    return lines;
}

// The pages a printer file holds: split at form feeds, lines at CR LF,
// with the mode sequence sent before the first page taken off.
std::vector<std::vector<std::string>> printed_pages(std::string bytes, const std::string& mode) {
    EXPECT_EQ(bytes.compare(0, mode.size(), mode), 0) << "the printer file starts with the mode sequence";
    bytes.erase(0, mode.size());
    std::vector<std::string> sheets = split(bytes, "\f");
    EXPECT_EQ(sheets.back(), "") << "the last page ends with a form feed";
    sheets.pop_back();
    std::vector<std::vector<std::string>> pages;
    for (const std::string& sheet : sheets) pages.push_back(as_read(split(sheet, "\r\n")));
    return pages;
}

class Printing : public testing::Test {
protected:
    void SetUp() override {
        // In this build's tree, one folder a test: builds and tests that run
        // side by side never share one.
        scratch_ = fs::path(PRINT_SCRATCH) / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(scratch_);
        root_ = scratch_ / "C";
        fs::create_directories(root_);
        write_file(root_ / "VORNE.SCR", screens(0, 8));
        write_file(root_ / "VORNE.DOW", screens(1000, 4));
    }
    void TearDown() override { fs::remove_all(scratch_); }

    // Blocks whose every line says which screen and line it is, and ends
    // with a mark in the last column.
    static std::string screens(int first, int count) {
        std::string bytes;
        for (int s = first; s < first + count; ++s) {
            for (int line = 0; line < 16; ++line) {
                std::string text = "screen " + std::to_string(s) + " line " + std::to_string(line);
                text.resize(63, ' ');
                bytes += text + "|";
            }
        }
        return bytes;
    }

    Outcome vorne(const std::string& printer, const std::string& keys) {
        return run({VORNE_BINARY, "--batch", "--image", PROGRAM_IMAGE, "--root", root_.string(), "--printer", printer},
                   keys);
    }

    std::string info(const fs::path& pdf) { return run({PDFINFO, pdf.string()}, "").output; }

    std::vector<std::string> pdf_page(const fs::path& pdf, int page, double cell_width) {
        std::ostringstream width;
        width << cell_width;
        const Outcome text = run({PDFTOTEXT, "-fixed", width.str(), "-f", std::to_string(page), "-l",
                                  std::to_string(page), pdf.string(), "-"},
                                 "");
        EXPECT_EQ(text.status, 0) << text.errors;
        std::string out = text.output;
        if (!out.empty() && out.back() == '\f') out.pop_back();
        return as_read(split(out, "\n"));
    }

    // The same command printed to a file and to a PDF: as many pages, each
    // letter size, and each page's text where the bytes put it.
    void expect_pdf_as_printed(const std::string& keys, const std::string& mode, double pitch, size_t page_count) {
        const fs::path prn = scratch_ / "printed.prn";
        const fs::path pdf = scratch_ / "printed.pdf";
        const Outcome to_file = vorne(prn.string(), keys);
        ASSERT_EQ(to_file.status, 0) << to_file.errors;
        const Outcome to_pdf = vorne(pdf.string(), keys);
        ASSERT_EQ(to_pdf.status, 0) << to_pdf.errors;
        EXPECT_EQ(to_pdf.output, to_file.output);

        const std::vector<std::vector<std::string>> pages = printed_pages(read_file(prn), mode);
        ASSERT_EQ(pages.size(), page_count);
        const std::string about = info(pdf);
        EXPECT_NE(about.find("Pages:           " + std::to_string(page_count) + "\n"), std::string::npos) << about;
        EXPECT_NE(about.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << about;
        const std::string fonts = run({PDFFONTS, pdf.string()}, "").output;
        EXPECT_NE(fonts.find("DejaVuSansMono "), std::string::npos) << fonts;
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pdf_page(pdf, int(i + 1), 72 / pitch), pages[i]) << keys << ", page " << i + 1;
        }
    }

    fs::path scratch_;
    fs::path root_;
};

const std::string kEpson = "\x1b!\x04";
const std::string kLaserJet = "\x1b" "E\x1b&l0L\x1b&l5E\x1b&l0o6D\x1b(10U\x1b(s0p17h8v0s-b0T";

TEST_F(Printing, ShowMakesPagesAt10Pitch) {
    NEED_POPPLER();
    expect_pdf_as_printed("1 4 SHOW\n", "", 10, 2);
}

TEST_F(Printing, Show2MakesCondensedPages) {
    NEED_POPPLER();
    expect_pdf_as_printed("0 6 SHOW2\n", kEpson, 17, 2);
}

TEST_F(Printing, ShadowOnALaserJetMakesCondensedPages) {
    NEED_POPPLER();
    expect_pdf_as_printed("' LJ-CONDENSED IS CONDENSED 0 3 1000 SHADOW\n", kLaserJet, 17, 2);
}

TEST_F(Printing, OkidataCondensedMakesCondensedPages) {
    NEED_POPPLER();
    expect_pdf_as_printed("' OKI-CONDENSED IS CONDENSED 0 0 SHOW2\n", "\x1d", 17, 1);
}

// A file that cannot be made and a command that is not there are told at
// the start, in one line, before the program has run at all.
TEST_F(Printing, APrinterThatCannotBeSetUpStopsVorneAtTheStart) {
    const std::string missing = (scratch_ / "no-such-folder").string();
    struct Case {
        std::string printer;
        std::string message;
    } cases[] = {
        {missing + "/out.prn", "vorne: printer file " + missing + "/out.prn: No such file or directory\n"},
        {missing + "/out.pdf", "vorne: printer file " + missing + "/out.pdf: No such file or directory\n"},
        {"|no-such-printer-command -x", "vorne: printer command 'no-such-printer-command -x': "
                                        "no-such-printer-command: command not found\n"},
        {"|", "vorne: printer command '': no command\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = vorne(c.printer, "1 2 + .\n");
        EXPECT_EQ(outcome.status, 2) << c.printer;
        EXPECT_EQ(outcome.errors, c.message) << c.printer;
        EXPECT_EQ(outcome.output, "") << c.printer;
    }
}

// A command that stops taking the bytes, or ends with a failure, is named
// on standard error and the run's status is not 0; the program goes on
// to its normal end, printing to nothing.
TEST_F(Printing, APrinterCommandThatFailsMakesTheRunFail) {
    const std::string keys = "0 0 SHOW 200 MS 0 0 SHOW 1 2 + .\n";
    struct Case {
        std::string printer;
        std::string message;
    } cases[] = {
        {"|true", "vorne: printer command 'true': Broken pipe\n"},
        {"|cat >/dev/null; exit 3", "vorne: printer command 'cat >/dev/null; exit 3' ended with status 3\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = vorne(c.printer, keys);
        EXPECT_EQ(outcome.status, 74) << c.printer;
        EXPECT_EQ(outcome.errors, c.message) << c.printer;
        EXPECT_NE(outcome.output.find("0 0 SHOW 200 MS 0 0 SHOW 1 2 + . 3 ok"), std::string::npos) << outcome.output;
    }
}

// A printer command that takes everything and ends well changes nothing.
TEST_F(Printing, APrinterCommandGetsTheBytes) {
    const fs::path copy = scratch_ / "copy.prn";
    const Outcome piped = vorne("|cat > '" + copy.string() + "'", "0 0 SHOW\n");
    EXPECT_EQ(piped.status, 0) << piped.errors;
    const Outcome filed = vorne((scratch_ / "file.prn").string(), "0 0 SHOW\n");
    EXPECT_EQ(filed.status, 0) << filed.errors;
    EXPECT_EQ(read_file(copy), read_file(scratch_ / "file.prn"));
    EXPECT_NE(read_file(copy).find("screen 0 line 15"), std::string::npos);
}

}  // namespace
