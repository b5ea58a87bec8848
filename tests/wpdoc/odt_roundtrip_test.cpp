// Programs through the word processor people have and back: every example
// document and a table of small programs is opened and saved as ODT by
// LibreOffice, made back into a document by vorne-wp, and loaded; the
// system's output must be the original's. The same for ODT that
// LibreOffice makes from DOCX (saved from those ODT files) and from a web
// page. The conversions are few soffice runs over many files, each run
// with a profile of its own in the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "files.hpp"
#include "helpers.hpp"
#include "odt.hpp"
#include "oracle.hpp"
#include "load_answers.hpp"
#include "run_vorne.hpp"

namespace vorne::wp {
namespace {

namespace fs = std::filesystem;

// Each program prints what it sees of its formatting.
const std::pair<const char*, const char*> programs[] = {
    {"ATTRS",
     ": .A ( -- ) ATTRIBUTE @ . ;\n"
     ".A `{bold}.A`{/bold} `{italics}.A`{/italics} `{underline}.A`{/underline} "
     "`{double-underline}.A`{/double-underline}\n"
     "`{strikeout}.A`{/strikeout} `{outline}.A`{/outline} `{shadow}.A`{/shadow} `{small-caps}.A`{/small-caps} "
     "`{redline}.A`{/redline}\n"
     "`{superscript}.A`{/superscript} `{subscript}.A`{/subscript} `{very-large}.A`{/very-large} "
     "`{large}.A`{/large} `{small}.A`{/small} `{fine}.A`{/fine} .A\n"},
    {"NESTED",
     ": .B ( -- ) ATTRIBUTE @ . ;\n"
     "`{bold}.B `{italics}.B`{/italics} .B`{/bold} .B\n"
     "`{bold}.B `{italics}.B`{/bold} .B`{/italics} .B\n"
     "`{underline}`{superscript}.B`{/superscript} `{subscript}.B`{/subscript}`{/underline} .B\n"
     "`{bold}.B\n.B`{/bold} .B\n"},
    {"DEFS",
     ": .C ( -- ) ATTRIBUTE @ . ;\n"
     ": LOUD ( -- ) `{bold}.C`{/bold} .C ;\n"
     ": SLANT ( -- ) `{italics}.C `{bold}.C`{/bold}`{/italics} ;\n"
     "LOUD SLANT `{underline}LOUD`{/underline}\n"
     "`{redline}:: INK ( -- ) .C ;;`{/redline} INK\n"},
    {"FONTSUSE",
     "`{define-font \"Courier\" 12}\n"
     ": .F ( -- ) CUR-FONT @ DUP . DUP FONT-SIZE-IN-POINTS .\n"
     "   PAD READ-FONT-INFORMATION DROP PAD COUNT TYPE SPACE ;\n"
     ".F `{font \"Helvetica\" 10}.F `{font \"Times\" 14}.F `{font \"Helvetica\" 10}.F`{font \"Courier\" 12} .F\n"
     ": IN-TIMES ( -- ) `{font \"Times\" 14}.F`{font \"Courier\" 12} ; IN-TIMES .F\n"
     "`{font \"Helvetica\" 10}`{large}.F ATTRIBUTE @ .`{/large} `(note `{font \"Courier\" 12}in Courier`) .F\n"},
    {"COMMENTS",
     "`(A program with comments: 1 2 3 . . .\nover two lines`)\n"
     "1 `(one`) 2 `(two`) + .\n"
     ": THREE ( -- n ) `(the answer`) 3 ; THREE .\n"
     "`(a comment with `{bold}bold`{/bold} in it`) ATTRIBUTE @ .\n"},
    {"SCRIPTW",
     "SUB-SCRIPT Y  SUPER-SCRIPT Z  4 Y !  6 Z !\n"
     "`{subscript}Y`{/subscript} . `{superscript}Z`{/superscript} . Y @ . Z @ .\n"
     ": BOTH ( -- n ) `{subscript}Y`{/subscript} `{superscript}Z`{/superscript} + ; BOTH .\n"},
    {"TABS",
     "1\t2\t+ .     3    4 + .\n"
     "\t: T ( -- )\t5 . ;\tT\n"
     "0 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + "
     "1 + 1 + 1 + 1 + 1 + `{bold}1 + 1 + 1 + 1 + 1 +`{/bold} 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + .\n"},
};

// A web page with the tags people write, and the notation of the program
// it means.
const char* const web_page =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Program</title></head><body>\n"
    "<p>: .H ( -- ) ATTRIBUTE @ . CUR-FONT @ . ;</p>\n"
    "<p>.H <b>.H</b> <strong>.H</strong> <em>.H</em> <i>.H</i></p>\n"
    "<p><u>.H</u> <sub>.H</sub> <sup>.H</sup> <b><em>.H</em></b></p>\n"
    "<p><span style=\"font-family: Courier\">.H</span> .H <font face=\"Helvetica\">.H</font> .H</p>\n"
    "</body></html>\n";
const char* const web_page_meaning =
    "`{define-font \"Body\" 12}\n"
    ": .H ( -- ) ATTRIBUTE @ . CUR-FONT @ . ;\n"
    ".H `{bold}.H`{/bold} `{bold}.H`{/bold} `{italics}.H`{/italics} `{italics}.H`{/italics}\n"
    "`{underline}.H`{/underline} `{subscript}.H`{/subscript} `{superscript}.H`{/superscript} "
    "`{bold}`{italics}.H`{/italics}`{/bold}\n"
    "`{font \"Courier\" 12}.H`{font \"Body\" 12} .H `{font \"Helvetica\" 12}.H`{font \"Body\" 12} .H\n";

fs::path scratch() { return fs::path(VORNE_SCRATCH); }

using vorne::test::write_file;

// Loads every .WP of the folder, in name order, in one run of the system.
std::map<std::string, std::string> load_all(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (e.path().extension() == ".WP") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string keys;
    for (const std::string& name : names) keys += test::load_keys(name);
    const test::VorneRun run = test::run_vorne({VORNE_BINARY, PROGRAM_IMAGE, folder, 120}, keys);
    std::map<std::string, std::string> answers;
    for (const std::string& name : names) {
        answers[name] = run.finished ? test::load_answer(run.output, name) : "(the system did not finish)";
    }
    return answers;
}

// One soffice run converting all the files into the folder, with a
// profile of its own beside it, so that no two runs ever share one.
bool convert(const std::string& format, const std::vector<fs::path>& files, const fs::path& to) {
    fs::create_directories(to);
    const std::string run = to.filename().string();
    std::vector<std::string> argv = {VORNE_SOFFICE,
                                     "-env:UserInstallation=file://" + (scratch() / ("profile-" + run)).string(),
                                     "--headless", "--norestore", "--convert-to", format, "--outdir", to.string()};
    for (const fs::path& file : files) argv.push_back(file.string());
    test::ToolOptions options;
    options.limit_seconds = 240;
    const test::ToolRun converted = test::run_tool(argv, options);
    write_file(scratch() / ("soffice-" + run + ".log"), converted.output + converted.errors);
    return converted.finished && converted.status == 0;
}

std::vector<fs::path> files_of(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (e.path().extension() == extension) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The documents vorne-wp makes from each ODT of a folder, into another.
void make_from_odt(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const fs::path& odt : files_of(from, ".odt")) {
        const OdtDocument made = read_odt(testing::read_bytes(odt));
        write_file(to / (odt.stem().string() + ".WP"), write_document(made.document));
    }
}

class OdtRoundTrip : public ::testing::Test {
protected:
    struct Results {
        std::string skipped;  // why the conversions could not be made
        std::map<std::string, std::string> original, through_odt, through_docx, page, meaning;
    };

