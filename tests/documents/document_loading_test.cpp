// The system loading documents that vorne-wp makes: the example programs
// give their output, the loader reads each line as vorne-wp text says, and
// damaged documents end in a message or a clean load, after which the
// system answers the next line as ever. vorne runs in batch mode under its
// own time limit; a run that does not end within it has hung.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "files.hpp"
#include "loader_text.hpp"
#include "notation.hpp"
#include "load_answers.hpp"
#include "run_vorne.hpp"

namespace vorne::wp {
namespace {

namespace fs = std::filesystem;

constexpr int time_limit_seconds = 120;

struct SystemRun {
    bool finished = false;
    std::string transcript;  // after the sign-on's "hi"
};

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::path(VORNE_SCRATCH) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

SystemRun run_system(const fs::path& root, const std::string& keys) {
    const test::VorneRun ran = test::run_vorne(
        {VORNE, VORNE_IMAGE, root, 2 * time_limit_seconds, {"--time-limit", std::to_string(time_limit_seconds)}}, keys);
    SystemRun run;
    run.finished = ran.finished && ran.status != 124;
    const std::size_t hi = ran.output.find("hi\n");
    run.transcript = hi == std::string::npos ? "" : ran.output.substr(hi + 3);
    return run;
}

TEST(Documents, ExamplesLoadWithWPLOAD) {
    const std::pair<std::string, std::string> examples[] = {
        {"MARKERS.WP", "bold italic bold italic bold ok"},
        {"SCRIPTS.WP", "5 8 128 ok"},
        {"FONTS.WP", "0 12 Courier 1 10 Helvetica 0 12 Courier ok"},
    };
    const fs::path root = scratch("examples");
    std::string keys;
    for (const auto& [name, output] : examples) {
        fs::copy_file(fs::path(VORNE_EXAMPLES) / name, root / name);
        keys += test::load_keys(name);
    }
    const SystemRun run = run_system(root, keys);
    ASSERT_TRUE(run.finished);
    for (const auto& [name, output] : examples) EXPECT_EQ(test::load_answer(run.transcript, name), output);
}

// Whatever the build puts among the examples is a program that loads
// without an error: an answer ends in "ok".
TEST(Documents, EveryExampleDocumentLoads) {
    const fs::path root = scratch("every-example");
    std::vector<std::string> names;
    std::string keys;
    for (const fs::directory_entry& entry : fs::directory_iterator(VORNE_EXAMPLES)) {
        if (entry.path().extension() != ".WP") continue;
        const std::string name = entry.path().filename().string();
        fs::copy_file(entry.path(), root / name);
        names.push_back(name);
        keys += test::load_keys(name);
    }
    ASSERT_FALSE(names.empty()) << "no example documents in " << VORNE_EXAMPLES;
    const SystemRun run = run_system(root, keys);
    ASSERT_TRUE(run.finished);
    for (const std::string& name : names) {
        const std::string got = test::load_answer(run.transcript, name);
        EXPECT_TRUE(got.size() >= 2 && got.compare(got.size() - 2, 2, "ok") == 0) << name << ": " << got;
    }
}

// Every line of these documents ends by typing itself: the system's output
// is then the lines as its interpreter has them.
const std::string agreement =
    "`(Each line types itself as the interpreter has it.`)\n"
    ": Z ; : ZZ ; : Z-Z ; SOURCE TYPE CR\n"
    "Z `{bold}Z`{/bold} `{italics}Z Z`{/italics}`{/small-caps} SOURCE TYPE CR\n"
    "\tZ`{hyphen}Z `(comment text`) Z SOURCE TYPE CR\n"
    "( \" ) `{bold}Z`{/bold} ( \" ) `{bold}Z`{/bold} SOURCE TYPE CR\n"
    "\n"
    "`{font \"Courier\" 12}Z`{font 3} `{superscript}`{subscript}Z`{/subscript}`{/superscript} SOURCE TYPE CR\n"
    "`{attr 17}Z`{/attr 17}`{fix C2}`{var D0 00 3}Z`{x 80}`{hard-space}Z SOURCE TYPE CR\n"
    "Z SOURCE TYPE CR`{soft-return}\n"
    "`(a whole line of comment\n"
    "`)Z `{x 00}Z`{x 01}Z SOURCE TYPE CR `(comment at the end`)\n";

TEST(Documents, TheLoaderReadsTheLinesVorneWpTextGives) {
    const std::pair<std::string, std::string> documents[] = {
        {"AGREE51.WP", agreement},
        {"AGREE50.WP", "`{wp 5.0}\n`{initial}`{font \"Init\" 9}\n" + agreement},
    };
    for (const auto& [name, notation] : documents) {
        const fs::path root = scratch("agreement");
        test::write_file(root / name, write_document(parse_notation(notation, name)));
        const SystemRun run = run_system(root, test::load_keys(name));
        ASSERT_TRUE(run.finished);
        const LoaderText text = loader_text(write_document(parse_notation(notation, name)));
        ASSERT_FALSE(text.refusal);
        std::string expected;
        for (const std::string& line : text.lines) expected += line + "\n";
        EXPECT_EQ(test::load_answer(run.transcript, name), expected + "ok") << name;
    }
}

// The messages with which the loader refuses a document.
const char* const refusals[] = {
    "is not a WordPerfect Document file.",
    "cannot handle WordPerfect document other than version 5.x",
    "cannot be read because it is encrypted.",
    "has an index block marked FFFFh, Aborted.",
    "has an index block of no items, Aborted.",
    "has an index block that runs past the end of the file, Aborted.",
    "has a line too long for the file input buffer, Aborted.",
};

// Loads every document in one run and checks each answer: the refusal
// vorne-wp text foresees, or none of the refusals, and the probe after it.
std::string document_name(std::size_t i) {
    std::string name = "D";
    name += std::to_string(i);
    name += ".WP";
    return name;
}

void load_all(const std::string& folder, const std::vector<std::string>& documents) {
    const fs::path root = scratch(folder);
    std::string keys;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const std::string name = document_name(i);
        test::write_file(root / name, documents[i]);
        keys += test::load_keys(name);
    }
    const SystemRun run = run_system(root, keys);
    ASSERT_TRUE(run.finished) << "the system hung on one of the documents in " << root;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const std::string name = document_name(i);
        const std::string got = test::load_answer(run.transcript, name);
        ASSERT_EQ(got.find("(no answer"), std::string::npos) << got;
        const LoaderText text = loader_text(documents[i]);
        if (text.refusal) {
            EXPECT_NE(got.find(name + " " + *text.refusal), std::string::npos) << name << ": " << got;
        } else {
            for (const char* refusal : refusals) EXPECT_EQ(got.find(refusal), std::string::npos) << name << ": " << got;
        }
    }
}

