// Where the bytes sent to the printer go: a file, opened for appending; a
// PDF file (a name ending in ".pdf"), where the page printer lays them out
// as pages; or a shell command that receives them on its standard input
// and is closed at the end. A file or PDF named by the user is opened when
// the printer is started, before the program runs; the default file and a
// command are opened when the first byte arrives.
//
// The printer never blocks: a FIFO is opened and written without waiting,
// and a sink that is not ready (a FIFO with no reader yet, a command that
// does not read) is waited for only until the owner's `give_up` says so. A
// command whose input has been closed gets kCommandGrace to end; one that
// does not is left running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace vorne {

class PagePrinter;
class PdfPages;

// The default printer file lies on drive C:, so the drive opens it (with
// the checks that every name of the drive gets) and grants it room.
struct PrinterFile {
    // A descriptor open for appending, or -1 with the reason in `why`.
    std::function<int(std::string& why)> open;
    // Whether `bytes` more fit on the drive; they are counted as taken.
    std::function<bool(int fd, size_t bytes)> make_room;
    // The descriptor is about to be closed.
    std::function<void()> closed;
};

// A printer that cannot be set up at the start: "printer file NAME: reason".
class PrinterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Printer {
public:
    static constexpr const char* kDefaultFileName = "PRINTER.OUT";
    static constexpr std::chrono::milliseconds kCommandGrace{1000};

    // `target`: "" for kDefaultFileName on drive C:, through `drive_file`;
    // "|command" for a command; a name ending in ".pdf" (in any case) for a
    // PDF; anything else a host file the user named, opened as it is.
    Printer(const std::string& target, PrinterFile drive_file);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Before the program runs: opens the file or PDF the user named, and
    // makes sure that a command's program is there to be started. Throws
    // PrinterError when not.
    void start();

    // While the printer waits for its sink, it asks this now and then; true
    // ends the wait, and the bytes are lost (the first such loss is the
    // printer's error). Without it, waits last as long as they take.
    void limit_waits(std::function<bool()> give_up) { give_up_ = std::move(give_up); }

    void put(uint8_t byte);
    void flush();  // hands buffered bytes on
    void close();  // flushes and ends the command or the PDF; a later byte starts afresh

    // The first failure to open or write the sink, with its name; empty when
    // all went well. Printer faults never stop the program.
    const std::string& error() const { return error_; }

private:
    enum class Kind { DriveFile, File, Pdf, Command };

    void open();
    void open_file(bool wait);
    void open_pdf();
    void start_command();
    void end_command();
    bool wait_for(int events);
    void write_out(const char* bytes, size_t count);
    void fail(const std::string& what);
    std::string name() const;

    Kind kind_ = Kind::File;
    PrinterFile drive_file_;
    std::function<bool()> give_up_;
    std::string command_;
    std::filesystem::path file_;
    int sink_ = -1;       // the descriptor bytes are written to
    pid_t command_pid_ = -1;
    std::unique_ptr<PdfPages> pdf_;
    std::unique_ptr<PagePrinter> pages_;
    bool failed_ = false;
    std::string buffer_;
    std::string error_;
};

// The program a printer command starts, when the command begins with a
// plain word: the shell looks it up as it would run it (a builtin, or a
// program on PATH). True when it is found, or when the command begins in
// a way only the shell can judge (quotes, variables, redirections).
bool printer_command_found(const std::string& command, std::string& program);

}  // namespace vorne