    static const Results& results() {
        static const Results results = round_trip();
        return results;
    }

    void SetUp() override {
        VORNE_NEED_ORACLE(results().skipped.empty(), results().skipped);
    }

private:
    static Results round_trip() {
        Results r;
        if (std::string(VORNE_SOFFICE).empty()) {
            r.skipped = "LibreOffice (soffice) is not installed: apt-get install libreoffice-writer-nogui";
            return r;
        }
        fs::remove_all(scratch());
        const fs::path original = scratch() / "original", page = scratch() / "page";
        fs::create_directories(original);
        fs::create_directories(page);
        for (const auto& [name, notation] : programs) {
            write_file(original / (std::string(name) + ".WP"), write_document(parse_notation(notation, name)));
        }
        for (const fs::path& example : files_of(VORNE_EXAMPLES, ".WP")) {
            fs::copy_file(example, original / example.filename());
        }
        write_file(page / "PAGE.html", web_page);

        std::vector<fs::path> inputs = files_of(original, ".WP");
        inputs.push_back(page / "PAGE.html");
        if (!convert("odt", inputs, scratch() / "odt") ||
            !convert("docx", files_of(scratch() / "odt", ".odt"), scratch() / "docx") ||
            !convert("odt", files_of(scratch() / "docx", ".docx"), scratch() / "docx-odt")) {
            r.skipped = "soffice could not convert the documents: see " + scratch().string() + "/soffice-*.log";
            return r;
        }
        make_from_odt(scratch() / "odt", scratch() / "through-odt");
        make_from_odt(scratch() / "docx-odt", scratch() / "through-docx");

        // The web page, and apart from it the notation of what it means,
        // whose body font is the one Writer gave the page.
        const fs::path web = scratch() / "web", meant = scratch() / "meaning";
        fs::create_directories(web);
        fs::create_directories(meant);
        fs::rename(scratch() / "through-odt" / "PAGE.WP", web / "PAGE.WP");
        fs::remove(scratch() / "through-docx" / "PAGE.WP");
        std::string meaning = web_page_meaning;
        const std::string body = read_odt(testing::read_bytes(scratch() / "odt" / "PAGE.odt")).document.fonts[0].name;
        for (std::size_t at; (at = meaning.find("\"Body\"")) != std::string::npos;) {
            meaning.replace(at, 6, "\"" + body + "\"");
        }
        write_file(meant / "PAGE.WP", write_document(parse_notation(meaning, "meaning")));

        r.original = load_all(original);
        r.through_odt = load_all(scratch() / "through-odt");
        r.through_docx = load_all(scratch() / "through-docx");
        r.page = load_all(web);
        r.meaning = load_all(meant);
        return r;
    }
};

// The originals themselves load without an error, and every one came
// back through each way.
TEST_F(OdtRoundTrip, EveryOriginalLoadsCleanly) {
    ASSERT_EQ(results().original.size(), std::size(programs) + files_of(VORNE_EXAMPLES, ".WP").size());
    for (const auto& [name, output] : results().original) {
        EXPECT_TRUE(output.size() >= 2 && output.compare(output.size() - 2, 2, "ok") == 0) << name << ": " << output;
        EXPECT_EQ(output.find(" ?"), std::string::npos) << name << ": " << output;
    }
}

TEST_F(OdtRoundTrip, ThroughWriterTheOutputIsTheOriginals) {
    for (const auto& [name, output] : results().original) {
        ASSERT_TRUE(results().through_odt.count(name)) << name << " did not come back from Writer";
        EXPECT_EQ(results().through_odt.at(name), output) << name;
    }
}

TEST_F(OdtRoundTrip, ThroughDocxTheOutputIsTheOriginals) {
    for (const auto& [name, output] : results().original) {
        ASSERT_TRUE(results().through_docx.count(name)) << name << " did not come back through DOCX";
        EXPECT_EQ(results().through_docx.at(name), output) << name;
    }
}

TEST_F(OdtRoundTrip, AWebPageMeansWhatItsTagsSay) {
    ASSERT_TRUE(results().page.count("PAGE.WP"));
    const std::string& meaning = results().meaning.at("PAGE.WP");
    EXPECT_TRUE(meaning.size() >= 2 && meaning.compare(meaning.size() - 2, 2, "ok") == 0) << meaning;
    EXPECT_EQ(results().page.at("PAGE.WP"), meaning);
}

}  // namespace
}  // namespace vorne::wp
