// The system loading WordPerfect documents that lie about themselves: a
// real 5.0 document with its fields made wrong one at a time, cut short,
// and mutated at random. Whatever the file says, the load must end at
// the keyboard with a message or a clean load, with no file left open
// and no frame left, and vorne must finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "notation.hpp"
#include "files.hpp"
#include "run_vorne.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

Bytes read_fixture() { return vorne::test::read_required_file(FIXTURE_WP50); }

// The probe after the load: the loading state must be empty again, and
// the interpreter must still answer.
constexpr std::string_view kProbe = "CUR-FILE-POINTER @ FBLK @ + FIBH @ + .";
constexpr std::string_view kAlive = "1 2 + .";

struct LoadResult {
    std::string load_line;  // what the WPLOAD line printed behind its echo
    bool clean = false;     // the probe and the liveness line answered as expected
    std::string transcript;
};

LoadResult load(const std::string& name, const Bytes& document) {
    const fs::path root = fs::path(SCRATCH_ROOT) / name;
    fs::remove_all(root);
    fs::create_directories(root);
    vorne::test::write_file(root / "D.WP", document);
    std::string keys = "WPLOAD D.WP\n";
    keys += std::string(kProbe) + "\n" + std::string(kAlive) + "\n";
    vorne::test::VorneCommand command{VORNE_BINARY, PROGRAM_IMAGE, root, 30};
    const vorne::test::VorneRun run = vorne::test::run_vorne(command, keys);

    LoadResult result;
    result.transcript = run.output;
    const std::string echo = "WPLOAD D.WP ";
    const size_t at = run.output.find(echo);
    if (at != std::string::npos) {
        const size_t end = run.output.find('\n', at);
        result.load_line = run.output.substr(at + echo.size(), end == std::string::npos ? end : end - at - echo.size());
    }
    const bool probed = run.output.find(std::string(kProbe) + " 0 ok") != std::string::npos;
    const bool alive = run.output.find(std::string(kAlive) + " 3 ok") != std::string::npos;
    result.clean = run.finished && run.status == 0 && probed && alive;
    return result;
}

void set_word(Bytes& bytes, size_t at, uint16_t value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

// Each field of the header and of the first index block, made wrong in
// turn. A refusal of the header names its cause; other lies may end in
// any message or in a clean load.
struct FieldCase {
    const char* what;
    size_t offset;
    int width;          // 1 or 2 bytes
    uint16_t value;
    const char* message;  // the end of the load's line, or "" for any
};

const FieldCase kFieldCases[] = {
    {"signature", 0, 1, 0x00, ""},  // read as plain text: the prefix's bytes as words
    {"signature letter", 2, 1, 'X', ""},
    {"text offset low", 4, 2, 0x0000, ""},
    {"text offset high", 6, 2, 0xFFFF, "ok"},
    {"text offset inside the prefix", 4, 2, 0x0100, ""},
    {"product type", 8, 1, 2, "D.WP is not a WordPerfect Document file."},
    {"file type", 9, 1, 11, "D.WP is not a WordPerfect Document file."},
    {"major version", 10, 1, 1, "D.WP cannot handle WordPerfect document other than version 5.x"},
    {"minor version", 11, 1, 9, "Presidents ?"},
    {"encryption key", 12, 2, 0x1234, "D.WP cannot be read because it is encrypted."},
    {"reserved", 14, 2, 0xFFFF, "Presidents ?"},
    {"index marker FFFFh", 16, 2, 0xFFFF, "D.WP has an index block marked FFFFh, Aborted."},
    {"index marker 0", 16, 2, 0x0000, "Presidents ?"},
    {"item count 0", 18, 2, 0x0000, "D.WP has an index block of no items, Aborted."},
    {"item count past the file", 18, 2, 0xFFFF, "D.WP has an index block that runs past the end of the file, Aborted."},
    {"item count 1", 18, 2, 0x0001, ""},
    {"block size", 20, 2, 0xFFFF, "Presidents ?"},
    {"next block low", 22, 2, 0xFFFF, ""},
    {"next block high", 24, 2, 0x7FFF, "D.WP has an index block that runs past the end of the file, Aborted."},
    {"next block back to itself", 22, 2, 0x0010, ""},
    {"entry type", 26, 2, 0x0002, ""},
    {"entry type FFFFh", 26, 2, 0xFFFF, ""},
    {"entry length", 28, 2, 0xFFFF, ""},
    {"entry length high", 30, 2, 0xFFFF, ""},
    {"entry offset", 32, 2, 0xFFFF, ""},
    {"entry offset high", 34, 2, 0x00FF, ""},
    {"name pool length", 38, 2, 0x0000, ""},
    {"name pool offset", 42, 2, 0x2000, ""},
    {"font table length 0", 48, 2, 0x0000, ""},
    {"font table length not whole records", 48, 2, 0x00AD, ""},
    {"font table length huge", 50, 2, 0xFFFF, ""},
    {"font table offset", 52, 2, 0x1B00, ""},
};

TEST(DocumentFields, EachWrongFieldEndsInAMessageOrACleanLoad) {
    const Bytes fixture = read_fixture();
    ASSERT_EQ(fixture.size(), 9915u) << FIXTURE_WP50;
    int n = 0;
    for (const FieldCase& c : kFieldCases) {
        Bytes document = fixture;
        if (c.width == 1) document[c.offset] = char(c.value);
        else set_word(document, c.offset, c.value);
        const LoadResult result = load("field" + std::to_string(n++), document);
        EXPECT_TRUE(result.clean) << c.what << ":\n" << result.transcript;
        if (*c.message) {
            EXPECT_EQ(result.load_line, c.message) << c.what;
        }
    }
}

// The untouched fixture loads its prefix and fonts, and stops at its
// first word of English.
TEST(DocumentFields, TheFixtureItselfReachesItsText) {
    const LoadResult result = load("whole", read_fixture());
    EXPECT_TRUE(result.clean) << result.transcript;
    EXPECT_EQ(result.load_line, "Presidents ?");
}

// Cut short anywhere: in the header, in each index block and packet,
// and in the text.
TEST(DocumentTruncation, EveryLengthEndsInAMessageOrACleanLoad) {
    const Bytes fixture = read_fixture();
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 400; ++n) lengths.push_back(n);
    for (size_t n = 401; n < fixture.size(); n += 97) lengths.push_back(n);
    for (size_t n : lengths) {
        const LoadResult result = load("cut" + std::to_string(n), fixture.substr(0, n));
        EXPECT_TRUE(result.clean) << "cut to " << n << " bytes:\n" << result.transcript;
    }
}

