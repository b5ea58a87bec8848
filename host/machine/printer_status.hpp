// A run's result with its printer's fate: a printer failure (a write
// refused, a command that exited early, one that had to be left running)
// is added to the message, and a run that would have ended with 0 ends with
// the output error status, since not everything was printed.
#pragma once

#include <string>

#include "pc/run_result.hpp"

namespace vorne {

inline void add_printer_failure(RunResult& result, const std::string& printer_error) {
    if (printer_error.empty()) return;
    result.message += (result.message.empty() ? "" : "; ") + printer_error;
    if (result.status == 0) result.status = kOutputErrorStatus;
}

}  // namespace vorne
