// Runs the vorne command as a user would: small DOS programs, assembled with
// nasm from programs/, in batch mode, with their input on standard input.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "files.hpp"
#include "nasm_programs.hpp"
#include "run_tool.hpp"
#include "scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

using vorne::test::Plumbing;
using vorne::test::read_file;
using vorne::test::write_file;
using Outcome = vorne::test::ToolRun;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A scratch folder of its own for every test: drive C: is a folder inside
// it, so that what the program leaves there can be checked alone.
class VorneCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.empty()) << "no scratch folder could be made";
        fs::create_directory(root_);
    }

    Outcome vorne(std::vector<std::string> args, const std::string& input = "", Plumbing plumbing = {}) {
        args.insert(args.begin(), VORNE_BINARY);
        return vorne::test::run_tool(args, {.input = input, .plumbing = plumbing});
    }

    vorne::test::ScratchFolder folder_;
    fs::path scratch_ = folder_.path();
    fs::path root_ = scratch_ / "drive";
};

// The same, for tests that need programs assembled.
class VorneProgram : public VorneCommand {
protected:
    void SetUp() override {
        if (!vorne::test::have_nasm())
            GTEST_SKIP() << "nasm is not installed: the end-to-end runs of DOS programs are skipped";
        VorneCommand::SetUp();
    }

    fs::path assemble(const std::string& source) {
        const fs::path output = scratch_ / (fs::path(source).stem().string() + ".bin");
        const std::string include = std::string(PROGRAMS_DIR) + "/";
        const Outcome made = vorne::test::run_tool(
            {NASM_EXECUTABLE, "-f", "bin", "-I", include, "-o", output.string(), include + source});
        EXPECT_EQ(made.status, 0) << "nasm " << source << ": " << made.errors;
        return output;
    }

    // A .COM program from the lines of its source, for the 8086 at 100h.
    fs::path assemble_text(const std::string& name, const std::string& body) {
        const fs::path source = scratch_ / (name + ".asm");
        const fs::path output = scratch_ / (name + ".com");
        write_file(source, "cpu 8086\norg 100h\n" + body + "\n");
        const Outcome made = vorne::test::run_tool({NASM_EXECUTABLE, "-f", "bin", "-o", output.string(), source.string()});
        EXPECT_EQ(made.status, 0) << "nasm " << name << ": " << made.errors;
        return output;
    }
};

// A pipe whose ends close themselves.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read_end = ends[0];
            write_end = ends[1];
        }
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
};

// Keys for the tour: "aZ", F1 (00h 3Bh) and Enter for the DOS keys; "q" and
// Up (00h 48h) for the BIOS ones; then the key whose code ends the program.
std::string tour_input(const std::string& exit_key) {
    return std::string("aZ\x00\x3B\r\nq\x00\x48", 9) + exit_key;
}

const std::string kTourOutput =
    "DOS says hello\n"
    "BIOS says hello\n"
    "read 3456, then 89 (2 bytes) at 8; length now 5\n"
    "keys: 61 5A 00 3B\n"
    "bios keys: 1071 4800\n"
    "timer runs\n"
    "exit code? \n";  // the line end that ends every batch run's text

class Tour : public VorneProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(Tour, BehavesAsOnDos) {
    const fs::path program = assemble(GetParam());
    const fs::path printer = scratch_ / "printer.txt";
    const Outcome run = vorne({"--batch", "--root", root_.string(), "--printer", printer.string(), "--image",
                               program.string()},
                              tour_input("*"));
    EXPECT_EQ(run.output, kTourOutput);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.status, '*');

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Tour.Dat"});  // made with the case it was given
    EXPECT_EQ(read_file(root_ / "Tour.Dat"), "01234");
    EXPECT_EQ(read_file(printer), "to the printer\r\n");
}

INSTANTIATE_TEST_SUITE_P(ComAndMz, Tour, ::testing::Values("tour_com.asm", "tour_mz.asm"));

