// The DOS file services over drive C:: handles, directory search, names.
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/dos.hpp"
#include "pc/registers.hpp"

namespace vorne {

namespace {

constexpr uint16_t kJobFileTable = 0x18;  // in the program segment prefix
// A read of no more than half this is served from a block read ahead.
constexpr size_t kReadAhead = 4096;

// Device information words (INT 21h 4400h): bit 7 marks a device, then
// console input (0), console output (1), the NUL device (2), "not at end"
// (6), and bit 15/13 what the driver supports.
constexpr uint16_t kConsoleInfo = 0x80D3;
constexpr uint16_t kNullInfo = 0x80C4;
constexpr uint16_t kAuxInfo = 0x80C0;
constexpr uint16_t kPrinterInfo = 0xA0C0;
constexpr uint16_t kClockInfo = 0x80C8;  // bit 3: the clock device
constexpr uint16_t kFileNotWritten = 0x0040;
constexpr uint16_t kDriveNumberC = 2;

// The directory search state kept in the first 21 bytes of the transfer
// area, as DOS keeps its own there.
namespace dta {
constexpr uint16_t kAttributeMask = 0x00;
constexpr uint16_t kDrive = 0x01;
constexpr uint16_t kPattern = 0x02;  // 11 bytes
constexpr uint16_t kNextIndex = 0x0D;
constexpr uint16_t kFolderId = 0x0F;
constexpr uint16_t kCheck = 0x11;  // 4 bytes
constexpr uint16_t kFoundAttribute = 0x15;
constexpr uint16_t kTime = 0x16;
constexpr uint16_t kDate = 0x18;
constexpr uint16_t kSize = 0x1A;
constexpr uint16_t kName = 0x1E;  // 13 bytes
constexpr uint32_t kCheckValue = 0x564E5253;
}  // namespace dta
constexpr size_t kMaxSearchFolders = 64;

// Non-blocking, so that a host entry swapped for a FIFO cannot stall the
// open; anything but a regular file is refused once it is open.
constexpr int kHostOpenFlags = O_NONBLOCK;

DosError host_error(int error) {
    switch (error) {
    case ENOENT:
        return DosError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return DosError::PathNotFound;
    case EMFILE:
    case ENFILE:
        return DosError::TooManyOpenFiles;
    default:
        return DosError::AccessDenied;
    }
}

uint16_t device_info(Device device) {
    switch (device) {
    case Device::Console: return kConsoleInfo;
    case Device::Null: return kNullInfo;
    case Device::Aux:
    case Device::Com2:
    case Device::Com3:
    case Device::Com4: return kAuxInfo;
    case Device::Printer:
    case Device::Lpt2:
    case Device::Lpt3: return kPrinterInfo;
    case Device::Clock: return kClockInfo;
    }
    return kNullInfo;
}

// Days from 1 January 1970 to a date of the Gregorian calendar.
long days_since_1970(int year, int month, int day) {
    year -= month <= 2;
    long era = (year >= 0 ? year : year - 399) / 400;
    long year_of_era = year - era * 400;
    long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// What a read of CLOCK$ gives: days since 1 January 1980, minutes, hours,
// hundredths and seconds of the local time.
std::vector<uint8_t> clock_record() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    long days = days_since_1970(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) -
                days_since_1970(1980, 1, 1);
    if (days < 0) days = 0;
    return {uint8_t(days), uint8_t(days >> 8), uint8_t(local.tm_min), uint8_t(local.tm_hour),
            uint8_t(now.tv_nsec / 10000000), uint8_t(local.tm_sec)};
}

struct DosStamp {
    uint16_t time = 0;
    uint16_t date = 0;
};

DosStamp dos_stamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    if (local.tm_year < 80) return DosStamp{0, (1 << 5) | 1};  // 1980-01-01, DOS's first day
    return DosStamp{uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2)),
                    uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday)};
}

int32_t signed_offset(uint16_t high_word, uint16_t low_word) {
    return int32_t(uint32_t(high_word) << 16 | low_word);
}

}  // namespace

void Dos::bind_handle(Registers& regs, OpenFile file) {
    ++file_changes_;  // an open may have cut a file short that another handle reads
    Result<uint16_t> handle = files_.add(std::move(file));
    if (!handle) return fail(regs, handle.error());
    memory_.write8(psp_, uint16_t(kJobFileTable + handle.value()), files_.job_table_entry(handle.value()));
    regs.ax = handle.value();
    succeed(regs);
}