// Random bytes of the header and prefix replaced, a fixed number of
// rounds from a fixed seed, so that a failure comes back every run.
void fuzz(const std::string& name, const Bytes& original, size_t prefix, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> where(0, std::min(prefix + 200, original.size() - 1));
    std::uniform_int_distribution<int> count(1, 8);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 150; ++round) {
        Bytes document = original;
        std::ostringstream changes;
        for (int k = count(random); k > 0; --k) {
            const size_t at = where(random);
            const int value = byte(random);
            document[at] = char(value);
            changes << " " << at << "=" << value;
        }
        if (round % 5 == 4) document.resize(where(random));
        const LoadResult result = load(name + std::to_string(round), document);
        EXPECT_TRUE(result.clean) << name << " round " << round << ":" << changes.str() << " length "
                                  << document.size() << "\n" << result.transcript;
    }
}

TEST(DocumentFuzz, MutatedPrefixesOfTheFixtureEndInAMessageOrACleanLoad) {
    fuzz("fixture", read_fixture(), 7083, 20260110);  // the fixture's text starts at 7083
}

// A 5.1 document with a font table of type 15, a name pool, initial
// codes, font changes and attributes through a small program.
constexpr std::string_view kProgram =
    "`{define-font \"Courier\" 12}\n"
    "`{define-font \"Helvetica\" 10.5}\n"
    "`{empty-font}\n"
    "`{define-font \"Times\" 9}\n"
    "`{initial}`{italics}\n"
    "`(a program`) : .AF ( -- ) ATTRIBUTE @ . CUR-FONT @ . ;\n"
    ".AF `{bold}.AF`{/bold} `{font \"Times\" 9}.AF `{font \"Courier\" 12}\n"
    "`{/italics}\t.AF `{hyphen}1 .\n";

TEST(DocumentFuzz, MutatedPrefixesOfABuiltDocumentEndInAMessageOrACleanLoad) {
    const Bytes built = vorne::wp::write_document(vorne::wp::parse_notation(kProgram, "program"));
    const LoadResult whole = load("built", built);
    ASSERT_TRUE(whole.clean) << whole.transcript;
    // Initial codes act only on the comment state: italics there is not
    // in ATTRIBUTE. The empty record takes no font number.
    ASSERT_EQ(whole.load_line, "0 0 4096 0 0 2 0 0 -1 ok");
    const size_t text = size_t(uint8_t(built[4])) | size_t(uint8_t(built[5])) << 8;
    fuzz("built", built, text, 20260111);
}

}  // namespace
