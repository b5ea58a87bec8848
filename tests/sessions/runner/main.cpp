// vorne-session: runs one session file through vorne in batch mode and says
// whether the system answered as the session expects.
//
//   vorne-session --vorne PATH --image PATH --scratch DIR [--plain] FILE.session
//
// With --plain, vorne runs its processor on the plain path only.
//
// Exit status 0 when it did, 1 when it did not (with a report of the first
// difference), 2 when the session could not be run.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "key_text.hpp"
#include "run_vorne.hpp"
#include "scratch.hpp"
#include "screen_check.hpp"
#include "session_file.hpp"
#include "transcript.hpp"

namespace vorne::sessions {
namespace {

struct Options {
    std::filesystem::path vorne, image, scratch, session;
    bool plain = false;
};

Options parse_options(int argc, char* argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::filesystem::path& into) {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            into = argv[++i];
        };
        if (arg == "--vorne") value(options.vorne);
        else if (arg == "--image") value(options.image);
        else if (arg == "--scratch") value(options.scratch);
        else if (arg == "--plain") options.plain = true;
        else if (!arg.empty() && arg[0] != '-' && options.session.empty()) options.session = arg;
        else throw std::runtime_error("unknown argument " + arg);
    }
    if (options.vorne.empty() || options.image.empty() || options.scratch.empty() || options.session.empty()) {
        throw std::runtime_error("usage: vorne-session --vorne PATH --image PATH --scratch DIR FILE.session");
    }
    return options;
}

int run(const Options& options) {
    const Session session = read_session(options.session);
    prepare_scratch(options.scratch, session.setup);
    test::VorneCommand command{options.vorne, options.image, options.scratch};
    if (session.screen) command.options = {"--screen", "--cursor"};
    if (session.drive_megabytes) {
        command.options.push_back("--drive-size");
        command.options.push_back(std::to_string(*session.drive_megabytes));
    }
    if (options.plain) command.options.push_back("--plain");
    const test::VorneRun result = test::run_vorne(command, session_keys(session));

    bool passed = true;
    auto fail = [&](const std::string& report) {
        std::cerr << options.session.string() << ": " << report << '\n';
        passed = false;
    };
    if (!result.finished) fail("vorne did not finish and was stopped");
    // A session that expects a screen compares that instead of the text.
    if (session.screen) {
        if (auto difference = compare_screen(*session.screen, result.output)) fail(*difference);
    } else if (auto difference = compare_transcript(session, result.output)) {
        fail(*difference);
    }
    if (result.status != session.status) {
        fail("vorne ended with status " + std::to_string(result.status) + ", not " + std::to_string(session.status));
    }
    for (const std::string& failure : check_scratch(options.scratch, session.checks)) fail(failure);
    if (!passed && !result.errors.empty()) std::cerr << "vorne said: " << result.errors;
    return passed ? 0 : 1;
}

}  // namespace
}  // namespace vorne::sessions

int main(int argc, char* argv[]) {
    try {
        return vorne::sessions::run(vorne::sessions::parse_options(argc, argv));
    } catch (const std::exception& error) {
        std::cerr << "vorne-session: " << error.what() << '\n';
        return 2;
    }
}