TEST_F(VorneProgram, TheReturnCodeIsTheExitStatus) {
    const fs::path program = assemble("tour_com.asm");
    for (const char* key : {"A", " ", "\x7F"}) {
        const Outcome run = vorne({"--root", root_.string(), "--image", program.string()}, tour_input(key));
        EXPECT_EQ(run.status, uint8_t(key[0])) << run.errors;
    }
}

// Standard input is a file here, so batch mode needs no option; when the
// program waits for a key that the input no longer holds, the run ends with
// status 0 and everything written so far.
TEST_F(VorneProgram, UsedUpInputEndsTheRunWithStatusZero) {
    const fs::path program = assemble("tour_com.asm");
    const struct {
        std::string input;
        std::string output_ends;
    } cases[] = {
        {tour_input(""), "exit code? \n"},
        {"aZ", "keys: 61 5A\n"},
        {"", "keys:\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = vorne({"--root", root_.string(), "--image", program.string()}, c.input);
        EXPECT_EQ(run.status, 0) << run.errors;
        ASSERT_GE(run.output.size(), c.output_ends.size());
        EXPECT_EQ(run.output.substr(run.output.size() - c.output_ends.size()), c.output_ends) << run.output;
    }
}

TEST_F(VorneProgram, ScreenPrintsTheFinalScreenAfterTheOutput) {
    const fs::path program = assemble("screen.asm");
    const Outcome run = vorne({"--batch", "--screen", "--root", root_.string(), "--image", program.string()});
    EXPECT_EQ(run.status, 3) << run.errors;

    std::string alphabet;
    for (int i = 0; i < 85; ++i) alphabet += char('a' + i % 26);
    const std::vector<std::string> lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 4u + 25u) << run.output;
    // What the program wrote, as it wrote it: the teletype's wrap is no line end.
    EXPECT_EQ(lines[0], "dos line");
    EXPECT_EQ(lines[1], alphabet);
    EXPECT_EQ(lines[2], "\u2554\u2550\u2557\u263A");
    EXPECT_EQ(lines[3], "bottom");

    const std::vector<std::string> screen(lines.begin() + 4, lines.end());
    EXPECT_EQ(screen[0], "dos line");
    EXPECT_EQ(screen[1], alphabet.substr(0, 80));
    EXPECT_EQ(screen[2], alphabet.substr(80));
    EXPECT_EQ(screen[3], "\u2554\u2550\u2557\u263A");
    EXPECT_EQ(screen[10], std::string(20, ' ') + "XXXXX");
    EXPECT_EQ(screen[24], "bottom");
    for (int row : {4, 9, 11, 23}) EXPECT_EQ(screen[size_t(row)], "") << "row " << row;
}

