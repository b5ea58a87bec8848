// What a session's run must print, and how the printed text is held against
// it: the start-up up to "hi" (unless the session asks for it), then for each
// typed line a new line, its echo, the blank that answers Enter and its
// output.
#pragma once

#include <optional>
#include <string>

#include "session_file.hpp"

namespace vorne::sessions {

// The keys that type every line of the session, in order.
std::string session_keys(const Session& session);

// Empty when the output is what the session expects; otherwise a report of
// the first place that differs, with both texts shown.
std::optional<std::string> compare_transcript(const Session& session, const std::string& output);

}  // namespace vorne::sessions
