// Drive C: holds: layouts built in a scratch root that try to lead a
// program out of it through links renamed into place, through a current
// directory or a search that outlives its folder, and through the printer
// file; and the drive's size.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "service_rig.hpp"

namespace vorne::test {
namespace {

namespace fs = std::filesystem;

// Everything beside drive C: in the scratch folder, by relative name: the
// kind of each entry, a file's contents, a link's target.
std::map<std::string, std::string> outside_of_drive(const ScratchFolder& folder) {
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(folder.path()); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = fs::relative(it->path(), folder.path()).string();
        if (name == "C" || name.rfind("C/", 0) == 0) {
            if (name == "C") it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink()) {
            seen[name] = "link " + fs::read_symlink(it->path()).string();
            it.disable_recursion_pending();
        } else if (it->is_directory()) {
            seen[name] = "folder";
        } else {
            seen[name] = "file " + folder.read(name);
        }
    }
    return seen;
}

std::set<std::string> host_names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

int rename(ServiceRig& rig, const std::string& from, const std::string& to) {
    rig.put_string(0, from);
    rig.put_string(0x200, to);
    Registers r = rig.dos_call(0x5600, [](Registers& regs) {
        regs.dx = 0;
        regs.di = 0x200;
    });
    return flag_set(r, flag::CF) ? -int(r.ax) : 0;
}

// The names a search finds, starting with 4Eh or going on with 4Fh; the
// search state is in the transfer area at 600h.
std::vector<std::string> search_names(ServiceRig& rig, std::optional<std::string> pattern) {
    std::vector<std::string> names;
    Registers r;
    if (pattern) {
        rig.put_string(0, *pattern);
        rig.dos_call(0x1A00, [](Registers& regs) { regs.dx = 0x600; });
        r = rig.dos_call(0x4E00, [](Registers& regs) {
            regs.dx = 0;
            regs.cx = kAttrDirectory;
        });
    } else {
        r = rig.dos_call(0x4F00);
    }
    while (!flag_set(r, flag::CF)) {
        names.push_back(rig.get_string(kDataSegment, 0x600 + 0x1E));
        r = rig.dos_call(0x4F00);
    }
    return names;
}

// \A\L is a link inside the drive to the file \INFO; beside the drive,
// INFO is a folder holding SECRET.TXT. Renamed to \D, the link leads there.
struct StaleFolderLayout {
    ServiceRig rig;
    StaleFolderLayout() {
        rig.put_file("INFO", "inside");
        rig.put_file("A/KEEP.TXT", "a");
        rig.put_file("D/OWN.TXT", "d");
        rig.folder.write("INFO/SECRET.TXT", "secret");
        EXPECT_EQ(::symlink("../INFO", (rig.root / "A" / "L").c_str()), 0);
    }
    // Moves \D away and the link into its place.
    void swap_in_the_link() {
        ASSERT_EQ(rename(rig, "\\D", "\\E"), 0);
        ASSERT_EQ(rename(rig, "\\A\\L", "\\D"), 0);
        ASSERT_TRUE(fs::is_symlink(rig.root / "D"));
    }
};

TEST(DriveHolds, ACurrentDirectoryReplacedByALinkLeadsNowhere) {
    StaleFolderLayout layout;
    ServiceRig& rig = layout.rig;
    const auto before = outside_of_drive(rig.folder);
    ASSERT_EQ(rig.name_call(0x3B00, "\\D"), 0);
    ASSERT_GE(rig.open("OWN.TXT", 0), 5);
    layout.swap_in_the_link();

    EXPECT_EQ(rig.open("SECRET.TXT", 0), error_of(DosError::PathNotFound));
    EXPECT_EQ(rig.open(".\\SECRET.TXT", 0), error_of(DosError::PathNotFound));
    EXPECT_EQ(rig.create("MADE.TXT"), error_of(DosError::PathNotFound));
    EXPECT_EQ(rig.name_call(0x4100, "SECRET.TXT"), error_of(DosError::PathNotFound));
    EXPECT_EQ(rig.name_call(0x4300, "SECRET.TXT"), error_of(DosError::PathNotFound));
    EXPECT_EQ(rename(rig, "SECRET.TXT", "\\GOT.TXT"), error_of(DosError::PathNotFound));
    EXPECT_EQ(rig.name_call(0x3B00, "."), error_of(DosError::PathNotFound));
    EXPECT_TRUE(search_names(rig, "*.*").empty());
    EXPECT_EQ(outside_of_drive(rig.folder), before);

    // The root is still there, and from it the drive as it is now.
    EXPECT_EQ(rig.name_call(0x3B00, "\\E"), 0);
    EXPECT_GE(rig.open("OWN.TXT", 0), 5);
    EXPECT_EQ(rig.name_call(0x3B00, "\\D"), error_of(DosError::PathNotFound));
}

TEST(DriveHolds, ASearchWhoseFolderIsReplacedFindsNoMore) {
    StaleFolderLayout layout;
    ServiceRig& rig = layout.rig;
    rig.put_file("D/TWO.TXT", "2");
    const auto before = outside_of_drive(rig.folder);
    rig.put_string(0, "\\D\\*.*");
    rig.dos_call(0x1A00, [](Registers& regs) { regs.dx = 0x600; });
    Registers first = rig.dos_call(0x4E00, [](Registers& regs) { regs.dx = 0; });
    ASSERT_FALSE(flag_set(first, flag::CF));
    EXPECT_EQ(rig.get_string(kDataSegment, 0x600 + 0x1E), "OWN.TXT");
    layout.swap_in_the_link();

    EXPECT_TRUE(search_names(rig, std::nullopt).empty());
    EXPECT_EQ(outside_of_drive(rig.folder), before);
}

TEST(DriveHolds, AFolderRenamedUnderTheCurrentDirectoryIsNotFollowed) {
    ServiceRig rig;
    rig.put_file("D/IN.TXT", "in");
    ASSERT_EQ(rig.name_call(0x3B00, "D"), 0);
    ASSERT_EQ(rename(rig, "\\D", "\\E"), 0);
    EXPECT_EQ(rig.open("IN.TXT", 0), error_of(DosError::PathNotFound));
    EXPECT_EQ(rig.create("NEW.TXT"), error_of(DosError::PathNotFound));
    EXPECT_EQ(host_names(rig.root / "E"), std::set<std::string>{"IN.TXT"});
}

// A link stands for what it leads to while every step stays inside the
// drive, however it is written; a link that leads out is not there.
TEST(DriveHolds, ALinkIsFollowedOnlyWhileItStaysInside) {
    ServiceRig rig;
    rig.put_file("REAL.TXT", "inside");
    rig.put_file("SUB/DEEP.TXT", "deep");
    rig.folder.write("OUTSIDE.TXT", "outside");
    const std::string root_name = rig.root.filename().string();
    const std::pair<std::string, bool> cases[] = {
        {"REAL.TXT", true},
        {"./SUB/../REAL.TXT", true},
        {"../" + root_name + "/REAL.TXT", true},  // out along the root's own path, and back
        {rig.root.string() + "/REAL.TXT", true},
        {rig.root.string() + "/SUB/../REAL.TXT", true},
        {"SUB/CHAIN.TXT", true},  // a link to a link
        {"../OUTSIDE.TXT", false},
        {rig.folder.path().string() + "/OUTSIDE.TXT", false},
        {"../" + root_name + "/../OUTSIDE.TXT", false},
        {"SUB/../../OUTSIDE.TXT", false},
        {"LOOP.TXT", false},
        {"MISSING.TXT", false},
    };
    ASSERT_EQ(::symlink("../REAL.TXT", (rig.root / "SUB" / "CHAIN.TXT").c_str()), 0);
    ASSERT_EQ(::symlink("LOOP.TXT", (rig.root / "LOOP.TXT").c_str()), 0);
    for (const auto& [target, inside] : cases) {
        std::error_code ignored;
        fs::remove(rig.root / "LINK.TXT", ignored);
        ASSERT_EQ(::symlink(target.c_str(), (rig.root / "LINK.TXT").c_str()), 0);
        int handle = rig.open("LINK.TXT", 0);
        if (inside) {
            ASSERT_GE(handle, 5) << target;
            EXPECT_EQ(rig.read(handle, 10), "inside") << target;
            rig.close(handle);
        } else {
            EXPECT_EQ(handle, error_of(DosError::FileNotFound)) << target;
        }
    }
    // A folder reached through a link to it.
    fs::remove(rig.root / "LINK.TXT");
    ASSERT_EQ(::symlink((rig.root / "SUB").c_str(), (rig.root / "INTO").c_str()), 0);
    int deep = rig.open("INTO\\DEEP.TXT", 0);
    ASSERT_GE(deep, 5);
    EXPECT_EQ(rig.read(deep, 10), "deep");
    ASSERT_EQ(rig.name_call(0x3B00, "INTO"), 0);
    EXPECT_GE(rig.open("DEEP.TXT", 0), 5);
    EXPECT_GE(rig.open("..\\REAL.TXT", 0), 5);  // back up the way it came
}

// Something else on the host swaps the folder \SUB and a link that leads
// out of the drive into each other's places, over and over, while a program
// works through the folder with every service that takes a name: nothing
// beside the drive is made, changed or removed. The outside folder holds
// files of the same names for the services to find, were they led there.
TEST(DriveHolds, AFolderSwappedForALinkBetweenCheckAndUseLeadsNowhere) {
    ServiceRig rig;
    rig.put_file("SUB/KEEP.TXT", "inside");
    rig.folder.write("OUTSIDE/KEEP.TXT", "outside");
    rig.folder.write("OUTSIDE/GONE.TXT", "outside");
    ASSERT_EQ(::symlink("../OUTSIDE", (rig.root / "SUB.link").c_str()), 0);
    const auto before = outside_of_drive(rig.folder);

    std::atomic<bool> done = false;
    std::atomic<int> swaps = 0;
    std::thread host([&] {
        const std::string sub = (rig.root / "SUB").string(), link = (rig.root / "SUB.link").string();
        while (!done) {
            if (::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
        }
    });
    constexpr int kRounds = 1500;
    for (int round = 0; round < kRounds; ++round) {
        int made = rig.create("SUB\\RACE.TXT");
        if (made >= 5) {
            rig.write(made, "race");
            rig.close(made);
        }
        int kept = rig.open("SUB\\KEEP.TXT", 1);
        if (kept >= 5) {
            rig.write(kept, "changed");
            rig.close(kept);
        }
        rig.name_call(0x4301, "SUB\\KEEP.TXT");  // 43h with CX 0: not read-only
        rename(rig, "SUB\\RACE.TXT", "SUB\\GONE.TXT");
        rig.name_call(0x4100, "SUB\\GONE.TXT");
        rig.name_call(0x4100, "SUB\\RACE.TXT");
        // The same through the current directory and a search.
        if (rig.name_call(0x3B00, "SUB") == 0) {
            int inner = rig.create("RACE.TXT");
            if (inner >= 5) rig.close(inner);
            search_names(rig, "*.*");
            rig.name_call(0x4100, "RACE.TXT");
            rig.name_call(0x3B00, "\\");
        }
    }
    done = true;
    host.join();
    EXPECT_GT(swaps.load(), kRounds);  // the swaps raced the services throughout
    EXPECT_EQ(outside_of_drive(rig.folder), before);
}

// A file deleted while a handle holds it open keeps its clusters until the
// handle is closed, as its bytes stay on the host until then: filling the
// disk again behind such a file finds it full.
TEST(DriveHolds, AFileDeletedWhileOpenCountsUntilItIsClosed) {
    ServiceRig rig(RigOptions{.drive_size = 4 << 20});
    auto free_clusters = [&] { return rig.dos_call(0x3600, [](Registers& regs) { regs.dx = 0; }).bx; };
    const uint16_t all = free_clusters();
    const std::string block(32768, 'f');
    auto fill = [&](const char* name) {
        int handle = rig.create(name);
        while (handle >= 5 && rig.write(handle, block) > 0) {
        }
        return handle;
    };
    int first = fill("FILL.DAT");
    ASSERT_GE(first, 5);
    int reader = rig.open("FILL.DAT", 0);  // two handles on the one file
    ASSERT_GE(reader, 5);
    ASSERT_EQ(rig.name_call(0x4100, "FILL.DAT"), 0);
    EXPECT_FALSE(rig.folder.exists("C/FILL.DAT"));
    EXPECT_EQ(free_clusters(), 0);
    EXPECT_EQ(fill("AGAIN.DAT"), error_of(DosError::AccessDenied));  // no room for a new file
    EXPECT_EQ(rig.write(first, "x"), 0);                              // nor for more of the deleted one
    rig.close(first);
    EXPECT_EQ(free_clusters(), 0);  // the reader still holds it
    rig.close(reader);
    EXPECT_EQ(free_clusters(), all);
    int again = fill("AGAIN.DAT");
    ASSERT_GE(again, 5);
    EXPECT_EQ(free_clusters(), 0);
    rig.close(again);
    ASSERT_EQ(rig.name_call(0x4100, "AGAIN.DAT"), 0);  // closed: its clusters are free at once
    EXPECT_EQ(free_clusters(), all);
}

// The default printer file: every way of putting something other than a
// plain file at \PRINTER.OUT, and what the printer then does.
TEST(DriveHolds, ThePrinterFileIsAPlainFileOfTheDrive) {
    struct Case {
        const char* layout;
        std::function<void(ServiceRig&)> build;
        const char* refused;  // the reason given, or null when it prints
    };
    auto link = [](const char* target, const char* name) {
        return [=](ServiceRig& rig) { ASSERT_EQ(::symlink(target, (rig.root / name).c_str()), 0); };
    };
    const Case cases[] = {
        {"nothing there yet", [](ServiceRig&) {}, nullptr},
        {"a file of another case", [](ServiceRig& rig) { rig.put_file("printer.out", "old "); }, nullptr},
        {"a link out of the drive", link("../INFILE.TXT", "PRINTER.OUT"), "is a symbolic link"},
        {"a dangling link out", link("../MADE.TXT", "PRINTER.OUT"), "is a symbolic link"},
        {"a link inside the drive", link("REAL.TXT", "PRINTER.OUT"), "is a symbolic link"},
        {"a FIFO", [](ServiceRig& rig) { ASSERT_EQ(::mkfifo((rig.root / "PRINTER.OUT").c_str(), 0666), 0); }, "is a FIFO"},
        {"a folder", [](ServiceRig& rig) { fs::create_directory(rig.root / "PRINTER.OUT"); }, "is a folder"},
        {"a read-only file",
         [](ServiceRig& rig) {
             rig.put_file("PRINTER.OUT", "");
             fs::permissions(rig.root / "PRINTER.OUT", fs::perms::owner_read);
         },
         "is read-only"},
        {"an inside link renamed into place",
         [](ServiceRig& rig) {
             rig.put_file("INFILE.TXT", "inside");
             rig.put_file("SUB/X", "");
             ASSERT_EQ(::symlink("../INFILE.TXT", (rig.root / "SUB" / "REL").c_str()), 0);
             ASSERT_EQ(rename(rig, "SUB\\REL", "\\PRINTER.OUT"), 0);
         },
         "is a symbolic link"},
    };
    for (const Case& c : cases) {
        ServiceRig rig(RigOptions{.default_printer = true});
        rig.folder.write("INFILE.TXT", "outside");
        rig.put_file("REAL.TXT", "real");
        c.build(rig);
        const auto before = outside_of_drive(rig.folder);
        rig.dos_call(0x0500, [](Registers& r) { r.dx = 'P'; });
        EXPECT_EQ(rig.write(4, "Q"), 1) << c.layout;  // a printer fault never fails the program
        rig.printer.close();
        EXPECT_EQ(outside_of_drive(rig.folder), before) << c.layout;
        EXPECT_EQ(rig.file("REAL.TXT"), "real") << c.layout;
        if (!c.refused) {
            EXPECT_EQ(rig.printer.error(), "") << c.layout;
            std::string name = rig.folder.exists("C/printer.out") ? "printer.out" : "PRINTER.OUT";
            EXPECT_EQ(rig.file(name), c.layout == std::string("nothing there yet") ? "PQ" : "old PQ");
        } else {
            EXPECT_EQ(rig.printer.error(), std::string("printer file C:\\PRINTER.OUT: ") + c.refused) << c.layout;
        }
    }
}

TEST(DriveHolds, DiskSpaceReportsTheDrivesSize) {
    struct Case {
        uint64_t size;
        uint16_t sectors_per_cluster;
        uint16_t total_clusters;
    };
    const Case cases[] = {
        {1 << 20, 1, 2048},
        {uint64_t(1) << 30, 64, 32768},
        {Drive::kLargestSize, 64, 65504},
    };
    for (const Case& c : cases) {
        ServiceRig rig(RigOptions{.drive_size = c.size});
        rig.put_file("SIX.TXT", std::string(70000, 'x'));  // taken: 70000 bytes in whole clusters
        Registers r = rig.dos_call(0x3600, [](Registers& regs) { regs.dx = 3; });
        uint32_t cluster = uint32_t(c.sectors_per_cluster) * 512;
        EXPECT_EQ(r.ax, c.sectors_per_cluster) << c.size;
        EXPECT_EQ(r.cx, 512) << c.size;
        EXPECT_EQ(r.dx, c.total_clusters) << c.size;
        EXPECT_EQ(r.bx, c.total_clusters - (70000 + cluster - 1) / cluster) << c.size;
    }
    ServiceRig rig;
    EXPECT_EQ(rig.dos_call(0x3600, [](Registers& regs) { regs.dx = 1; }).ax, 0xFFFF);  // A:
    EXPECT_EQ(rig.dos_call(0x3600, [](Registers& regs) { regs.dx = 0; }).cx, 512);    // the current drive
    EXPECT_THROW(Drive(rig.root, Drive::kLargestSize + 1), std::runtime_error);
}

TEST(DriveHolds, WritesStopWhereTheDriveIsFull) {
    ServiceRig rig(RigOptions{.drive_size = 1 << 20});  // 2048 clusters of 512 bytes
    auto free_clusters = [&] { return rig.dos_call(0x3600, [](Registers& regs) { regs.dx = 0; }).bx; };
    const std::string block(32768, 'b');
    int big = rig.create("BIG.DAT");
    ASSERT_GE(big, 5);
    EXPECT_EQ(free_clusters(), 2047);  // a file takes a cluster from the start
    uint64_t written = 0;
    for (int i = 0; i < 40; ++i) {
        int put = rig.write(big, block);
        ASSERT_GE(put, 0);
        written += uint64_t(put);
        if (put < int(block.size())) break;
    }
    EXPECT_EQ(written, 2048u * 512u);  // the file's first cluster holds its first bytes
    EXPECT_EQ(free_clusters(), 0);
    EXPECT_EQ(rig.write(big, "x"), 0);  // full: nothing written, and no error
    EXPECT_EQ(rig.create("MORE.DAT"), error_of(DosError::AccessDenied));
    EXPECT_EQ(rig.seek(big, 0, 4 << 20), 4 << 20);
    EXPECT_EQ(rig.write(big, ""), error_of(DosError::AccessDenied));  // no room to extend
    EXPECT_EQ(fs::file_size(rig.root / "BIG.DAT"), written);

    // Overwriting takes no room; cutting the file gives its clusters back.
    EXPECT_EQ(rig.seek(big, 0, 0), 0);
    EXPECT_EQ(rig.write(big, "over"), 4);
    EXPECT_EQ(rig.seek(big, 0, 1024), 1024);
    EXPECT_EQ(rig.write(big, ""), 0);
    EXPECT_EQ(free_clusters(), 2046);
    rig.close(big);
    EXPECT_EQ(rig.name_call(0x4100, "BIG.DAT"), 0);
    EXPECT_EQ(free_clusters(), 2048);
    int again = rig.create("MORE.DAT");
    ASSERT_GE(again, 5);
    EXPECT_EQ(rig.write(again, block), int(block.size()));
}

TEST(DriveHolds, ThePrinterFileStopsWhereTheDriveIsFull) {
    // The drive filled up, then cut back to leave this many clusters free:
    // none for the printer file itself, or three (its own and 1536 bytes).
    for (uint32_t left : {0u, 3u}) {
        ServiceRig rig(RigOptions{.default_printer = true, .drive_size = 1 << 20});
        int filler = rig.create("FILL.DAT");
        ASSERT_GE(filler, 5);
        const std::string block(32768, 'f');
        while (rig.write(filler, block) == int(block.size())) {
        }
        ASSERT_EQ(rig.seek(filler, 0, int32_t(2048 - left) * 512), int32_t(2048 - left) * 512);
        ASSERT_EQ(rig.write(filler, ""), 0);
        for (int i = 0; i < 5000; ++i) rig.dos_call(0x0500, [](Registers& r) { r.dx = 'p'; });
        rig.printer.close();
        EXPECT_EQ(rig.printer.error(), "printer file C:\\PRINTER.OUT: drive C: is full") << left;
        EXPECT_EQ(rig.folder.exists("C/PRINTER.OUT"), left > 0);
        if (left > 0) {
            EXPECT_LE(fs::file_size(rig.root / "PRINTER.OUT"), 1536u);
        }
    }
}

}  // namespace
}  // namespace vorne::test