void Dos::open_device(Registers& regs, Device device) {
    OpenFile file;
    file.device = device;
    bind_handle(regs, std::move(file));
}

// Binds a host file just opened (or -1 with errno set) to a handle: only a
// regular file is taken.
void Dos::bind_host(Registers& regs, int fd, FileAccess access) {
    if (fd < 0) return fail(regs, host_error(errno));
    OpenFile file;
    file.fd = UniqueFd(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return fail(regs, DosError::AccessDenied);
    file.hold = DriveHold(drive_, fd);
    file.access = access;
    bind_handle(regs, std::move(file));
}

void Dos::create_file(Registers& regs) {
    if (files_.full()) return fail(regs, DosError::TooManyOpenFiles);
    std::optional<std::string> name = read_name(regs.ds, regs.dx);
    if (!name) return fail(regs, DosError::PathNotFound);
    if (low(regs.cx) & (kAttrVolume | kAttrDirectory)) return fail(regs, DosError::AccessDenied);
    Result<Location> location = drive_.locate(*name);
    if (!location) return fail(regs, location.error());
    if (location->device) return open_device(regs, *location->device);
    if (!location->name) return fail(regs, DosError::PathNotFound);
    if (location->entry) {
        if (location->entry->directory || location->entry->read_only)
            return fail(regs, DosError::AccessDenied);
        bind_host(regs, drive_.open_entry(*location->entry, O_RDWR | O_TRUNC | kHostOpenFlags),
                  FileAccess::ReadWrite);
        if (!flag_set(regs, flag::CF)) drive_.resized(location->entry->size, 0);
        return;
    }
    // A full disk has no room for another directory entry.
    if (!drive_.room_for_new_file()) return fail(regs, DosError::AccessDenied);
    // O_EXCL: a name that DOS cannot see (a dangling link, say) is never followed.
    mode_t mode = (low(regs.cx) & kAttrReadOnly) ? 0444 : 0666;
    bind_host(regs, drive_.create(location.value(), O_RDWR | kHostOpenFlags, mode), FileAccess::ReadWrite);
    if (!flag_set(regs, flag::CF)) drive_.resized(std::nullopt, 0);
}

void Dos::open_file(Registers& regs) {
    uint8_t mode = low(regs.ax) & 0x07;
    if (mode > uint8_t(FileAccess::ReadWrite)) return fail(regs, DosError::InvalidAccessCode);
    FileAccess access = FileAccess(mode);
    if (files_.full()) return fail(regs, DosError::TooManyOpenFiles);
    std::optional<std::string> name = read_name(regs.ds, regs.dx);
    if (!name) return fail(regs, DosError::PathNotFound);
    Result<Location> location = drive_.locate(*name);
    if (!location) return fail(regs, location.error());
    if (location->device) return open_device(regs, *location->device);
    if (!location->name) return fail(regs, DosError::PathNotFound);
    if (!location->entry) return fail(regs, DosError::FileNotFound);
    if (location->entry->directory) return fail(regs, DosError::AccessDenied);
    if (access != FileAccess::Read && location->entry->read_only) return fail(regs, DosError::AccessDenied);
    int flags = access == FileAccess::Read ? O_RDONLY : access == FileAccess::Write ? O_WRONLY : O_RDWR;
    bind_host(regs, drive_.open_entry(*location->entry, flags | kHostOpenFlags), access);
}

void Dos::close_file(Registers& regs) {
    if (!files_.close(regs.bx)) return fail(regs, DosError::InvalidHandle);
    memory_.write8(psp_, uint16_t(kJobFileTable + regs.bx), 0xFF);
    succeed(regs);
}

void Dos::read_file(Registers& regs) {
    OpenFile* file = files_.get(regs.bx);
    if (!file) return fail(regs, DosError::InvalidHandle);
    if (!file->can_read()) return fail(regs, DosError::AccessDenied);
    if (file->device == Device::Clock) {
        std::vector<uint8_t> record = clock_record();
        regs.ax = uint16_t(std::min<size_t>(regs.cx, record.size()));
        write_guest(regs.ds, regs.dx, record.data(), regs.ax);
        return succeed(regs);
    }
    if (file->device) {
        if (*file->device == Device::Console) check_break(regs);
        regs.ax = *file->device == Device::Console ? read_console(regs.ds, regs.dx, regs.cx) : 0;
        return succeed(regs);
    }
    const uint64_t at = file->position;
    const uint64_t wanted = regs.cx;
    const bool held = file->ahead_changes == file_changes_ && at >= file->ahead_at &&
                      at + wanted <= file->ahead_at + file->ahead.size();
    if (!held && wanted > kReadAhead / 2) {
        std::vector<uint8_t> buffer(static_cast<size_t>(wanted));  // at most 65535 bytes
        ssize_t got = ::pread(file->fd.get(), buffer.data(), buffer.size(), off_t(at));
        if (got < 0) return fail(regs, DosError::AccessDenied);
        write_guest(regs.ds, regs.dx, buffer.data(), size_t(got));
        file->position += uint32_t(got);
        regs.ax = uint16_t(got);
        return succeed(regs);
    }
    if (!held) {
        file->ahead.resize(kReadAhead);
        ssize_t got = ::pread(file->fd.get(), file->ahead.data(), kReadAhead, off_t(at));
        if (got < 0) {
            file->ahead.clear();
            return fail(regs, DosError::AccessDenied);
        }
        file->ahead.resize(size_t(got));  // short at the end of the file
        file->ahead_at = at;
        file->ahead_changes = file_changes_;
    }
    const size_t from = size_t(at - file->ahead_at);
    const size_t count = size_t(std::min<uint64_t>(wanted, file->ahead.size() - from));
    write_guest(regs.ds, regs.dx, file->ahead.data() + from, count);
    file->position += uint32_t(count);
    regs.ax = uint16_t(count);
    succeed(regs);
}

uint16_t Dos::write_device(Device device, uint16_t segment, uint16_t offset, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t byte = memory_.read8(segment, uint16_t(offset + i));
        if (device == Device::Console) console_write(byte);
        if (device == Device::Printer) printer_.put(byte);
    }
    if (device == Device::Printer) printed_ += count;
    return count;
}

