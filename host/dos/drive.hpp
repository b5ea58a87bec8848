// Drive C: as one host folder. Every DOS name is walked component by
// component from a descriptor of the root, matching 8.3 names without
// regard to case; each folder on the way is opened beneath the one before
// it without following a link, and a service then acts on the last
// component through the descriptor of its folder. No host path is ever
// handed to the kernel whole, so nothing that changes on the host between
// the check of a name and its use can lead the use out of the folder.
//
// Host entries that are not valid 8.3 names, that are neither files nor
// folders, or that are symbolic links leading out of the folder do not exist
// for DOS. A link that stays inside is read and followed by the drive
// itself, component by component as any name, and stands for what it leads
// to. The current directory and the folders of directory searches are kept
// as host names and walked again, every entry checked afresh, each time
// they are used: a folder renamed, or replaced by a link, since it was
// entered is found as it now is.
//
// The drive has a size. What its files take is counted in clusters (each
// file at least one, as its directory entry and first cluster would), and a
// file grows only while clusters are free. A file deleted while it is open
// keeps its clusters until its last holder lets it go.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos_error.hpp"
#include "dos/dos_name.hpp"
#include "dos/unique_fd.hpp"
#include "pc/printer.hpp"

namespace vorne {

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
inline constexpr uint8_t kAttrDevice = 0x40;

// The longest current directory DOS keeps, without drive and leading '\'.
inline constexpr size_t kMaxCurrentDirectory = 63;

// A place on the drive as host names from the root, none of them a link:
// the folders that lead to an entry, the entry last. Empty: the root.
using HostPath = std::vector<std::string>;

struct DirEntry {
    std::string host_name;  // the name on the host, as it is spelled there
    ShortName name;
    bool directory = false;
    bool read_only = false;  // no owner write permission
    bool link = false;       // a link inside the drive, standing for `target`
    uint32_t size = 0;       // bytes, clamped to 32 bits
    std::time_t modified = 0;
    HostPath target;         // where the entry really is
    uint8_t attributes() const;
};

// A folder of the drive, held open.
struct OpenFolder {
    HostPath path;
    std::shared_ptr<const UniqueFd> fd;
    int descriptor() const { return fd ? fd->get() : -1; }
};

// Where a name leads.
struct Location {
    std::vector<std::string> folder;      // host names of the folder, from the root, as walked
    OpenFolder open;                      // that folder
    std::optional<Device> device;         // the name is a device
    std::optional<ShortName> name;        // the last component; empty: the folder itself
    std::optional<DirEntry> entry;        // the entry it names, when one exists
};

// Free and total space as DOS 36h reports it.
struct DiskSpace {
    uint16_t sectors_per_cluster = 0;
    uint16_t bytes_per_sector = 0;
    uint16_t free_clusters = 0;
    uint16_t total_clusters = 0;
};

class Drive;

// A host file of the drive held open, for its clusters: while one is held,
// a delete of the file does not free them; the last to let go does.
class DriveHold {
public:
    DriveHold() = default;
    DriveHold(Drive& drive, int fd);
    ~DriveHold();
    DriveHold(DriveHold&& other) noexcept;
    DriveHold& operator=(DriveHold&& other) noexcept;
    DriveHold(const DriveHold&) = delete;
    DriveHold& operator=(const DriveHold&) = delete;

private:
    void let_go();

    Drive* drive_ = nullptr;
    int fd_ = -1;
    std::pair<dev_t, ino_t> file_{};
};

class Drive {
public:
    static constexpr uint64_t kDefaultSize = uint64_t(1) << 30;  // 1 GB
    static constexpr uint64_t kLargestSize = uint64_t(2047) << 20;  // DOS 36h counts no more
    static constexpr uint64_t kSmallestSize = uint64_t(1) << 20;
    static constexpr uint16_t kBytesPerSector = 512;

    // Throws std::runtime_error when `root` is no folder or the size is not
    // between kSmallestSize and kLargestSize.
    explicit Drive(const std::filesystem::path& root, uint64_t size = kDefaultSize);
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // Back to the root folder as current directory.
    void reset() { current_.clear(); }

