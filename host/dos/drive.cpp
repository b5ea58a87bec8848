#include "dos/drive.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorne {

namespace fs = std::filesystem;

namespace {

// DOS keeps a path of 63 characters at most, so no folder of drive C: lies
// deeper than this; the count of what the drive holds goes no further, and
// looks at this many host entries at most, so that a root as large as a
// home folder costs a moment and not minutes (what lies beyond is not
// counted).
constexpr int kDeepestFolder = 32;
constexpr size_t kMostEntriesCounted = 50000;
constexpr uint16_t kMostClusters = 0xFFFF;
constexpr uint16_t kMostSectorsPerCluster = 128;
// Links followed in one name, as the kernel allows.
constexpr int kMostLinkHops = 40;

// A folder beneath another, never through a link. O_PATH: a folder that
// may be searched but not read is walked through all the same.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The host names in a folder, as they are, without looking at the entries.
std::vector<std::string> entry_names(int folder_fd) {
    std::vector<std::string> names;
    int listing = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return names;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

std::vector<std::string> split_link(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// What a host entry is, for the reasons the printer file gives.
const char* kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "is a symbolic link";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    if (S_ISDIR(mode)) return "is a folder";
    return "not a regular file";
}

}  // namespace

uint8_t DirEntry::attributes() const {
    if (directory) return kAttrDirectory;
    return uint8_t(kAttrArchive | (read_only ? kAttrReadOnly : 0));
}

DriveHold::DriveHold(Drive& drive, int fd) : fd_(fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    drive_ = &drive;
    file_ = {info.st_dev, info.st_ino};
    drive_->hold(file_);
}

DriveHold::~DriveHold() { let_go(); }

DriveHold::DriveHold(DriveHold&& other) noexcept
    : drive_(std::exchange(other.drive_, nullptr)), fd_(other.fd_), file_(other.file_) {}

DriveHold& DriveHold::operator=(DriveHold&& other) noexcept {
    if (this != &other) {
        let_go();
        drive_ = std::exchange(other.drive_, nullptr);
        fd_ = other.fd_;
        file_ = other.file_;
    }
    return *this;
}

void DriveHold::let_go() {
    if (drive_) drive_->let_go(file_, fd_);
    drive_ = nullptr;
}

Drive::Drive(const fs::path& root, uint64_t size) : size_(size) {
    std::error_code error;
    root_ = fs::canonical(root, error);
    if (error || !fs::is_directory(root_, error)) {
        throw std::runtime_error(root.string() + ": not a folder");
    }
    if (size < kSmallestSize || size > kLargestSize) {
        throw std::runtime_error("drive C: of " + std::to_string(size) + " bytes: the size must be 1 to 2047 MB");
    }
    root_fd_ = UniqueFd(::open(root_.c_str(), kFolderFlags));
    if (!root_fd_) throw std::runtime_error(root.string() + ": " + std::strerror(errno));
    for (const fs::path& part : root_.relative_path()) root_names_.push_back(part.string());
}

std::string Drive::dos_name_of(std::string_view host_name) {
    std::string allowed;
    for (char c : host_name) {
        if (c == '.' || parse_short_name(std::string(1, c), NameForm::Written)) allowed += c;
    }
    // A name of several dots keeps its last as the extension's.
    size_t last_dot = allowed.rfind('.');
    std::string base = allowed.substr(0, last_dot);
    base.erase(std::remove(base.begin(), base.end(), '.'), base.end());
    std::string text = last_dot == std::string::npos ? base : base + allowed.substr(last_dot);
    std::optional<ShortName> name = parse_short_name(text, NameForm::Written);
    return "C:\\" + (name ? name->display() : std::string("PROGRAM"));
}

// The folder at a host path, opened from the root one folder at a time,
// none of them a link: empty when one is not there, or is no longer a
// folder.
UniqueFd Drive::open_path(const HostPath& path) const {
    UniqueFd fd(::openat(root_fd_.get(), ".", kFolderFlags));
    for (const std::string& name : path) {
        if (!fd) break;
        fd = UniqueFd(::openat(fd.get(), name.c_str(), kFolderFlags));
    }
    return fd;
}

// Where the link `name` in a folder leads, read and walked here one
// component at a time: nothing when it leads out of the root (or nowhere).
// A link may climb out and come back along the root's own path.
std::optional<HostPath> Drive::follow_link(const HostPath& folder, int folder_fd, const std::string& name,
                                           int& hops) const {
    if (++hops > kMostLinkHops) return std::nullopt;
    char text[PATH_MAX];
    ssize_t length = ::readlinkat(folder_fd, name.c_str(), text, sizeof text);
    if (length <= 0 || size_t(length) >= sizeof text) return std::nullopt;
    std::string target(text, size_t(length));
    HostPath at = folder;
    size_t above = 0;  // folders above the root, on the root's own path
    if (target.front() == '/') {
        at.clear();
        above = root_names_.size();
    }
    std::vector<std::string> parts = split_link(target);
    for (const std::string& part : parts) {
        if (part == ".") continue;
        if (above > 0) {
            if (part == "..") {
                if (above == root_names_.size()) continue;  // ".." of "/" is "/"
                ++above;
            } else if (part == root_names_[root_names_.size() - above]) {
                --above;
            } else {
                return std::nullopt;  // outside the root
            }
            continue;
        }
        if (part == "..") {
            if (at.empty()) ++above;
            else at.pop_back();
            continue;
        }
        UniqueFd here = open_path(at);
        if (!here) return std::nullopt;
        struct stat info {};
        if (::fstatat(here.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        if (S_ISLNK(info.st_mode)) {
            std::optional<HostPath> next = follow_link(at, here.get(), part, hops);
            if (!next) return std::nullopt;
            at = std::move(*next);
        } else {
            at.push_back(part);
        }
    }
    if (above > 0) return std::nullopt;
    return at;
}

// What is at a host path, a link not followed.
bool Drive::stat_path(const HostPath& path, struct stat& info) const {
    if (path.empty()) return ::fstat(root_fd_.get(), &info) == 0;
    UniqueFd folder = open_path(HostPath(path.begin(), path.end() - 1));
    return folder && ::fstatat(folder.get(), path.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

Result<OpenFolder> Drive::open_folder(const std::vector<std::string>& folder) const {
    OpenFolder open{{}, std::make_shared<const UniqueFd>(::openat(root_fd_.get(), ".", kFolderFlags))};
    for (const std::string& name : folder) {
        std::optional<DirEntry> entry = describe(open, name);
        if (!entry || !entry->directory) return DosError::PathNotFound;
        UniqueFd next = entry->link ? open_path(entry->target)
                                    : UniqueFd(::openat(open.descriptor(), name.c_str(), kFolderFlags));
        if (!next) return DosError::PathNotFound;
        open = OpenFolder{entry->target, std::make_shared<const UniqueFd>(std::move(next))};
    }
    if (open.descriptor() < 0) return DosError::PathNotFound;
    return open;
}

std::optional<DirEntry> Drive::describe(const OpenFolder& folder, const std::string& host_name) const {
    std::optional<ShortName> name = parse_short_name(host_name, NameForm::HostFile);
    if (!name) return std::nullopt;
    struct stat info {};
    if (::fstatat(folder.descriptor(), host_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    DirEntry entry;
    entry.target = folder.path;
    entry.target.push_back(host_name);
    if (S_ISLNK(info.st_mode)) {
        int hops = 0;
        std::optional<HostPath> target = follow_link(folder.path, folder.descriptor(), host_name, hops);
        if (!target || !stat_path(*target, info)) return std::nullopt;  // out of the root, or dangling
        entry.link = true;
        entry.target = std::move(*target);
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return std::nullopt;
    entry.host_name = host_name;
    entry.name = *name;
    entry.directory = S_ISDIR(info.st_mode);
    entry.read_only = (info.st_mode & S_IWUSR) == 0;
    if (!entry.directory) entry.size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(info.st_size);
    entry.modified = info.st_mtime;
    return entry;
}

std::vector<DirEntry> Drive::list(const OpenFolder& folder) const {
    std::vector<DirEntry> entries;
    for (const std::string& host_name : entry_names(folder.descriptor())) {
        std::optional<DirEntry> entry = describe(folder, host_name);
        if (entry) entries.push_back(std::move(*entry));
    }
    // In the order of their DOS names; two host names that differ only in
    // case are one DOS name, and the first of them in byte order stands for it.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        std::string ka = a.name.key(), kb = b.name.key();
        return ka != kb ? ka < kb : a.host_name < b.host_name;
    });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const DirEntry& a, const DirEntry& b) { return a.name.key() == b.name.key(); }),
                  entries.end());
    return entries;
}

// The entry that stands for a DOS name in a folder, by the rule of list():
// the first visible host name in byte order among those with that name.
std::optional<DirEntry> Drive::find(const OpenFolder& folder, const std::string& key) const {
    // The upper-case spelling comes first in byte order of all the ways to
    // write the name, so when it is there it is the entry, and the folder
    // need not be read.
    std::string base = key.substr(0, 8), ext = key.substr(8);
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    std::string upper = ext.empty() ? base : base + "." + ext;
    if (std::optional<DirEntry> entry = describe(folder, upper)) return entry;

    // Otherwise the folder is read for the other spellings: the same letters
    // in another case (and, for a name without extension, a trailing dot).
    std::vector<std::string> candidates;
    for (std::string& host_name : entry_names(folder.descriptor())) {
        bool spelled_alike = ::strcasecmp(host_name.c_str(), upper.c_str()) == 0 ||
                             (ext.empty() && host_name.size() == upper.size() + 1 && host_name.back() == '.' &&
                              ::strncasecmp(host_name.c_str(), upper.c_str(), upper.size()) == 0);
        if (!spelled_alike) continue;
        std::optional<ShortName> name = parse_short_name(host_name, NameForm::HostFile);
        if (name && name->key() == key) candidates.push_back(std::move(host_name));
    }
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& host_name : candidates) {
        if (std::optional<DirEntry> entry = describe(folder, host_name)) return entry;
    }
    return std::nullopt;
}

Result<Location> Drive::locate(std::string_view dos_name, bool pattern) const {
    Result<DosPath> split = split_dos_path(dos_name);
    if (!split) {
        // A name on a drive that does not exist is a path that does not.
        return split.error() == DosError::InvalidDrive ? DosError::PathNotFound : split.error();
    }
    const DosPath& path = split.value();
    Location location;
    location.folder = path.absolute ? std::vector<std::string>{} : current_;
    // The start is walked again: the current directory may have been
    // renamed or replaced since it was entered.
    Result<OpenFolder> start = open_folder(location.folder);
    if (!start) return start.error();
    size_t folders = path.components.size();
    bool names_entry = !path.ends_with_separator && folders > 0;
    if (names_entry) --folders;
    // A ".." goes back up the folders as they were walked: a link to a
    // folder leads back to where the link is.
    bool moved_up = false;
    auto up = [&]() {
        if (location.folder.empty()) return false;
        location.folder.pop_back();
        moved_up = true;
        return true;
    };
    OpenFolder here = start.value();
    auto enter = [&](const std::string& component) -> bool {
        if (moved_up) {
            Result<OpenFolder> again = open_folder(location.folder);
            if (!again) return false;
            here = again.value();
            moved_up = false;
        }
        std::optional<ShortName> name = parse_short_name(component, NameForm::Written);
        if (!name) return false;
        std::optional<DirEntry> entry = find(here, name->key());
        if (!entry || !entry->directory) return false;
        UniqueFd next = entry->link ? open_path(entry->target)
                                    : UniqueFd(::openat(here.descriptor(), entry->host_name.c_str(), kFolderFlags));
        if (!next) return false;
        here = OpenFolder{entry->target, std::make_shared<const UniqueFd>(std::move(next))};
        location.folder.push_back(entry->host_name);
        return true;
    };
    for (size_t i = 0; i < folders; ++i) {
        const std::string& component = path.components[i];
        if (component == ".") continue;
        if (component == "..") {
            if (!up()) return DosError::PathNotFound;
            continue;
        }
        if (!enter(component)) return DosError::PathNotFound;
    }
    const std::string last = names_entry ? path.components.back() : std::string();
    if (last == "..") {
        if (!up()) return DosError::PathNotFound;
    }
    if (moved_up) {
        Result<OpenFolder> again = open_folder(location.folder);
        if (!again) return again.error();
        here = again.value();
    }
    location.open = here;
    if (!names_entry || last == "." || last == "..") return location;  // the folder itself

    if (std::optional<Device> device = device_named(last)) {
        location.device = device;
        return location;
    }
    std::optional<ShortName> name = parse_short_name(last, pattern ? NameForm::Pattern : NameForm::Written);
    if (!name) return DosError::PathNotFound;
    location.name = name;
    if (!name->has_wildcards()) location.entry = find(here, name->key());
    return location;
}

Result<std::vector<std::string>> Drive::change_directory(std::string_view dos_name) {
    Result<Location> location = locate(dos_name);
    if (!location) return location.error();
    std::vector<std::string> folder = location->folder;
    if (location->device) return DosError::PathNotFound;
    if (location->name) {
        if (!location->entry || !location->entry->directory) return DosError::PathNotFound;
        folder.push_back(location->entry->host_name);
    }
    std::vector<std::string> saved = current_;
    current_ = folder;
    if (current_directory().size() > kMaxCurrentDirectory) {
        current_ = saved;
        return DosError::PathNotFound;
    }
    return current_;
}

std::string Drive::current_directory() const {
    std::string out;
    for (const std::string& host_name : current_) {
        if (!out.empty()) out += '\\';
        std::optional<ShortName> name = parse_short_name(host_name, NameForm::HostFile);
        out += name ? name->display() : host_name;
    }
    return out;
}

int Drive::open_entry(const DirEntry& entry, int flags) const {
    if (entry.target.empty()) {
        errno = EISDIR;
        return -1;
    }
    UniqueFd folder = open_path(HostPath(entry.target.begin(), entry.target.end() - 1));
    if (!folder) {
        errno = ENOENT;
        return -1;
    }
    return ::openat(folder.get(), entry.target.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
}

int Drive::create(const Location& location, int flags, mode_t mode) const {
    if (!location.name) {
        errno = EISDIR;
        return -1;
    }
    return ::openat(location.open.descriptor(), location.name->given().c_str(),
                    flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
}

int Drive::remove(const Location& location) {
    if (!location.entry) {
        errno = ENOENT;
        return -1;
    }
    const DirEntry& entry = *location.entry;
    struct stat info {};
    bool found = ::fstatat(location.open.descriptor(), entry.host_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (::unlinkat(location.open.descriptor(), entry.host_name.c_str(), 0) != 0) return -1;
    // A link takes no clusters; a file that is still open keeps its own
    // until it is let go.
    if (!found || !S_ISREG(info.st_mode)) return 0;
    auto held = held_.find({info.st_dev, info.st_ino});
    if (held != held_.end()) {
        held->second.deleted = true;
    } else {
        resized(uint64_t(info.st_size), std::nullopt);
    }
    return 0;
}

int Drive::rename(const Location& from, const Location& to) const {
    if (!from.entry || !to.name) {
        errno = ENOENT;
        return -1;
    }
    const char* old_name = from.entry->host_name.c_str();
    const std::string new_name = to.name->given();
    if (::renameat2(from.open.descriptor(), old_name, to.open.descriptor(), new_name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system that cannot refuse to replace: the check just before.
    struct stat existing {};
    if (::fstatat(to.open.descriptor(), new_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(from.open.descriptor(), old_name, to.open.descriptor(), new_name.c_str());
}

int Drive::set_read_only(const DirEntry& entry, bool read_only) const {
    if (entry.target.empty()) return 0;  // the root: a folder, whose permissions DOS leaves alone
    UniqueFd folder = open_path(HostPath(entry.target.begin(), entry.target.end() - 1));
    if (!folder) {
        errno = ENOENT;
        return -1;
    }
    const char* name = entry.target.back().c_str();
    struct stat info {};
    if (::fstatat(folder.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = EACCES;
        return -1;
    }
    mode_t mode = info.st_mode & 07777;
    mode = read_only ? mode_t(mode & ~0222) : mode_t(mode | S_IWUSR);
    return ::fchmodat(folder.get(), name, mode, AT_SYMLINK_NOFOLLOW);
}

std::time_t Drive::modified(const OpenFolder& folder) const {
    struct stat info {};
    return ::fstat(folder.descriptor(), &info) == 0 ? info.st_mtime : 0;
}

int Drive::open_printer_file(std::string& why) {
    Result<Location> location = locate(std::string("\\") + Printer::kDefaultFileName);
    if (!location || !location->name) {
        why = "not a file name of drive C:";
        return -1;
    }
    std::optional<DirEntry>& entry = location->entry;
    if (entry && (entry->directory || entry->read_only)) {
        why = entry->directory ? "is a folder" : "is read-only";
        return -1;
    }
    if (!entry && !room_for_new_file()) {
        why = "drive C: is full";
        return -1;
    }
    // A link is never followed, even one that stays inside (it may have been
    // renamed here from a folder where it led elsewhere); a FIFO or a device
    // does not hold the open, and is then refused for not being a file.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK;
    const std::string host_name = entry ? entry->host_name : std::string(Printer::kDefaultFileName);
    const int folder = location->open.descriptor();
    int fd = entry ? ::openat(folder, host_name.c_str(), kFlags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY)
                   : create(location.value(), kFlags, 0666);
    if (fd < 0) {
        int open_error = errno;
        struct stat info {};
        bool there = ::fstatat(folder, host_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        // What stands in the way, when something does: a name DOS cannot
        // see (a link out, a FIFO) makes the create find it there.
        if (there && (open_error == EEXIST || open_error == ELOOP || !S_ISREG(info.st_mode)))
            why = kind_of(info.st_mode);
        else
            why = std::strerror(open_error);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = kind_of(info.st_mode);
        ::close(fd);
        return -1;
    }
    if (!entry) resized(std::nullopt, 0);
    printer_hold_.emplace(*this, fd);
    return fd;
}

void Drive::printer_file_closed() { printer_hold_.reset(); }

void Drive::hold(std::pair<dev_t, ino_t> file) { ++held_[file].holders; }

void Drive::let_go(std::pair<dev_t, ino_t> file, int fd) {
    auto held = held_.find(file);
    if (held == held_.end()) return;
    if (--held->second.holders > 0) return;
    if (held->second.deleted) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_nlink == 0) resized(uint64_t(info.st_size), std::nullopt);
    }
    held_.erase(held);
}

// Clusters of 512-byte sectors, as few sectors to a cluster as keep the
// count within 16 bits.
uint64_t Drive::cluster_bytes() const {
    uint64_t sectors = 1;
    while (sectors < kMostSectorsPerCluster && size_ / (sectors * kBytesPerSector) > kMostClusters) sectors *= 2;
    return sectors * kBytesPerSector;
}

uint64_t Drive::clusters_of(std::optional<uint64_t> file_size) const {
    if (!file_size) return 0;
    uint64_t bytes = cluster_bytes();
    return std::max<uint64_t>(1, (*file_size + bytes - 1) / bytes);
}

uint64_t Drive::count_clusters(int folder_fd, int depth, size_t& budget) const {
    uint64_t clusters = 0;
    for (const std::string& host_name : entry_names(folder_fd)) {
        if (budget == 0) break;
        --budget;
        // A link's target is counted where it really is, once.
        struct stat info {};
        if (!parse_short_name(host_name, NameForm::HostFile)) continue;
        if (::fstatat(folder_fd, host_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode)) {
            clusters += clusters_of(uint64_t(info.st_size));
        } else if (S_ISDIR(info.st_mode) && depth < kDeepestFolder) {
            UniqueFd inner(::openat(folder_fd, host_name.c_str(), kFolderFlags));
            if (inner) clusters += count_clusters(inner.get(), depth + 1, budget);
        }
    }
    return clusters;
}

uint64_t Drive::used_clusters() {
    if (!used_) {
        size_t budget = kMostEntriesCounted;
        used_ = count_clusters(root_fd_.get(), 0, budget);
    }
    return *used_;
}

DiskSpace Drive::space() {
    return DiskSpace{uint16_t(cluster_bytes() / kBytesPerSector), kBytesPerSector, uint16_t(free_clusters()),
                     uint16_t(size_ / cluster_bytes())};
}

uint64_t Drive::free_clusters() {
    uint64_t total = size_ / cluster_bytes();
    uint64_t used = used_clusters();
    return total > used ? total - used : 0;
}

bool Drive::room_for_new_file() { return free_clusters() >= clusters_of(0); }

uint64_t Drive::room_to_grow(uint64_t old_size, uint64_t wanted) {
    uint64_t have = clusters_of(old_size) + free_clusters();
    if (clusters_of(wanted) <= have) return wanted;
    return std::max(have * cluster_bytes(), old_size);
}

bool Drive::grow_open_file(int fd, uint64_t bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    uint64_t old_size = uint64_t(info.st_size);
    if (room_to_grow(old_size, old_size + bytes) != old_size + bytes) return false;
    resized(old_size, old_size + bytes);
    return true;
}

void Drive::resized(std::optional<uint64_t> old_size, std::optional<uint64_t> new_size) {
    uint64_t used = used_clusters() - std::min(used_clusters(), clusters_of(old_size));
    used_ = used + clusters_of(new_size);
}

}  // namespace vorne
