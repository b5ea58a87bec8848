// The PC in a web page: program.bin on drive C:, which is the page's own
// file system (kept in the browser's storage by the page), shown and
// typed at through the page.
#include <emscripten.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "machine/machine.hpp"
#include "web/browser_keys.hpp"
#include "web/web_frontend.hpp"

namespace fs = std::filesystem;

namespace {

// Where the page's file package puts the system and the workspace's
// files, and where it keeps drive C:.
const fs::path kImage = "/image/program.bin";
const fs::path kWorkspace = "/workspace";
const fs::path kDrive = "/c";

// The workspace's files that drive C: has not got yet: all of them on the
// first visit, later only one the build has added. A file already there
// is the user's and stays as it is.
void lay_missing_files(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
        const fs::path target = to / entry.path().filename();
        if (entry.is_regular_file() && !fs::exists(target, error)) fs::copy_file(entry.path(), target, error);
    }
}

}  // namespace

// The page's key events, one at a time: the BIOS's code for the key,
// -1 for none, -2 for the break.
extern "C" EMSCRIPTEN_KEEPALIVE int vorne_key_action(const char* key, const char* code, int shift, int control,
                                                     int alt) {
    return vorne::page_code(vorne::key_action({key, code, shift != 0, control != 0, alt != 0}));
}

int main() {
    using namespace vorne;
    lay_missing_files(kWorkspace, kDrive);
    MachineOptions options;
    options.root = kDrive;  // the printer: PRINTER.OUT there, which the page hands out
    Machine machine(options);
    WebFrontend frontend([&machine] { return machine.cpu().instructions(); });
    RunResult result;
    try {
        machine.load(kImage);
        result = machine.run(frontend);
    } catch (const std::exception& e) {
        result = RunResult{RunResult::End::Halted, 1, e.what()};
    }
    frontend.ended(result);
    return result.status;
}