TEST_F(VorneProgram, AnImageThatIsNoProgramIsRefusedByName) {
    const fs::path image = scratch_ / "broken.exe";
    write_file(image, "MZ\x01");
    const Outcome run = vorne({"--batch", "--root", root_.string(), "--image", image.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors.rfind("vorne: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("broken.exe"), std::string::npos) << run.errors;
    EXPECT_EQ(lines_of(run.errors).size(), 1u) << run.errors;
}

// Programs that would run for ever in batch mode end at the time limit,
// with one line on stderr and status 124: busy, with interrupts off, halted
// with only the timer to wake them, polling for a key, or waiting for one
// on an input that stays open.
TEST_F(VorneProgram, TheTimeLimitEndsEveryRun) {
    const struct {
        const char* name;
        const char* body;
        const char* message;
    } cases[] = {
        {"spin", "jmp $", "ran out at 0800:0100"},
        {"cli", "cli\njmp $", "ran out at 0800:0101"},
        {"halt", "sti\nhalt: hlt\njmp halt", "ran out at 0800:01"},
        {"poll", "poll: mov ah, 1\nint 16h\njz poll\nint 20h", "ran out at "},
        {"wait", "xor ah, ah\nint 16h\nint 20h", "ran out while it waited for a key"},
    };
    for (const auto& c : cases) {
        const fs::path program = assemble_text(c.name, c.body);
        Pipe keys;  // its writer stays open: no key comes, yet the input never ends
        const Outcome run = vorne({"--batch", "--time-limit", "0.2", "--root", root_.string(), "--image",
                                   program.string()},
                                  "", Plumbing{.input_fd = keys.read_end});
        EXPECT_EQ(run.status, 124) << c.name << ": " << run.errors;
        EXPECT_EQ(run.errors.rfind("vorne: the time limit of 0.2 s ran out ", 0), 0u) << c.name << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.name << ": " << run.errors;
        EXPECT_EQ(lines_of(run.errors).size(), 1u) << run.errors;
    }
}

// Output that cannot be written ends even an endless program, with a
// message and status 74: a full disk, a closed output, a pipe whose reader
// has gone while SIGPIPE is ignored.
TEST_F(VorneProgram, AnOutputThatCannotBeWrittenEndsTheRun) {
    const fs::path program = assemble_text("chatter", "again: mov dl, 'x'\nmov ah, 2\nint 21h\njmp again");
    const std::vector<std::string> args = {"--batch", "--root", root_.string(), "--image", program.string()};

    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    Outcome run = vorne(args, "", Plumbing{.output_fd = full});
    ::close(full);
    EXPECT_EQ(run.status, 74) << run.errors;
    EXPECT_EQ(run.errors, "vorne: standard output: No space left on device\n");

    run = vorne(args, "", Plumbing{.output_closed = true});
    EXPECT_EQ(run.status, 74) << run.errors;
    EXPECT_EQ(run.errors, "vorne: standard output is closed: the screen's text has nowhere to go\n");
    EXPECT_TRUE(fs::is_empty(root_));

    Pipe output;
    output.close_read();
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);  // the child inherits it
    run = vorne(args, "", Plumbing{.output_fd = output.write_end});
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(run.status, 74) << run.errors;
    EXPECT_EQ(run.errors, "vorne: standard output: Broken pipe\n");
}

// A standard output that nobody reads holds no run past its time limit:
// the text nobody took is given up when the time is out.
TEST_F(VorneProgram, AnOutputNobodyReadsEndsWithTheTimeLimit) {
    const fs::path program = assemble_text("chatter", "again: mov dl, 'x'\nmov ah, 2\nint 21h\njmp again");
    for (const char* screen : {"--batch", "--screen"}) {  // the final screen is given up too
        Pipe output;  // read by nobody
        const auto started = std::chrono::steady_clock::now();
        const Outcome run = vorne({"--batch", screen, "--time-limit", "1", "--root", root_.string(), "--image",
                                   program.string()},
                                  "", Plumbing{.output_fd = output.write_end});
        // A wait that is not bounded never returns; the bound leaves room for a slow build.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15)) << screen;
        EXPECT_EQ(run.status, 124) << run.errors;
        EXPECT_EQ(run.errors.rfind("vorne: the time limit of 1 s ran out at ", 0), 0u) << run.errors;
    }
}

// SIGINT while vorne waits for a slow reader of its output is a break like
// any other: the write is taken up again and the program hears the break
// (DOS's default handler ends it with 130), instead of the write failing.
TEST_F(VorneProgram, ABreakWhileTheOutputWaitsReachesTheProgram) {
    const fs::path program = assemble_text("chatter", "again: mov dl, 'x'\nmov ah, 2\nint 21h\njmp again");
    Pipe output;
    std::string taken;
    auto interrupt_then_read = [&](pid_t pid) {
        output.close_write();  // vorne holds the only writing end
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the pipe is full long before
        ::kill(pid, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        char buffer[65536];
        for (ssize_t got; (got = ::read(output.read_end, buffer, sizeof buffer)) != 0;) {
            if (got > 0) taken.append(buffer, size_t(got));
            else if (errno != EINTR) break;
        }
    };
    const Outcome run = vorne({"--batch", "--time-limit", "20", "--root", root_.string(), "--image", program.string()},
                              "", Plumbing{.output_fd = output.write_end, .while_running = interrupt_then_read});
    EXPECT_EQ(run.status, 130) << run.errors;
    EXPECT_EQ(run.errors.find("Interrupted system call"), std::string::npos) << run.errors;
    ASSERT_GE(taken.size(), 4u);
    EXPECT_EQ(taken.substr(taken.size() - 3), "^C\n");  // the program's last words, after all it wrote
    EXPECT_EQ(taken.find_first_not_of('x'), taken.size() - 3);
}

TEST_F(VorneCommand, BadCommandLinesGetOneLineAndStatusTwo) {
    const std::string missing_image = (scratch_ / "missing.com").string();
    const std::string missing_root = (scratch_ / "no-such-folder").string();
    const fs::path fifo = scratch_ / "fifo.com";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const struct {
        std::vector<std::string> args;
        std::string names;  // the message points at this
    } cases[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"--batch", "--image"}, "--image"},
        {{"--batch=yes"}, "--batch"},
        {{"stray.com"}, "stray.com"},
        {{"--batch", "--image", missing_image}, missing_image},
        {{"--batch", "--root", missing_root, "--image", missing_image}, missing_root},
        {{"--batch", "--image", scratch_.string()}, scratch_.string()},
        {{"--batch", "--image", "/proc/self/mem"}, "/proc/self/mem"},
        {{"--batch", "--image", fifo.string()}, fifo.string()},
        {{"--time-limit", "0"}, "--time-limit"},
        {{"--time-limit", "-1"}, "--time-limit"},
        {{"--time-limit=soon"}, "--time-limit"},
        {{"--time-limit", "2s"}, "--time-limit"},
        {{"--drive-size", "0"}, "--drive-size"},
        {{"--drive-size", "2048"}, "--drive-size"},
        {{"--drive-size", "1.5"}, "--drive-size"},
    };
    for (const auto& c : cases) {
        const Outcome run = vorne(c.args);
        EXPECT_EQ(run.status, 2) << c.names;
        EXPECT_EQ(run.output, "") << c.names;
        EXPECT_EQ(run.errors.rfind("vorne: ", 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(c.names), std::string::npos) << run.errors;
        EXPECT_EQ(lines_of(run.errors).size(), 1u) << run.errors;
    }
}

TEST_F(VorneCommand, HelpNamesTheOptionsAndTheHostKey) {
    const Outcome run = vorne({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    for (const char* word : {"--image", "--root", "--printer", "--drive-size", "--time-limit", "--batch", "--screen",
                             "--help", "--version", "F12", "124", "74"})
        EXPECT_NE(run.output.find(word), std::string::npos) << word;
}

// vorne --version names the version that the system's two sign-ons name.
TEST_F(VorneCommand, VersionIsTheSignOns) {
    const Outcome version = vorne({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("vorne ") + PROJECT_VERSION_TEXT + "\n");

    const Outcome system = vorne({"--batch", "--root", root_.string(), "--image", VORNE_PROGRAM}, "BYE\n");
    ASSERT_EQ(system.status, 0) << system.errors;
    for (const std::string sign_on : {"Vorne Forth ", "Vorne Document Source "}) {
        const std::size_t at = system.output.find(sign_on);
        ASSERT_NE(at, std::string::npos) << sign_on << "\n" << system.output;
        const std::size_t from = at + sign_on.size();
        EXPECT_EQ(system.output.substr(from, system.output.find_first_of(" \r\n", from) - from), PROJECT_VERSION_TEXT)
            << system.output;
    }
}

}  // namespace
