// The PC that runs a program: the processor, memory, the BIOS, DOS with drive
// C: on a host folder, the interval timer and the printer, joined here above
// the devices (host/pc) and DOS (host/dos). A run is shown on, and takes its
// keys from, the front end it is given (the terminal or the batch front end).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cpu/cpu.hpp"
#include "pc/frontend.hpp"
#include "pc/load_error.hpp"
#include "pc/printer.hpp"
#include "pc/run_result.hpp"
#include "pc/timer.hpp"

namespace vorne {

struct MachineOptions {
    std::filesystem::path root = ".";  // drive C:
    // "" = PRINTER.OUT in the root; "|command" = a shell command that gets
    // the bytes on its input; NAME.pdf = pages in a PDF file; anything
    // else = a file, appended to.
    std::string printer;
    uint64_t drive_size = uint64_t(1) << 30;  // bytes that drive C: holds
    // A run that lasts longer (host time) ends with End::TimeLimit.
    std::optional<std::chrono::nanoseconds> time_limit{};
    // The processor runs its plain path only (Cpu::set_plain).
    bool plain = false;
    // The PC's time, for the timer and the time of day; empty: the host's
    // monotonic clock. A clock that follows the instructions run makes a
    // run repeat exactly, as tests that compare two runs need.
    MonotonicClock clock{};
};

class Machine {
public:
    // Throws std::runtime_error when the root is no folder.
    explicit Machine(MachineOptions options);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Loads an MZ executable (told by its "MZ" signature) or a .COM program
    // into a freshly started PC. Throws LoadError("FILE: reason").
    void load(const std::filesystem::path& program);

    // Opens the printer file (or PDF) that the options name, and makes sure
    // that a printer command can be started. Throws PrinterError (with
    // "printer file NAME: reason") when not; without this call the printer
    // opens when the first byte comes, and a failure is a run's message.
    void start_printer();

    // Runs on `frontend` until the program ends, input ends, the host key is
    // pressed, the time limit runs out, or the processor halts for good.
    // Open files are closed and the printer finished at the end; a printer
    // failure is added to the message. The machine keeps no hold on the
    // front end afterwards.
    RunResult run(Frontend& frontend);

    ScreenView screen() const;  // page 0 and its cursor
    Cpu& cpu();
    Memory& memory();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vorne
