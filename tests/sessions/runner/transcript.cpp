#include "transcript.hpp"

#include <vector>

#include "key_text.hpp"

namespace vorne::sessions {
namespace {

constexpr std::string_view kHi = "\nhi";

// The lines of a case or the banner as one piece of console text.
std::string lines_text(const std::vector<std::string>& lines) {
    std::string codes;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) codes += "\r\n";
        codes += pc_codes(lines[i]);
    }
    return console_text(codes);
}

// The echo of the typed line and the blank that answers its Enter, or
// exactly what the session says the echo is.
std::string echo_text(const TypedCase& c) {
    if (c.echo) return console_text(pc_codes(*c.echo));
    return console_text(pc_codes(c.typed)) + (c.enter ? " " : "");
}

// Where a case begins: the prompt's new line and the echo.
std::string case_start(const TypedCase& c) {
    std::string text(1, '\n');
    text += echo_text(c);
    return text;
}

// The whole of one case: its start, then its output.
std::string case_text(const TypedCase& c) { return case_start(c) + lines_text(c.output); }

std::string case_report(const TypedCase& c, const std::string& expected, const std::string& actual) {
    return "case at line " + std::to_string(c.line) + " (typed " + shown(c.typed) + ") differs:\n  expected " +
           shown(expected) + "\n  actual   " + shown(actual);
}

}  // namespace

std::string session_keys(const Session& session) {
    std::string keys;
    for (const TypedCase& c : session.cases) keys += typed_bytes(c.typed) + (c.enter ? "\n" : "");
    return keys;
}

std::optional<std::string> compare_transcript(const Session& session, const std::string& output) {
    std::string body;
    if (session.banner) {
        const std::string banner = lines_text(*session.banner);
        if (output.compare(0, banner.size(), banner) != 0) {
            const size_t hi = output.find(kHi);
            const std::string actual = output.substr(0, hi == std::string::npos ? 400 : hi + kHi.size());
            return "the start-up differs:\n  expected " + shown(banner) + "\n  actual   " + shown(actual);
        }
        body = output.substr(banner.size());
    } else {
        const size_t hi = output.find(kHi);
        if (hi == std::string::npos) return "no \"hi\" at start-up; the output was " + shown(output.substr(0, 400));
        body = output.substr(hi + kHi.size());
    }

    std::vector<std::string> expected;
    for (const TypedCase& c : session.cases) expected.push_back(case_text(c));

    size_t at = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (body.compare(at, expected[i].size(), expected[i]) == 0) {
            at += expected[i].size();
            continue;
        }
        // The actual output of this case runs to where the next one starts.
        size_t end = std::string::npos;
        if (i + 1 < expected.size()) end = body.find(case_start(session.cases[i + 1]), at + 1);
        const std::string actual = body.substr(at, end == std::string::npos ? std::string::npos : end - at);
        return case_report(session.cases[i], expected[i], actual);
    }
    // What follows the last case is at most the new line of the next prompt.
    const std::string rest = body.substr(at);
    if (!rest.empty() && rest != "\n") return "output after the last case: " + shown(rest);
    return std::nullopt;
}

}  // namespace vorne::sessions
