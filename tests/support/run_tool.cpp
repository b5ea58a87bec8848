#include "run_tool.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

#include "files.hpp"

extern char** environ;

namespace vorne::test {
namespace {

// The test's environment with the tool's changes made.
std::vector<std::string> environment_for(const std::vector<std::string>& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        variables[text.substr(0, text.find('='))] = text;
    }
    for (const std::string& change : changes) {
        const auto equals = change.find('=');
        if (equals == std::string::npos) variables.erase(change);
        else variables[change.substr(0, equals)] = change;
    }
    std::vector<std::string> result;
    for (const auto& [name, text] : variables) result.push_back(text);
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> result;
    for (std::string& word : words) result.push_back(word.data());
    result.push_back(nullptr);
    return result;
}

pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t& actions,
            const std::vector<std::string>& environment) {
    if (argv.empty()) throw std::runtime_error("run_tool: no program named");
    std::vector<std::string> words = argv;
    std::vector<std::string> variables = environment_for(environment);
    std::vector<char*> word_pointers = pointers(words);
    std::vector<char*> variable_pointers = pointers(variables);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, word_pointers.data(), variable_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error(argv[0] + ": cannot be started: " + std::strerror(spawned));
    return pid;
}

int exit_status(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// Waits for the child, stopping it once the limit has passed.
int wait_for(pid_t child, int limit_seconds, bool& finished) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    int status = 0;
    for (auto pause = std::chrono::microseconds(100);; pause = std::min(pause * 2, std::chrono::microseconds(5000))) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
        if (std::chrono::steady_clock::now() > deadline) {
            finished = false;
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(pause);
    }
    return exit_status(status);
}

}  // namespace

ToolRun run_tool(const std::vector<std::string>& argv, const ToolOptions& options) {
    const ScratchFolder folder;
    if (folder.path().empty()) throw std::runtime_error("run_tool: no scratch folder could be made");
    const auto input = folder.path() / "in";
    const auto out = folder.path() / "out";
    const auto err = folder.path() / "err";
    write_file(input, options.input);

    const Plumbing& plumbing = options.plumbing;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (plumbing.input_fd >= 0) posix_spawn_file_actions_adddup2(&actions, plumbing.input_fd, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    if (plumbing.output_closed) posix_spawn_file_actions_addclose(&actions, 1);
    else if (plumbing.output_fd >= 0) posix_spawn_file_actions_adddup2(&actions, plumbing.output_fd, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t child = spawn(argv, actions, options.environment);
    if (plumbing.while_running) plumbing.while_running(child);

    ToolRun run;
    run.status = wait_for(child, options.limit_seconds, run.finished);
    run.output = read_file(out);
    run.errors = read_file(err);
    return run;
}

bool tool_installed(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    const std::string folders = path;
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate =
            std::filesystem::path(end == start ? "." : folders.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string describe(const ToolRun& run) {
    std::string text = "status " + std::to_string(run.status) + (run.finished ? "" : " (stopped at its limit)");
    if (!run.errors.empty()) text += "; standard error:\n" + run.errors;
    return text;
}

RunningTool::RunningTool(const std::vector<std::string>& argv) {
    if (folder_.path().empty()) throw std::runtime_error("RunningTool: no scratch folder could be made");
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const auto out = folder_.path() / "out";
    const auto err = folder_.path() / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    try {
        pid_ = spawn(argv, actions, {});
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[0]);
    writer_ = fds[1];
}

RunningTool::~RunningTool() {
    close_input();
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        finish();
    }
}

void RunningTool::type(const std::string& text) {
    if (::write(writer_, text.data(), text.size()) != ssize_t(text.size()))
        throw std::runtime_error("RunningTool: the input could not be written");
}

void RunningTool::close_input() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
}

void RunningTool::signal(int number) {
    if (pid_ > 0 && ::kill(pid_, number) != 0) throw std::runtime_error("RunningTool: the signal was not sent");
}

bool RunningTool::await_output(const std::string& text) {
    for (int i = 0; i < 6000; ++i) {
        if (out().find(text) != std::string::npos) return true;
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = exit_status(status);
            return out().find(text) != std::string::npos;
        }
        if (pid_ <= 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int RunningTool::finish() {
    if (pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        status_ = exit_status(status);
    }
    return status_;
}

std::string RunningTool::out() const { return read_file(folder_.path() / "out"); }
std::string RunningTool::err() const { return read_file(folder_.path() / "err"); }

}  // namespace vorne::test
