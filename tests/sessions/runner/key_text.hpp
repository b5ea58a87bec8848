// The escapes of session files (<BS>, <F1>, <xHH>, ...) and what they stand
// for: bytes for vorne's batch input on the typed side, and the PC
// characters the system writes on the output side, turned into the text that
// vorne's batch mode prints for them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vorne::sessions {

class EscapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A typed line as the bytes vorne reads: plain text stays UTF-8, a named key
// becomes its byte (an extended key the byte 0 and its scan code), <xHH>
// the byte HH. <noenter> is no key; the caller takes it off first.
std::string typed_bytes(std::string_view line);

// The PC character codes a piece of session text stands for: a plain
// character its code page 437 code, a named key the code that KEY returns
// for it (an extended key 128 plus its scan code), <xHH> the code HH.
std::string pc_codes(std::string_view text);

// The text vorne's batch mode prints for these codes, in order.
std::string console_text(std::string_view codes);

// Makes a piece of text readable in a report: controls and line ends as
// C-style escapes, the whole in quotes.
std::string shown(std::string_view text);

}  // namespace vorne::sessions
