#include "dos/drive.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>

namespace vorne {

namespace fs = std::filesystem;

uint8_t DirEntry::attributes() const {
    if (directory) return kAttrDirectory;
    return uint8_t(kAttrArchive | (read_only ? kAttrReadOnly : 0));
}

fs::path Location::host_path() const {
    if (entry) return folder_path / entry->host_name;
    if (name) return folder_path / name->given();
    return folder_path;
}

Drive::Drive(const fs::path& root) {
    std::error_code error;
    root_ = fs::canonical(root, error);
    if (error || !fs::is_directory(root_, error)) {
        throw std::runtime_error(root.string() + ": not a folder");
    }
}

fs::path Drive::folder_path(const std::vector<std::string>& folder) const {
    fs::path path = root_;
    for (const std::string& name : folder) path /= name;
    return path;
}

bool Drive::inside_root(const fs::path& path) const {
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    if (error) return false;
    auto [root_end, real_end] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
    return root_end == root_.end();
}

std::optional<DirEntry> Drive::describe(const fs::path& folder, const std::string& host_name) const {
    std::optional<ShortName> name = parse_short_name(host_name, NameForm::HostFile);
    if (!name) return std::nullopt;
    fs::path path = folder / host_name;
    struct stat link_info {};
    if (::lstat(path.c_str(), &link_info) != 0) return std::nullopt;
    if (S_ISLNK(link_info.st_mode) && !inside_root(path)) return std::nullopt;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;  // a dangling link
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return std::nullopt;
    DirEntry entry;
    entry.host_name = host_name;
    entry.name = *name;
    entry.directory = S_ISDIR(info.st_mode);
    entry.read_only = (info.st_mode & S_IWUSR) == 0;
    if (!entry.directory) entry.size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(info.st_size);
    entry.modified = info.st_mtime;
    return entry;
}

std::vector<DirEntry> Drive::list(const std::vector<std::string>& folder) const {
    fs::path path = folder_path(folder);
    std::vector<DirEntry> entries;
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        std::optional<DirEntry> entry = describe(path, it->path().filename().string());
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

std::optional<DirEntry> Drive::find(const std::vector<std::string>& folder, const std::string& key) const {
    for (DirEntry& entry : list(folder)) {
        if (entry.name.key() == key) return entry;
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
    size_t folders = path.components.size();
    bool names_entry = !path.ends_with_separator && folders > 0;
    if (names_entry) --folders;
    for (size_t i = 0; i < folders; ++i) {
        const std::string& component = path.components[i];
        if (component == ".") continue;
        if (component == "..") {
            if (location.folder.empty()) return DosError::PathNotFound;
            location.folder.pop_back();
            continue;
        }
        std::optional<ShortName> name = parse_short_name(component, NameForm::Written);
        if (!name) return DosError::PathNotFound;
        std::optional<DirEntry> entry = find(location.folder, name->key());
        if (!entry || !entry->directory) return DosError::PathNotFound;
        location.folder.push_back(entry->host_name);
    }
    location.folder_path = folder_path(location.folder);
    if (!names_entry) return location;

    const std::string& last = path.components.back();
    if (last == "." || last == "..") {
        if (last == ".." ) {
            if (location.folder.empty()) return DosError::PathNotFound;
            location.folder.pop_back();
            location.folder_path = folder_path(location.folder);
        }
        return location;  // the folder itself
    }
    if (std::optional<Device> device = device_named(last)) {
        location.device = device;
        return location;
    }
    std::optional<ShortName> name = parse_short_name(last, pattern ? NameForm::Pattern : NameForm::Written);
    if (!name) return DosError::PathNotFound;
    location.name = name;
    if (!name->has_wildcards()) location.entry = find(location.folder, name->key());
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

}  // namespace vorne
