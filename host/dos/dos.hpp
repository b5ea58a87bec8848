// DOS: the INT 21h services (console, files on drive C:, memory, vectors,
// date and time, process end), INT 20h, and the divide error handler that
// DOS installs for a program that has none of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cpu/cpu.hpp"
#include "dos/arena.hpp"
#include "dos/drive.hpp"
#include "dos/file_table.hpp"
#include "pc/keyboard.hpp"
#include "pc/printer.hpp"
#include "pc/video.hpp"

namespace vorne {

class Dos {
public:
    // The return code of a program ended by a divide error it did not handle.
    static constexpr uint8_t kDivideOverflowStatus = 0xFF;
    // Files on drive C: grow no larger than this, nor beyond the drive's
    // free space; a write beyond finds the disk full (fewer bytes written,
    // no error), as on a DOS disk.
    static constexpr uint32_t kMaxFileSize = 0x7FFFFFFF;
    // The longest name a program may pass, its terminating zero included.
    static constexpr uint16_t kMaxPathBytes = 128;
    // A line read from the console through a handle: 126 characters, CR, LF.
    static constexpr size_t kConsoleLineCapacity = 127;

    Dos(Memory& memory, Video& video, Keyboard& keyboard, Printer& printer, Drive& drive);

    // A fresh DOS for the program whose prefix is at `psp`: standard handles
    // only, the transfer area at PSP:0080, the root as current directory.
    // The arena is the loader's; the program's block is already in it.
    void start(uint16_t psp);

    void int20(Registers& regs);
    void int21(Registers& regs);
    void divide_error(Registers& regs);

    // A break: DOS's handler of INT 1Bh notes it, and the next console
    // function that checks (01h 02h 08h 09h 0Ah 0Bh 0Ch, CON through a
    // handle) echoes ^C and calls INT 23h, then runs again.
    void note_break() { break_pending_ = true; }
    // DOS's own INT 23h: the program ends (kBreakStatus).
    [[noreturn]] void break_exit();
    // Called as INT 21h begins. A program's INT 23h handler that returned
    // with RETF left the FLAGS of the INT on the stack: DOS takes them off,
    // and ends the program when the handler returned with the carry set.
    void resume_after_break(Registers& regs);

    // Closes every file the program left open (the end of a run).
    void close_all();

    // Bytes the program has sent to the printer, so that the machine can
    // tell a program that still prints from one that only waits.
    uint64_t printed() const { return printed_; }

    Arena& arena() { return arena_; }
    FileTable& files() { return files_; }
    uint16_t psp() const { return psp_; }

private:
    // An INT 21h function, by AH; the table of them is in dos.cpp.
    using Service = void (Dos::*)(Registers& regs);
    static const std::array<Service, 256> kServices;

    // The functions that are small enough to stand alone.
    void invalid_function(Registers& regs);
    void end_program(Registers& regs);
    void exit_program(Registers& regs);
    void read_echoed(Registers& regs);
    void read_unechoed(Registers& regs);
    void write_character(Registers& regs);
    void print_character(Registers& regs);
    void direct_console(Registers& regs);
    void write_string(Registers& regs);
    void input_status(Registers& regs);
    void reset_disk(Registers& regs);
    void select_disk(Registers& regs);
    void current_disk(Registers& regs);
    void set_transfer_area(Registers& regs);
    void get_transfer_area(Registers& regs);
    void set_vector(Registers& regs);
    void get_vector(Registers& regs);
    void get_date(Registers& regs);
    void get_time(Registers& regs);
    void get_version(Registers& regs);
    void get_psp(Registers& regs);

    // Console.
    void console_write(uint8_t ch);
    uint8_t console_read();
    std::optional<uint8_t> console_poll();
    bool console_ready();
    std::string edit_line(size_t capacity);
    void buffered_input(Registers& regs);
    uint16_t read_console(uint16_t segment, uint16_t offset, uint16_t count);
    void flush_then(Registers& regs);
    void check_break(const Registers& regs);

    // Files.
    void create_file(Registers& regs);
    void open_file(Registers& regs);
    void close_file(Registers& regs);
    void read_file(Registers& regs);
    void write_file(Registers& regs);
    void seek_file(Registers& regs);
    void delete_file(Registers& regs);
    void disk_space(Registers& regs);
    void file_attributes(Registers& regs);
    void device_control(Registers& regs);
    void rename_file(Registers& regs);
    void find_first(Registers& regs);
    void find_next(Registers& regs);
    void change_directory(Registers& regs);
    void current_directory(Registers& regs);
    void bind_host(Registers& regs, int fd, FileAccess access);
    void open_device(Registers& regs, Device device);
    void bind_handle(Registers& regs, OpenFile file);
    uint16_t write_device(Device device, uint16_t segment, uint16_t offset, uint16_t count);
    bool search(uint16_t dta_segment, uint16_t dta_offset);

    // Memory.
    void allocate(Registers& regs);
    void release(Registers& regs);
    void resize(Registers& regs);

    [[noreturn]] void terminate(uint8_t status);
    std::optional<std::string> read_name(uint16_t segment, uint16_t offset) const;
    void write_guest(uint16_t segment, uint16_t offset, const uint8_t* bytes, size_t count);
    void read_guest(uint16_t segment, uint16_t offset, uint8_t* bytes, size_t count) const;
    static void fail(Registers& regs, DosError error);
    static void succeed(Registers& regs);

    Memory& memory_;
    Video& video_;
    Keyboard& keyboard_;
    Printer& printer_;
    Drive& drive_;
    uint64_t printed_ = 0;
    Arena arena_;
    FileTable files_;
    // Writes, truncations and opens of files so far: each makes what any
    // handle has read ahead stale.
    uint64_t file_changes_ = 0;
    uint16_t psp_ = 0;
    uint16_t dta_segment_ = 0;
    uint16_t dta_offset_ = 0;
    std::optional<uint8_t> pending_scan_;  // the second byte of an extended key
    bool break_pending_ = false;           // noted by INT 1Bh, not yet checked
    // SS and SP of the call that a program's INT 23h handler interrupted.
    std::optional<std::pair<uint16_t, uint16_t>> break_call_stack_;
    std::string console_line_;             // the rest of a line read from CON by handle
    std::vector<std::vector<std::string>> search_folders_;  // the folders searches run in
    size_t next_search_slot_ = 0;  // the slot a new folder takes once all are used
};

}  // namespace vorne