void Dos::write_file(Registers& regs) {
    OpenFile* file = files_.get(regs.bx);
    if (!file) return fail(regs, DosError::InvalidHandle);
    if (!file->can_write()) return fail(regs, DosError::AccessDenied);
    if (file->device) {
        if (*file->device == Device::Console) check_break(regs);
        regs.ax = write_device(*file->device, regs.ds, regs.dx, regs.cx);
        return succeed(regs);
    }
    file->written = true;
    ++file_changes_;  // what any handle read ahead may no longer be the file
    struct stat info {};
    if (::fstat(file->fd.get(), &info) != 0) return fail(regs, DosError::AccessDenied);
    const uint64_t old_size = uint64_t(info.st_size);
    if (regs.cx == 0) {
        // A write of nothing makes the position the end of the file,
        // cutting or extending it; an extension needs room on the drive.
        regs.ax = 0;
        if (file->position > kMaxFileSize) return succeed(regs);
        if (drive_.room_to_grow(old_size, file->position) < file->position)
            return fail(regs, DosError::AccessDenied);
        if (::ftruncate(file->fd.get(), off_t(file->position)) != 0) return fail(regs, DosError::AccessDenied);
        drive_.resized(old_size, file->position);
        return succeed(regs);
    }
    // Bytes past the largest file, or past what the drive has room for, are
    // not written: a short count is DOS's report of a full disk.
    uint64_t room = file->position >= kMaxFileSize ? 0 : kMaxFileSize - file->position;
    uint64_t end = std::min<uint64_t>(file->position + uint64_t(regs.cx), file->position + room);
    if (end > old_size) end = drive_.room_to_grow(old_size, end);
    room = end > file->position ? end - file->position : 0;
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(regs.cx, room)));
    read_guest(regs.ds, regs.dx, buffer.data(), buffer.size());
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t put = ::pwrite(file->fd.get(), buffer.data() + done, buffer.size() - done,
                               off_t(file->position + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EFBIG) break;  // the disk is full: a short write
            return fail(regs, DosError::AccessDenied);
        }
        if (put == 0) break;
        done += size_t(put);
    }
    if (::fstat(file->fd.get(), &info) == 0) drive_.resized(old_size, uint64_t(info.st_size));
    file->position += uint32_t(done);
    regs.ax = uint16_t(done);
    succeed(regs);
}

