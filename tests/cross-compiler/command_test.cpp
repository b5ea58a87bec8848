// The vorne-meta command: a file list in, the executable and the map out,
// and on a mistake a located message and exit status 1 with nothing written.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "build_fixture.hpp"
#include "files.hpp"
#include "run_tool.hpp"
#include "scratch_folder.hpp"

namespace vorne::meta::testing {
namespace {

namespace fs = std::filesystem;

// Runs the command as a program of its own in a scratch folder and compares its exit status, its
// error text and the files it leaves with what is expected. SetUp gathers the kernel's first files
// as list lines; a test writes k.list from them, passes standard_arguments() to run(), and reads
// p.bin, k.map and the kept error text back from the same folder. Each run() overwrites the file
// "stderr", so a test must look at it before running again.
class MetaCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT here ends SetUp and skips the test body, so nothing is written relative to an
        // empty path.
        ASSERT_FALSE(dir.empty()) << "no scratch folder could be made";
        fs::create_directories(dir / "sub");
        for (const auto& path : kernel_files(kMachine)) machine_list += path.string() + "\n";
    }

    void write(const std::string& name, const std::string& text) const { vorne::test::write_file(dir / name, text); }
    std::string read(const std::string& name) const { return vorne::test::read_file(dir / name); }
    // Runs the command with these arguments; returns its exit status, and
    // keeps what it said on stderr in the file "stderr".
    int run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), VORNE_META_COMMAND);
        const vorne::test::ToolRun ran = vorne::test::run_tool(arguments);
        write("stderr", ran.errors);
        return ran.status;
    }
    std::vector<std::string> standard_arguments() const {
        return {"--list", (dir / "k.list").string(), "--output", (dir / "p.bin").string(), "--map",
                (dir / "k.map").string()};
    }

    vorne::test::ScratchFolder folder;
    // Initialized from folder, so it must stay declared after it: members are built in the order
    // of their declaration.
    fs::path dir = folder.path();
    std::string machine_list;  // the kernel's first files, as lines of a list
};

TEST_F(MetaCommand, BuildsTheListedFilesInOrder) {
    // The '#' line, the empty line and the blanks around the last name must all be passed over,
    // and sub/words.fth must be found from the list's own folder.
    write("k.list", "# the kernel\n\n" + machine_list + "  sub/words.fth  \n");
    write("sub/words.fth", ": T 1 ;\n' T CONSTANT TT\n");
    ASSERT_EQ(run(standard_arguments()), 0) << read("stderr");

    // The same sources compiled in process give the expected bytes. The added text goes under the
    // name t.fth here, so equal maps also show that the map does not depend on the file's name.
    Build expected;
    expected.add(": T 1 ;\n' T CONSTANT TT\n");
    expected.compiler.finish();
    const auto image = expected.compiler.executable();
    EXPECT_EQ(read("p.bin"), std::string(image.begin(), image.end()));
    EXPECT_EQ(read("k.map"), expected.compiler.map());
    EXPECT_TRUE(read("stderr").empty());
}

TEST_F(MetaCommand, ReportsTheFileAndLineAndWritesNothing) {
    struct Case {
        std::string list;
        std::string message;
    };
    const std::vector<Case> cases = {
        {machine_list + "sub/words.fth\n", (dir / "sub/words.fth").string() + ":2: unknown word 'DUUP'\n"},
        {"\n\n\nsub/missing.fth\n",
         (dir / "k.list").string() + ":4: cannot read '" + (dir / "sub/missing.fth").string() + "'\n"},
    };
    write("sub/words.fth", ": T 1 ;\n: U DUUP ;\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        write("k.list", c.list);
        EXPECT_EQ(run(standard_arguments()), 1);
        EXPECT_EQ(read("stderr"), c.message);
        EXPECT_FALSE(fs::exists(dir / "p.bin"));
        EXPECT_FALSE(fs::exists(dir / "k.map"));
    }
}

TEST_F(MetaCommand, RefusesIncompleteArguments) {
    // Nothing at all, no output, no list, an option without its value, and an unknown option
    // beside a complete pair. These give status 2, unlike the 1 of a failed build.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--list", "x"}, {"--output", "y"}, {"--list", "x", "--output"}, {"--bogus", "1", "--list", "x", "--output", "y"}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_EQ(run(arguments), 2);
        EXPECT_NE(read("stderr").find("usage: vorne-meta"), std::string::npos);
    }
}

}  // namespace
}  // namespace vorne::meta::testing
