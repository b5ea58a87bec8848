// Running a host program from a test: a tool (nasm, ndisasm, wpd2text, one
// of ours) or vorne itself. No shell comes between, so no argument needs
// quoting. Standard output and standard error are caught whole.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scratch_folder.hpp"

namespace vorne::test {

struct ToolRun {
    int status = -1;        // the exit status, or 128 + the signal that ended it
    std::string output;     // standard output
    std::string errors;     // standard error
    bool finished = true;   // false when it ran past its limit and was stopped
};

// Where a run's standard input comes from and its output goes when not
// from and to the test's own text: descriptors of the test's (a pipe's
// ends, say), or standard output closed.
struct Plumbing {
    int input_fd = -1;
    int output_fd = -1;
    bool output_closed = false;
    std::function<void(pid_t)> while_running = nullptr;  // called once the program has started
};

struct ToolOptions {
    std::string input;  // standard input, unless plumbing gives one
    Plumbing plumbing = {};
    // NAME=VALUE sets a variable of the environment the tool gets, NAME
    // alone takes it away; the rest is the test's own.
    std::vector<std::string> environment = {};
    // A run that takes longer is stopped: a hang guard, never a measure.
    int limit_seconds = 120;
};

// argv[0] is the program: a path, or a name looked up on PATH. Throws
// std::runtime_error when it cannot be started at all.
ToolRun run_tool(const std::vector<std::string>& argv, const ToolOptions& options = {});

// Whether a program of that name is on PATH (an oracle's test skips, or
// under CI fails, without it).
bool tool_installed(const std::string& name);

// The tool's text, or the reason it is missing, for a test's message.
std::string describe(const ToolRun& run);

// A program left running while the test writes its standard input through
// a pipe and watches what it writes to its files.
class RunningTool {
public:
    explicit RunningTool(const std::vector<std::string>& argv);
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    void type(const std::string& text);
    void close_input();
    void signal(int number);

    // Waits until standard output holds `text`; false when the program
    // ended first or a minute went by (a hang guard).
    bool await_output(const std::string& text);

    // The exit status once the program has ended (128 + the signal).
    int finish();

    std::string out() const;
    std::string err() const;

private:
    ScratchFolder folder_;  // the output files, out of the program's reach
    pid_t pid_ = -1;
    int writer_ = -1;
    int status_ = -1;
};

}  // namespace vorne::test