const std::string base_notation =
    "`{define-font \"Courier\" 12}\n`{define-font \"Helvetica\" 10}\n`{initial}`{bold}`{/bold}\n"
    "`{packet 16 01 02 03}\n`{packet 5 00}\n"
    "1 2 + . `{font \"Helvetica\" 10}3 4 + .`{font \"Courier\" 12}\n`(comment`) 5 6 + .\n";

// Each field of the header and of the index block in turn, set to values
// that are wrong for it; then the document cut at every length.
TEST(Documents, DamagedDocumentsEndInAMessageOrALoad) {
    const std::string base = write_document(parse_notation(base_notation, "base"));
    std::vector<std::string> documents;
    auto damaged = [&](std::size_t at, std::string bytes) {
        std::string d = base;
        d.replace(at, bytes.size(), bytes);
        documents.push_back(d);
    };
    using namespace std::string_literals;
    for (std::size_t at = 0; at < 16; ++at) {
        for (const char value : {'\0', '\x01', '\x0A', '\xFF'}) damaged(at, std::string(1, value));
    }
    damaged(4, "\xFF\xFF\xFF\x7F"s);  // the text beyond the end of the file
    damaged(4, "\x10\0\0\0"s);        // the text at the first index block
    // The index blocks: marker, item count, size, next block; then each
    // entry's type, length and offset.
    for (std::size_t block = 16; block != 0;) {
        for (const std::string& value : {"\0\0"s, "\xFF\xFF"s, "\x01\0"s, "\x06\0"s, "\x00\x10"s}) {
            damaged(block, value);
            damaged(block + 2, value);
            damaged(block + 4, value);
        }
        for (const std::string& value : {"\0\0\0\0"s, "\x10\0\0\0"s, "\xFF\xFF\xFF\xFF"s, "\x05\0\0\0"s}) {
            damaged(block + 6, value);
        }
        for (std::size_t entry = block + 10; entry < block + 50; entry += 10) {
            damaged(entry, "\x02\0"s);
            damaged(entry, "\x0F\0"s);
            damaged(entry, "\x03\0"s);
            damaged(entry, "\xFF\xFF"s);
            for (const std::string& value : {"\0\0\0\0"s, "\x01\0\0\0"s, "\x57\0\0\0"s, "\xFF\xFF\xFF\xFF"s}) {
                damaged(entry + 2, value);
                damaged(entry + 6, value);
            }
        }
        const std::size_t next = std::size_t((unsigned char)base[block + 6]) | std::size_t((unsigned char)base[block + 7]) << 8;
        block = next;
    }
    for (std::size_t length = 0; length < base.size(); length += 3) documents.push_back(base.substr(0, length));
    load_all("damaged", documents);
}

// Built documents with random bytes changed, cut or inserted, a fixed
// number of rounds from a fixed seed.
TEST(Documents, MutatedDocumentsEndInAMessageOrALoad) {
    const std::string bases[] = {
        write_document(parse_notation(base_notation, "base")),
        write_document(parse_notation("`{wp 5.0}\n" + base_notation, "base")),
        write_document(parse_notation(agreement, "agreement")),
    };
    std::mt19937 random(2468);
    std::vector<std::string> documents;
    for (int round = 0; round < 300; ++round) {
        std::string d = bases[std::size_t(round) % std::size(bases)];
        for (int edits = 1 + int(random() % 6); edits > 0; --edits) {
            const std::size_t at = random() % d.size();
            switch (random() % 3) {
                case 0: d[at] = char(random()); break;
                case 1: d.insert(d.begin() + std::ptrdiff_t(at), char(random())); break;
                default: d.erase(at, 1 + random() % 8); break;
            }
            if (d.empty()) d.push_back('x');
        }
        documents.push_back(d);
    }
    load_all("mutated", documents);
}

}  // namespace
}  // namespace vorne::wp