void Dos::seek_file(Registers& regs) {
    OpenFile* file = files_.get(regs.bx);
    if (!file) return fail(regs, DosError::InvalidHandle);
    uint8_t method = low(regs.ax);
    if (method > 2) return fail(regs, DosError::InvalidFunction);
    if (file->device) {
        regs.ax = 0;
        regs.dx = 0;
        return succeed(regs);
    }
    int64_t base = 0;
    if (method == 1) base = file->position;
    if (method == 2) {
        struct stat info {};
        if (::fstat(file->fd.get(), &info) != 0) return fail(regs, DosError::AccessDenied);
        base = info.st_size;
    }
    int64_t distance = method == 0 ? int64_t(uint32_t(regs.cx) << 16 | regs.dx)
                                   : int64_t(signed_offset(regs.cx, regs.dx));
    // DOS keeps the position as 32 bits: a seek before the start wraps.
    file->position = uint32_t(base + distance);
    regs.dx = uint16_t(file->position >> 16);
    regs.ax = uint16_t(file->position);
    succeed(regs);
}

void Dos::disk_space(Registers& regs) {
    uint8_t drive = low(regs.dx);
    if (drive != 0 && drive != kDriveNumberC + 1) {
        regs.ax = 0xFFFF;  // no such drive
        return;
    }
    DiskSpace space = drive_.space();
    regs.ax = space.sectors_per_cluster;
    regs.bx = space.free_clusters;
    regs.cx = space.bytes_per_sector;
    regs.dx = space.total_clusters;
}

void Dos::delete_file(Registers& regs) {
    std::optional<std::string> name = read_name(regs.ds, regs.dx);
    if (!name) return fail(regs, DosError::PathNotFound);
    Result<Location> location = drive_.locate(*name);
    if (!location) return fail(regs, location.error());
    if (location->device) return fail(regs, DosError::AccessDenied);
    if (!location->name) return fail(regs, DosError::PathNotFound);
    if (!location->entry) return fail(regs, DosError::FileNotFound);
    if (location->entry->directory || location->entry->read_only) return fail(regs, DosError::AccessDenied);
    if (drive_.remove(location.value()) != 0) return fail(regs, host_error(errno));
    succeed(regs);
}

void Dos::file_attributes(Registers& regs) {
    uint8_t what = low(regs.ax);
    if (what > 1) return fail(regs, DosError::InvalidFunction);
    std::optional<std::string> name = read_name(regs.ds, regs.dx);
    if (!name) return fail(regs, DosError::PathNotFound);
    Result<Location> location = drive_.locate(*name);
    if (!location) return fail(regs, location.error());
    if (location->device) {
        if (what == 0) regs.cx = 0;
        return succeed(regs);
    }
    if (!location->name) return fail(regs, DosError::PathNotFound);
    if (!location->entry) return fail(regs, DosError::FileNotFound);
    const DirEntry& entry = *location->entry;
    if (what == 0) {
        regs.cx = entry.attributes();
        return succeed(regs);
    }
    if (regs.cx & (kAttrVolume | kAttrDirectory | 0xFFC0)) return fail(regs, DosError::AccessDenied);
    if (entry.directory) return succeed(regs);
    if (drive_.set_read_only(entry, regs.cx & kAttrReadOnly) != 0) return fail(regs, host_error(errno));
    succeed(regs);
}

void Dos::device_control(Registers& regs) {
    uint8_t what = low(regs.ax);
    auto drive_ok = [](uint8_t drive) { return drive == 0 || drive == kDriveNumberC + 1; };
    switch (what) {
    case 0x08:  // is the drive removable: a fixed disk
    case 0x09:  // is the drive remote: local
        if (!drive_ok(low(regs.bx))) return fail(regs, DosError::InvalidDrive);
        if (what == 0x08) regs.ax = 1;
        else regs.dx = 0;
        return succeed(regs);
    default:
        break;
    }
    OpenFile* file = files_.get(regs.bx);
    if (!file) {
        if (what <= 0x07 || what == 0x0A) return fail(regs, DosError::InvalidHandle);
        return fail(regs, DosError::InvalidFunction);
    }
    switch (what) {
    case 0x00:
        regs.dx = file->device ? device_info(*file->device)
                               : uint16_t(kDriveNumberC | (file->written ? 0 : kFileNotWritten));
        regs.ax = regs.dx;
        return succeed(regs);
    case 0x01:
        if (!file->device) return fail(regs, DosError::InvalidData);
        return succeed(regs);
    case 0x06: {
        bool ready = true;
        if (file->device) {
            ready = *file->device == Device::Console ? console_ready() : *file->device != Device::Null;
        } else {
            struct stat info {};
            ready = ::fstat(file->fd.get(), &info) == 0 && file->position < uint64_t(info.st_size);
        }
        set_low(regs.ax, ready ? 0xFF : 0x00);
        return succeed(regs);
    }
    case 0x07:
        set_low(regs.ax, 0xFF);
        return succeed(regs);
    case 0x0A:
        regs.dx = 0;
        return succeed(regs);
    default:
        return fail(regs, DosError::InvalidFunction);
    }
}

