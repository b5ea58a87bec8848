// How long drive C: takes to look names up in a large folder: creating
// files one after another (each name looked up first, as DOS 3Ch does) and
// finding existing names, in upper case and in another case.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos/drive.hpp"

namespace fs = std::filesystem;

namespace {

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string name_of(int i, bool upper) {
    char text[16];
    std::snprintf(text, sizeof text, upper ? "F%07d.DAT" : "f%07d.dat", i);
    return text;
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "vorne-bench-drive-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path root = pattern;
    constexpr int kFiles = 4000;
    constexpr int kLookups = 4000;
    {
        vorne::Drive drive(root);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFiles; ++i) {
            vorne::Result<vorne::Location> location = drive.locate(name_of(i, true));
            if (!location || location->entry) return 1;
            int fd = drive.create(location.value(), O_WRONLY, 0644);
            if (fd < 0) return 1;
            ::close(fd);
        }
        std::printf("create %d files in one folder: %.1f ms\n", kFiles, milliseconds_since(start));

        for (bool upper : {true, false}) {
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < kLookups; ++i) {
                vorne::Result<vorne::Location> location = drive.locate(name_of(i * 7 % kFiles, upper));
                if (!location || !location->entry) return 1;
            }
            std::printf("find %d names written in %s case among %d: %.1f ms\n", kLookups, upper ? "upper" : "lower",
                        kFiles, milliseconds_since(start));
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
