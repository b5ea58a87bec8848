// vorne at a terminal: started on a pseudo-terminal of 80 by 25 with the
// terminal type given, its keys written as a terminal sends them, and all
// it draws (and writes to standard error, the same terminal) kept.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vorne::test {

class TerminalRun {
public:
    // `term` empty: TERM is taken out of vorne's environment.
    TerminalRun(const std::vector<std::string>& argv, const std::string& term);
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool started() const { return pid_ > 0; }

    // Reads what vorne draws until it has been quiet for a while: the key
    // before has then been taken and its work done. The first answer may
    // be slow in coming (a sanitizer build); a key that changes nothing on
    // the screen has none.
    void settle();

    // One key at a time, each its own burst, as a hand types them.
    void press(const std::string& bytes);
    void type(const std::string& text);

    // The exit status once vorne has ended by itself; -1 when it has not
    // within 20 seconds.
    int wait();

    // Everything read from the terminal so far.
    const std::string& drawn() const { return drawn_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string drawn_;
};

}  // namespace vorne::test
