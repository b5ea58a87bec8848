// The open files of the running program: DOS handles 0 to 19, the first
// five the standard devices (CON for input, output and errors, AUX, PRN).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_error.hpp"
#include "dos/dos_name.hpp"
#include "dos/drive.hpp"
#include "dos/unique_fd.hpp"

namespace vorne {

enum class FileAccess : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

struct OpenFile {
    std::optional<Device> device;  // a device, or else a host file:
    UniqueFd fd;
    DriveHold hold;  // after fd: let go while the descriptor is still open
    uint32_t position = 0;
    FileAccess access = FileAccess::ReadWrite;
    bool written = false;
    // Bytes read ahead of the program from the host file, from ahead_at:
    // good while no file has been written or opened since (ahead_changes
    // is the count of those that Dos keeps), so that a program reading a
    // byte at a time costs one host read a block.
    std::vector<uint8_t> ahead;
    uint64_t ahead_at = 0;
    uint64_t ahead_changes = ~uint64_t(0);

    bool can_read() const { return access != FileAccess::Write; }
    bool can_write() const { return access != FileAccess::Read; }
};

class FileTable {
public:
    static constexpr uint16_t kHandles = 20;
    static constexpr uint16_t kStandardHandles = 5;

    // Closes every file; the standard handles are open again.
    void reset();

    // The lowest free handle for the file, or TooManyOpenFiles.
    Result<uint16_t> add(OpenFile file);

    bool full() const;
    OpenFile* get(uint16_t handle);
    bool close(uint16_t handle);

    // The byte a program finds for a handle in its prefix's handle table:
    // FFh when free, else the number of the open file behind it.
    uint8_t job_table_entry(uint16_t handle) const;

private:
    std::array<std::optional<OpenFile>, kHandles> files_;
};

}  // namespace vorne
