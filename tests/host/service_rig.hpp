// The PC's services without a processor: memory, screen, keyboard, DOS and a
// scratch drive C:, called with registers as a program would call them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "dos/dos.hpp"
#include "dos/loader.hpp"
#include "fake_frontend.hpp"
#include "pc/bios.hpp"
#include "pc/keyboard.hpp"
#include "pc/printer.hpp"
#include "pc/registers.hpp"
#include "pc/run_result.hpp"
#include "pc/video.hpp"
#include "scratch_folder.hpp"

namespace vorne::test {

// Where tests put the names and buffers they pass.
inline constexpr uint16_t kDataSegment = 0x3000;

inline std::filesystem::path make_folder(const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    return path;
}

// How a rig's PC is set up: by default the printer writes to "printed.out"
// beside drive C:, which has the usual size.
struct RigOptions {
    bool default_printer = false;  // PRINTER.OUT on drive C:, as vorne prints by default
    uint64_t drive_size = Drive::kDefaultSize;
};

// Drive C: is the folder "C" inside the scratch folder, so that a name which
// escaped it would find the files put beside it.
struct ServiceRig {
    ScratchFolder folder;
    std::filesystem::path root = make_folder(folder.path() / "C");
    FakeFrontend frontend;
    Memory memory;
    Video video{memory};
    Keyboard keyboard{memory, [this] { ++waits_announced; }};
    Drive drive;
    Printer printer;  // after the drive, whose file it lets go as it closes
    Dos dos{memory, video, keyboard, printer, drive};
    int waits_announced = 0;

    explicit ServiceRig(RigOptions options = {})
        : drive(root, options.drive_size),
          printer(options.default_printer ? "" : (folder.path() / "printed.out").string(),
                  PrinterFile{[this](std::string& why) { return drive.open_printer_file(why); },
                              [this](int fd, size_t bytes) { return drive.grow_open_file(fd, bytes); },
                              [this] { drive.printer_file_closed(); }}) {
        install_bios(memory);
        video.attach(&frontend);
        keyboard.attach(&frontend);
        video.reset();
        keyboard.reset();
        const std::vector<uint8_t> program = {0xC3};  // a .COM program that only returns
        ProgramStart start = load_program(memory, dos.arena(), program, "TEST.COM", "C:\\TEST.COM");
        dos.start(start.psp);
    }

    // Puts a zero-terminated string at kDataSegment:offset.
    // Puts a file on drive C: (the name relative to its root).
    void put_file(const std::string& name, const std::string& contents) { folder.write("C/" + name, contents); }
    std::string file(const std::string& name) const { return folder.read("C/" + name); }

    void put_string(uint16_t offset, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) memory.write8(kDataSegment, uint16_t(offset + i), uint8_t(text[i]));
        memory.write8(kDataSegment, uint16_t(offset + text.size()), 0);
    }
    void put_bytes(uint16_t offset, const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) memory.write8(kDataSegment, uint16_t(offset + i), uint8_t(bytes[i]));
    }
    std::string get_bytes(uint16_t offset, size_t count) const {
        std::string out;
        for (size_t i = 0; i < count; ++i) out.push_back(char(memory.read8(kDataSegment, uint16_t(offset + i))));
        return out;
    }
    std::string get_string(uint16_t segment, uint16_t offset) const {
        std::string out;
        for (uint16_t i = 0; i < 256; ++i) {
            uint8_t c = memory.read8(segment, uint16_t(offset + i));
            if (c == 0) break;
            out.push_back(char(c));
        }
        return out;
    }

    // INT 21h with AX and the other registers given; DS and ES point at the
    // data segment unless the caller sets them.
    Registers dos_call(uint16_t ax, std::function<void(Registers&)> setup = {}) {
        Registers regs;
        regs.ax = ax;
        regs.ds = regs.es = kDataSegment;
        regs.flags = flag::kFixedOnes;
        if (setup) setup(regs);
        dos.int21(regs);
        return regs;
    }

    // The same, with what the call threw when it ended the run.
    std::optional<RunResult> dos_call_ending(uint16_t ax, std::function<void(Registers&)> setup = {}) {
        try {
            dos_call(ax, std::move(setup));
        } catch (const RunStop& stop) {
            return stop.result;
        }
        return std::nullopt;
    }

    // The same, with how the call's key wait ended when it ended without a key.
    std::optional<KeyWait::End> dos_call_unanswered(uint16_t ax, std::function<void(Registers&)> setup = {}) {
        try {
            dos_call(ax, std::move(setup));
        } catch (const KeyWaitEnded& ended) {
            return ended.end;
        }
        return std::nullopt;
    }

    // Opens (or with create, creates) a name put at offset 0; the handle, or
    // the error code as a negative number.
    int open(const std::string& name, uint8_t mode = 2) {
        put_string(0, name);
        Registers r = dos_call(word_of(0x3D, mode), [](Registers& regs) { regs.dx = 0; });
        return flag_set(r, flag::CF) ? -int(r.ax) : int(r.ax);
    }
    int create(const std::string& name, uint16_t attributes = 0) {
        put_string(0, name);
        Registers r = dos_call(0x3C00, [&](Registers& regs) {
            regs.dx = 0;
            regs.cx = attributes;
        });
        return flag_set(r, flag::CF) ? -int(r.ax) : int(r.ax);
    }
    // Writes bytes through a handle from offset 0x400; bytes written or -error.
    int write(int handle, const std::string& bytes) {
        put_bytes(0x400, bytes);
        Registers r = dos_call(0x4000, [&](Registers& regs) {
            regs.bx = uint16_t(handle);
            regs.cx = uint16_t(bytes.size());
            regs.dx = 0x400;
        });
        return flag_set(r, flag::CF) ? -int(r.ax) : int(r.ax);
    }
    // Reads up to count bytes into offset 0x800; the bytes, or nullopt on error.
    std::optional<std::string> read(int handle, uint16_t count, DosError* error = nullptr) {
        Registers r = dos_call(0x3F00, [&](Registers& regs) {
            regs.bx = uint16_t(handle);
            regs.cx = count;
            regs.dx = 0x800;
        });
        if (flag_set(r, flag::CF)) {
            if (error) *error = DosError(r.ax);
            return std::nullopt;
        }
        return get_bytes(0x800, r.ax);
    }
    // Seeks; the new position, or -error.
    int64_t seek(int handle, uint8_t method, int32_t distance) {
        Registers r = dos_call(word_of(0x42, method), [&](Registers& regs) {
            regs.bx = uint16_t(handle);
            regs.cx = uint16_t(uint32_t(distance) >> 16);
            regs.dx = uint16_t(distance);
        });
        if (flag_set(r, flag::CF)) return -int64_t(r.ax);
        return int64_t(uint32_t(r.dx) << 16 | r.ax);
    }
    int close(int handle) {
        Registers r = dos_call(0x3E00, [&](Registers& regs) { regs.bx = uint16_t(handle); });
        return flag_set(r, flag::CF) ? -int(r.ax) : 0;
    }
    // A call taking a name in DS:DX; 0 or -error.
    int name_call(uint16_t ax, const std::string& name) {
        put_string(0, name);
        Registers r = dos_call(ax, [](Registers& regs) { regs.dx = 0; });
        return flag_set(r, flag::CF) ? -int(r.ax) : 0;
    }
};

inline int error_of(DosError error) { return -int(error); }

}  // namespace vorne::test
