#include "run_vorne.hpp"

namespace vorne::test {

VorneRun run_vorne(const VorneCommand& command, const std::string& keys) {
    std::vector<std::string> argv = {command.vorne.string(), "--batch",         "--root", command.root.string(),
                                     "--image",              command.image.string()};
    argv.insert(argv.end(), command.options.begin(), command.options.end());
    return run_tool(argv, ToolOptions{.input = keys, .limit_seconds = command.limit_seconds});
}

}  // namespace vorne::test