void Dos::rename_file(Registers& regs) {
    std::optional<std::string> old_name = read_name(regs.ds, regs.dx);
    std::optional<std::string> new_name = read_name(regs.es, regs.di);
    if (!old_name || !new_name) return fail(regs, DosError::PathNotFound);
    Result<Location> from = drive_.locate(*old_name);
    if (!from) return fail(regs, from.error());
    Result<Location> to = drive_.locate(*new_name);
    if (!to) return fail(regs, to.error());
    if (from->device || to->device) return fail(regs, DosError::AccessDenied);
    if (!from->name || !to->name) return fail(regs, DosError::PathNotFound);
    if (!from->entry) return fail(regs, DosError::FileNotFound);
    if (to->entry) return fail(regs, DosError::AccessDenied);
    if (from->entry->directory && to->folder != from->folder) return fail(regs, DosError::AccessDenied);
    if (drive_.rename(from.value(), to.value()) != 0) return fail(regs, host_error(errno));
    succeed(regs);
}

void Dos::change_directory(Registers& regs) {
    std::optional<std::string> name = read_name(regs.ds, regs.dx);
    if (!name) return fail(regs, DosError::PathNotFound);
    Result<std::vector<std::string>> changed = drive_.change_directory(*name);
    if (!changed) return fail(regs, changed.error());
    succeed(regs);
}

void Dos::current_directory(Registers& regs) {
    uint8_t drive = low(regs.dx);
    if (drive != 0 && drive != kDriveNumberC + 1) return fail(regs, DosError::InvalidDrive);
    std::string path = drive_.current_directory();
    write_guest(regs.ds, regs.si, reinterpret_cast<const uint8_t*>(path.data()), path.size());
    memory_.write8(regs.ds, uint16_t(regs.si + path.size()), 0);
    regs.ax = 0x0100;
    succeed(regs);
}

