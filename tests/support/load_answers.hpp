// Documents loaded one after another in one run of the system: each
// "WPLOAD NAME" line is followed by a probe line whose answer shows that
// the system is back at the keyboard, in order.
#pragma once

#include <string>

namespace vorne::test {

inline const std::string load_probe = "7 7 * .";
inline const std::string load_probe_answer = "\n7 7 * . 49 ok";

// The keys that load NAME and then type the probe.
inline std::string load_keys(const std::string& name) { return "WPLOAD " + name + "\n" + load_probe + "\n"; }

// What the system answered to "WPLOAD NAME", up to the probe's answer, from
// the transcript of a run that typed several such loads.
inline std::string load_answer(const std::string& transcript, const std::string& name) {
    const std::string start = "WPLOAD " + name + " ";
    const std::size_t from = transcript.find(start);
    if (from == std::string::npos) return "(no answer to WPLOAD " + name + ")";
    const std::size_t to = transcript.find(load_probe_answer, from);
    if (to == std::string::npos) return "(no answer to the probe after " + name + ")";
    return transcript.substr(from + start.size(), to - from - start.size());
}

}  // namespace vorne::test
