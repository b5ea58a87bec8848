// Drive C: as one host folder. Every DOS name is walked component by
// component through host directory listings, matching 8.3 names without
// regard to case; the host path that comes out is built only from entries
// found that way, so no name reaches outside the folder. Host entries that
// are not valid 8.3 names, that are neither files nor folders, or that are
// symbolic links leading out of the folder do not exist for DOS.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_error.hpp"
#include "dos/dos_name.hpp"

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

struct DirEntry {
    std::string host_name;  // the name on the host, as it is spelled there
    ShortName name;
    bool directory = false;
    bool read_only = false;  // no owner write permission
    uint32_t size = 0;       // bytes, clamped to 32 bits
    std::time_t modified = 0;
    uint8_t attributes() const;
};

// Where a name leads.
struct Location {
    std::vector<std::string> folder;      // host names of the folder, from the root
    std::filesystem::path folder_path;    // that folder on the host
    std::optional<Device> device;         // the name is a device
    std::optional<ShortName> name;        // the last component; empty: the folder itself
    std::optional<DirEntry> entry;        // the entry it names, when one exists

    std::filesystem::path host_path() const;  // of the entry, or of a new one named `name`
};

class Drive {
public:
    // Throws std::runtime_error when `root` is no folder.
    explicit Drive(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return root_; }

    // Back to the root folder as current directory.
    void reset() { current_.clear(); }

    // Walks a DOS name. Folders on the way must exist (PathNotFound); the
    // last component may be missing (entry empty). With `pattern` the last
    // component may hold wildcards.
    Result<Location> locate(std::string_view dos_name, bool pattern = false) const;

    // The visible entries of a folder, in a fixed order.
    std::vector<DirEntry> list(const std::vector<std::string>& folder) const;

    Result<std::vector<std::string>> change_directory(std::string_view dos_name);
    // "SUB\INNER" in upper case, without drive or leading separator.
    std::string current_directory() const;

    std::filesystem::path folder_path(const std::vector<std::string>& folder) const;

    // Whether a host path (an entry found by the walk) stays inside the
    // root once symbolic links are followed.
    bool inside_root(const std::filesystem::path& path) const;

private:
    std::optional<DirEntry> describe(const std::filesystem::path& folder, const std::string& host_name) const;
    std::optional<DirEntry> find(const std::vector<std::string>& folder, const std::string& key) const;

    std::filesystem::path root_;
    std::vector<std::string> current_;  // host names, from the root
};

}  // namespace vorne
