// How a run of a program ends, as the machine reports it to its front end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorne {

struct RunResult {
    enum class End {
        Exited,      // the program ended through DOS (or a divide error with no handler)
        InputEnded,  // it waited for a key that batch input can no longer give
        HostKey,     // the user pressed the host key, or broke twice in vain
        Halted,      // HLT with nothing that could ever wake the processor
        TimeLimit,   // the run's time limit ran out
        OutputError, // what the program wrote could not be written out
    } end = End::Exited;
    // Exited: the program's return code (kBreakStatus when DOS ended it for
    // a break); InputEnded and HostKey: 0; Halted: 1; TimeLimit and
    // OutputError: the statuses below.
    int status = 0;
    std::string message;  // for abnormal ends, a one-line explanation
};

// The exit statuses of runs that vorne ends itself: the one `timeout` gives
// when its limit runs out, and the system's input/output error (also the
// status of a run that would have ended with 0 but whose printer failed).
inline constexpr int kTimeLimitStatus = 124;
inline constexpr int kOutputErrorStatus = 74;
// The exit status of a program that DOS ended for a break (the default
// handler of INT 23h), as a shell reports a command stopped by Control+C.
inline constexpr int kBreakStatus = 130;

// Thrown by a service when the program has ended (DOS exit, a divide error
// with no handler, DOS's INT 23h); the machine's dispatcher catches it and
// stops the processor. Services stay free of run-loop plumbing this way.
struct RunStop {
    RunResult result;
};

// Thrown by a service that cannot go on now: it is undone (the registers as
// the call found them) and runs again from its start once the processor has
// taken an interrupt first. A break ends a key wait this way, so that the
// program meets the break between instructions and a DOS call is never
// left half done; DOS calls INT 23h this way when it finds a break.
struct ServiceRestart {
    // Entered at once, before the service runs again; without one the
    // interrupts are enabled, so that a pending break is taken.
    std::optional<uint8_t> vector;
};

}  // namespace vorne