void Dos::find_first(Registers& regs) {
    std::optional<std::string> name = read_name(regs.ds, regs.dx);
    if (!name) return fail(regs, DosError::PathNotFound);
    Result<Location> location = drive_.locate(*name, true);
    if (!location) return fail(regs, location.error());
    uint16_t seg = dta_segment_;
    uint16_t off = dta_offset_;
    for (uint16_t i = 0; i < 0x2B; ++i) memory_.write8(seg, uint16_t(off + i), 0);
    if (location->device) {
        // A device is found by its name alone, with the device attribute.
        DosStamp now = dos_stamp(std::time(nullptr));
        memory_.write8(seg, uint16_t(off + dta::kFoundAttribute), kAttrDevice);
        memory_.write16(seg, uint16_t(off + dta::kTime), now.time);
        memory_.write16(seg, uint16_t(off + dta::kDate), now.date);
        std::string text = device_name(*location->device);
        write_guest(seg, uint16_t(off + dta::kName), reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return succeed(regs);
    }
    if (!location->name) return fail(regs, DosError::PathNotFound);
    uint8_t mask = low(regs.cx);
    if (mask == kAttrVolume) return fail(regs, DosError::NoMoreFiles);  // drive C: has no label

    auto known = std::find(search_folders_.begin(), search_folders_.end(), location->folder);
    size_t id = size_t(known - search_folders_.begin());
    if (known == search_folders_.end()) {
        if (search_folders_.size() < kMaxSearchFolders) {
            search_folders_.push_back(location->folder);
            id = search_folders_.size() - 1;
        } else {
            id = next_search_slot_;
            next_search_slot_ = (next_search_slot_ + 1) % kMaxSearchFolders;
            search_folders_[id] = location->folder;
        }
    }
    std::string pattern = location->name->key();
    memory_.write8(seg, uint16_t(off + dta::kAttributeMask), mask);
    memory_.write8(seg, uint16_t(off + dta::kDrive), kDriveNumberC + 1);
    write_guest(seg, uint16_t(off + dta::kPattern), reinterpret_cast<const uint8_t*>(pattern.data()), pattern.size());
    memory_.write16(seg, uint16_t(off + dta::kNextIndex), 0);
    memory_.write16(seg, uint16_t(off + dta::kFolderId), uint16_t(id));
    memory_.write16(seg, uint16_t(off + dta::kCheck), uint16_t(dta::kCheckValue));
    memory_.write16(seg, uint16_t(off + dta::kCheck + 2), uint16_t(dta::kCheckValue >> 16));
    if (!search(seg, off)) return fail(regs, DosError::NoMoreFiles);
    succeed(regs);
}

void Dos::find_next(Registers& regs) {
    if (!search(dta_segment_, dta_offset_)) return fail(regs, DosError::NoMoreFiles);
    succeed(regs);
}

bool Dos::search(uint16_t seg, uint16_t off) {
    uint32_t check = memory_.read16(seg, uint16_t(off + dta::kCheck)) |
                     uint32_t(memory_.read16(seg, uint16_t(off + dta::kCheck + 2))) << 16;
    uint16_t id = memory_.read16(seg, uint16_t(off + dta::kFolderId));
    if (check != dta::kCheckValue || id >= search_folders_.size()) return false;
    uint8_t mask = memory_.read8(seg, uint16_t(off + dta::kAttributeMask));
    std::string pattern(11, ' ');
    for (uint16_t i = 0; i < 11; ++i) pattern[i] = char(memory_.read8(seg, uint16_t(off + dta::kPattern + i)));
    const std::vector<std::string>& folder = search_folders_[id];
    // The folder is walked again: it may have been renamed, or replaced by
    // a link, since the search began.
    Result<OpenFolder> open = drive_.open_folder(folder);
    if (!open) return false;

    std::vector<DirEntry> entries;
    if (!folder.empty() && (mask & kAttrDirectory)) {
        // A folder other than the root lists itself and its parent first.
        for (const char* dots : {".", ".."}) {
            DirEntry entry;
            entry.host_name = dots;
            entry.name = ShortName{dots, ""};
            entry.directory = true;
            entry.modified = drive_.modified(open.value());
            entries.push_back(entry);
        }
    }
    for (DirEntry& entry : drive_.list(open.value())) entries.push_back(std::move(entry));

    for (size_t i = memory_.read16(seg, uint16_t(off + dta::kNextIndex)); i < entries.size(); ++i) {
        const DirEntry& entry = entries[i];
        if (!key_matches(pattern, entry.name.key())) continue;
        // Files with hidden, system or folder attributes only when asked for.
        uint8_t special = entry.attributes() & (kAttrHidden | kAttrSystem | kAttrDirectory);
        if (special & ~mask) continue;
        memory_.write16(seg, uint16_t(off + dta::kNextIndex), uint16_t(i + 1));
        DosStamp stamp = dos_stamp(entry.modified);
        memory_.write8(seg, uint16_t(off + dta::kFoundAttribute), entry.attributes());
        memory_.write16(seg, uint16_t(off + dta::kTime), stamp.time);
        memory_.write16(seg, uint16_t(off + dta::kDate), stamp.date);
        memory_.write16(seg, uint16_t(off + dta::kSize), uint16_t(entry.size));
        memory_.write16(seg, uint16_t(off + dta::kSize + 2), uint16_t(entry.size >> 16));
        std::string text = entry.host_name == "." || entry.host_name == ".." ? entry.host_name
                                                                              : entry.name.display();
        for (uint16_t k = 0; k < 13; ++k)
            memory_.write8(seg, uint16_t(off + dta::kName + k), k < text.size() ? uint8_t(text[k]) : 0);
        return true;
    }
    memory_.write16(seg, uint16_t(off + dta::kNextIndex), uint16_t(std::min<size_t>(entries.size(), 0xFFFF)));
    return false;
}

}  // namespace vorne