    // Walks a DOS name. Folders on the way must exist (PathNotFound); the
    // last component may be missing (entry empty). With `pattern` the last
    // component may hold wildcards.
    Result<Location> locate(std::string_view dos_name, bool pattern = false) const;

    // The name DOS gives a host file that is not walked to (the program a
    // run starts, say): "C:\NAME.EXT", its name as a program would write
    // it, cut to 8.3 as any such name is, with the characters DOS does not
    // allow in names left out; "C:\PROGRAM" when nothing is left.
    static std::string dos_name_of(std::string_view host_name);

    // The visible entries of a folder, in a fixed order.
    std::vector<DirEntry> list(const OpenFolder& folder) const;

    Result<std::vector<std::string>> change_directory(std::string_view dos_name);
    // "SUB\INNER" in upper case, without drive or leading separator.
    std::string current_directory() const;

    // A folder kept as host names, walked again from the root:
    // PathNotFound when one of them is no longer a visible folder.
    Result<OpenFolder> open_folder(const std::vector<std::string>& folder) const;

    // What services do with an entry found by locate(), each through the
    // descriptor of a folder and without following a link: -1 with errno
    // set when the host refuses. open_entry opens what the entry stands
    // for; create makes `name` new in the folder (O_EXCL); remove deletes
    // the entry itself (a link, not what it leads to); rename moves the
    // entry to the name `to` stands for, never over an existing one;
    // set_read_only changes the owner's write permission of what the entry
    // stands for.
    int open_entry(const DirEntry& entry, int flags) const;
    int create(const Location& location, int flags, mode_t mode) const;
    int remove(const Location& location);
    int rename(const Location& from, const Location& to) const;
    int set_read_only(const DirEntry& entry, bool read_only) const;
    // The modification time of a folder (the search's "." and "..").
    std::time_t modified(const OpenFolder& folder) const;

    // The file PRINTER.OUT in the root, for the printer to append to:
    // through the same walk as any DOS name, opened without following a
    // link and without waiting, and only when it is a regular file that may
    // be written. A descriptor, or -1 with the reason in `why`; the printer
    // lets it go with printer_file_closed before closing it.
    int open_printer_file(std::string& why);
    void printer_file_closed();

    // Space. A new file takes a cluster. A file of `old_size` bytes may grow
    // to the size room_to_grow returns (at most `wanted`, at least its own).
    // `resized` charges a change (nullopt: no file, before or after);
    // `grow_open_file` charges `bytes` more for an open file, when they fit.
    DiskSpace space();
    bool room_for_new_file();
    uint64_t room_to_grow(uint64_t old_size, uint64_t wanted);
    void resized(std::optional<uint64_t> old_size, std::optional<uint64_t> new_size);
    bool grow_open_file(int fd, uint64_t bytes);
    uint64_t size() const { return size_; }

private:
    friend class DriveHold;

    // A file held open: how many hold it, and whether it has been deleted.
    struct Held {
        int holders = 0;
        bool deleted = false;
    };

    UniqueFd open_path(const HostPath& path) const;
    std::optional<HostPath> follow_link(const HostPath& folder, int folder_fd, const std::string& name,
                                        int& hops) const;
    bool stat_path(const HostPath& path, struct stat& info) const;
    std::optional<DirEntry> describe(const OpenFolder& folder, const std::string& host_name) const;
    std::optional<DirEntry> find(const OpenFolder& folder, const std::string& key) const;
    uint64_t cluster_bytes() const;
    uint64_t clusters_of(std::optional<uint64_t> file_size) const;
    uint64_t used_clusters();
    uint64_t free_clusters();
    uint64_t count_clusters(int folder_fd, int depth, size_t& budget) const;
    void hold(std::pair<dev_t, ino_t> file);
    void let_go(std::pair<dev_t, ino_t> file, int fd);

    std::filesystem::path root_;
    std::vector<std::string> root_names_;  // the components of root_, for links that leave and come back
    UniqueFd root_fd_;
    std::vector<std::string> current_;  // host names, from the root
    uint64_t size_ = kDefaultSize;
    std::optional<uint64_t> used_;      // clusters, counted when first needed
    std::map<std::pair<dev_t, ino_t>, Held> held_;
    std::optional<DriveHold> printer_hold_;
};

}  // namespace vorne
