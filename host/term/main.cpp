// vorne: the PC that runs Vorne. Starts program.bin (or the program given
// with --image) on the terminal, or in batch mode when its input is not a
// terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "machine/machine.hpp"
#include "term/batch_frontend.hpp"
#include "term/command_line.hpp"
#include "term/screen_text.hpp"
#include "term/terminal_frontend.hpp"
#include "term/terminal_keys.hpp"

namespace fs = std::filesystem;

namespace vorne {
namespace {

constexpr int kUsageStatus = 2;

int complain(const std::string& message, int status) {
    std::cerr << "vorne: " << message << '\n';
    return status;
}

// program.bin beside the executable (a build), else where installing puts it.
std::optional<fs::path> find_system_image(std::string& looked_at) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside = self.parent_path() / "program.bin";
        looked_at = beside.string();
        if (fs::is_regular_file(beside, error)) return beside;
    }
    const fs::path installed = VORNE_INSTALLED_IMAGE;
    looked_at += (looked_at.empty() ? "" : " or ") + installed.string();
    if (fs::is_regular_file(installed, error)) return installed;
    return std::nullopt;
}

// The screen as --screen prints it, and with --cursor the cursor's place.
std::string final_screen_text(const Machine& machine, bool with_cursor) {
    const ScreenView view = machine.screen();
    std::string text = screen_text(view.memory);
    if (with_cursor)
        text += "cursor " + std::to_string(view.cursor_row) + " " + std::to_string(view.cursor_col) + "\n";
    return text;
}

int run(const CommandLine& line, bool standard_output_open) {
    std::error_code error;
    if (!fs::is_directory(line.root, error))
        return complain(line.root.string() + ": no such folder (--root)", kUsageStatus);

    fs::path image;
    if (line.image) {
        image = *line.image;
    } else {
        std::string looked_at;
        const std::optional<fs::path> found = find_system_image(looked_at);
        if (!found) return complain("program.bin not found (looked at " + looked_at + "); name a program with --image",
                                    kUsageStatus);
        image = *found;
    }
    if (fs::is_directory(image, error)) return complain(image.string() + ": is a folder, not a program", kUsageStatus);

    const bool batch_mode = line.batch || !::isatty(STDIN_FILENO);
    if (!standard_output_open && (batch_mode || line.screen))
        return complain("standard output is closed: the screen's text has nowhere to go", kOutputErrorStatus);

    MachineOptions options{line.root, line.printer, line.drive_megabytes << 20};
    options.plain = line.plain;
    if (line.time_limit) {
        options.time_limit = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(*line.time_limit));
    }
    // The machine is built, and its program loaded, before the terminal is
    // taken over, so that a bad program is reported on a terminal in its
    // normal state.
    Machine machine(options);
    try {
        machine.load(image);
        machine.start_printer();
    } catch (const LoadError& e) {
        return complain(e.what(), kUsageStatus);
    } catch (const PrinterError& e) {
        return complain(e.what(), kUsageStatus);
    }

    RunResult result;
    std::string final_screen;
    if (batch_mode) {
        BreakSignal break_signal;
        BatchFrontend batch(STDIN_FILENO, STDOUT_FILENO, std::cerr, &break_signal);
        result = machine.run(batch);
        batch.flush(true);
        // The text ends with a line end, whatever the program's last
        // character was, so that a shell's prompt, or the final screen,
        // starts on a line of its own.
        if (!batch.at_line_start()) batch.write_text("\n");
        if (line.screen) batch.write_text(final_screen_text(machine, line.cursor));
        if (!batch.output_error().empty() && result.end != RunResult::End::OutputError)
            result = RunResult{RunResult::End::OutputError, kOutputErrorStatus, batch.output_error()};
    } else {
        std::optional<TerminalFrontend> terminal;
        try {
            terminal.emplace();
        } catch (const std::runtime_error& e) {
            return complain(e.what(), kUsageStatus);
        }
        result = machine.run(*terminal);
        if (line.screen) final_screen = final_screen_text(machine, line.cursor);
        terminal.reset();
        // The terminal is itself again: what follows goes to the shell.
    }
    errno = 0;
    std::cout << final_screen << std::flush;
    if (!std::cout && result.end != RunResult::End::OutputError) {
        result = RunResult{RunResult::End::OutputError, kOutputErrorStatus,
                           std::string("standard output: ") + (errno != 0 ? std::strerror(errno) : "write error")};
    }
    // Leaving at the host key, or at a second break the program did not
    // answer, ends the program where it stands.
    if (result.end == RunResult::End::HostKey) {
        const std::string how = result.message.empty() ? std::string("left at ") + kHostKeyName : result.message;
        result.message = how + ": what the program had not written (changed blocks in their buffers) is lost";
    }
    if (!result.message.empty()) complain(result.message, result.status);
    return result.status;
}

// A standard descriptor that is closed would be taken by the next file vorne
// opens (a DOS file, the printer's), which would then receive the output or
// be read as keys. Each closed one is held open on /dev/null instead;
// whether standard output was open is returned.
bool hold_standard_descriptors() {
    bool output_open = true;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) output_open = false;
        int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
    return output_open;
}

}  // namespace
}  // namespace vorne

int main(int argc, char* argv[]) {
    using namespace vorne;
    const bool standard_output_open = hold_standard_descriptors();
    try {
        const CommandLine line = parse_command_line(argc, argv);
        if (line.help) {
            std::cout << help_text();
            return 0;
        }
        if (line.version) {
            std::cout << "vorne " << VORNE_VERSION << '\n';
            return 0;
        }
        return run(line, standard_output_open);
    } catch (const CommandLineError& e) {
        return complain(e.what(), kUsageStatus);
    } catch (const std::exception& e) {
        return complain(e.what(), 1);
    }
}
