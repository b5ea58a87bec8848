// The DOS file services on a scratch drive C:: handles, names, devices,
// the directory search and the current directory.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "service_rig.hpp"

namespace vorne::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> host_names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(DosFiles, WritesReadsBackAndSeeks) {
    ServiceRig rig;
    int handle = rig.create("DATA.TXT");
    ASSERT_GE(handle, 5);
    EXPECT_EQ(rig.write(handle, "hello world"), 11);
    EXPECT_EQ(rig.seek(handle, 0, 0), 0);
    EXPECT_EQ(rig.read(handle, 5), "hello");
    EXPECT_EQ(rig.seek(handle, 1, 1), 6);
    EXPECT_EQ(rig.read(handle, 100), "world");
    EXPECT_EQ(rig.read(handle, 100), "");  // at the end: 0 bytes, no error
    EXPECT_EQ(rig.seek(handle, 2, -5), 6);
    EXPECT_EQ(rig.write(handle, "there"), 5);
    EXPECT_EQ(rig.seek(handle, 2, 0), 11);
    EXPECT_EQ(rig.close(handle), 0);
    EXPECT_EQ(rig.file("DATA.TXT"), "hello there");

    handle = rig.open("DATA.TXT", 0);
    ASSERT_GE(handle, 5);
    EXPECT_EQ(rig.read(handle, 64), "hello there");
}

// Reads of a few bytes are served from a block read ahead; every byte a
// program reads is still the file's as it stands, whatever another handle
// wrote, cut or created since, and wherever the reader seeks.
TEST(DosFiles, SmallReadsSeeEveryChangeToTheFile) {
    ServiceRig rig;
    std::string model(10000, ' ');
    for (size_t i = 0; i < model.size(); ++i) model[i] = char('a' + i % 23);
    rig.put_file("BOOK.TXT", model);
    const int reader = rig.open("BOOK.TXT", 0);
    const int writer = rig.open("BOOK.TXT", 1);
    ASSERT_GE(reader, 5);
    ASSERT_GE(writer, 5);
    size_t at = 0;
    auto read_bytes = [&](uint16_t count) {
        const std::optional<std::string> got = rig.read(reader, count);
        ASSERT_TRUE(got.has_value());
        const std::string expected = at < model.size() ? model.substr(at, count) : "";
        EXPECT_EQ(*got, expected) << "at " << at;
        at += got->size();
    };
    for (int i = 0; i < 300; ++i) read_bytes(1);
    // Another handle writes just ahead of the reader, and far ahead.
    ASSERT_EQ(rig.seek(writer, 0, 305), 305);
    EXPECT_EQ(rig.write(writer, "CHANGED"), 7);
    model.replace(305, 7, "CHANGED");
    ASSERT_EQ(rig.seek(writer, 0, 6000), 6000);
    EXPECT_EQ(rig.write(writer, "LATER"), 5);
    model.replace(6000, 5, "LATER");
    for (int i = 0; i < 20; ++i) read_bytes(1);
    // Back, across a block, and a large read.
    ASSERT_EQ(rig.seek(reader, 0, 4090), 4090);
    at = 4090;
    for (int i = 0; i < 12; ++i) read_bytes(1);
    read_bytes(3000);
    read_bytes(3);
    // Cut short behind the reader's place, then grown again.
    ASSERT_EQ(rig.seek(writer, 0, 7200), 7200);
    EXPECT_EQ(rig.write(writer, ""), 0);
    model.resize(7200);
    ASSERT_EQ(rig.seek(reader, 0, 7190), 7190);
    at = 7190;
    for (int i = 0; i < 15; ++i) read_bytes(1);
    EXPECT_EQ(rig.write(writer, "MORE"), 4);
    model += "MORE";
    for (int i = 0; i < 6; ++i) read_bytes(1);
    // Made anew by a create under another handle: empty, then new text.
    ASSERT_EQ(rig.seek(reader, 0, 0), 0);
    at = 0;
    read_bytes(1);
    const int maker = rig.create("BOOK.TXT");
    ASSERT_GE(maker, 5);
    model.clear();
    read_bytes(1);
    ASSERT_EQ(rig.seek(reader, 0, 0), 0);
    at = 0;
    EXPECT_EQ(rig.write(maker, "fresh"), 5);
    model = "fresh";
    for (int i = 0; i < 6; ++i) read_bytes(1);
}

TEST(DosFiles, CreateTruncatesAnExistingFile) {
    ServiceRig rig;
    rig.put_file("OLD.TXT", "previous contents");
    int handle = rig.create("OLD.TXT");
    ASSERT_GE(handle, 5);
    EXPECT_EQ(rig.file("OLD.TXT"), "");
    EXPECT_EQ(rig.write(handle, "new"), 3);
    rig.close(handle);
    EXPECT_EQ(rig.file("OLD.TXT"), "new");
}

TEST(DosFiles, WriteOfNothingMakesThePositionTheEnd) {
    struct Case {
        int32_t position;
        std::string after;
    };
    const Case cases[] = {
        {3, "abc"},
        {6, "abcdef"},
        {0, ""},
        {9, std::string("abcdef\0\0\0", 9)},
    };
    for (const Case& c : cases) {
        ServiceRig rig;
        rig.put_file("SIZE.DAT", "abcdef");
        int handle = rig.open("SIZE.DAT");
        ASSERT_GE(handle, 5);
        ASSERT_EQ(rig.seek(handle, 0, c.position), c.position);
        EXPECT_EQ(rig.write(handle, ""), 0) << c.position;
        EXPECT_EQ(rig.seek(handle, 2, 0), int64_t(c.after.size())) << c.position;
        rig.close(handle);
        EXPECT_EQ(rig.file("SIZE.DAT"), c.after) << c.position;
    }
}

TEST(DosFiles, NamesMatchWithoutRegardToCase) {
    ServiceRig rig;
    rig.put_file("MixCase.Txt", "top");
    rig.put_file("Sub/Inner.dat", "inner");
    const std::pair<const char*, const char*> cases[] = {
        {"MIXCASE.TXT", "top"},    {"mixcase.txt", "top"},     {"c:mixcase.txt", "top"},
        {"C:\\MIXCASE.TXT", "top"}, {"c:/mixCASE.txt", "top"}, {"SUB\\INNER.DAT", "inner"},
        {"sub/inner.DAT", "inner"},  {"\\Sub\\.\\INNER.dat", "inner"}, {"SUB\\..\\MIXCASE.TXT", "top"},
    };
    for (const auto& [name, contents] : cases) {
        int handle = rig.open(name, 0);
        ASSERT_GE(handle, 5) << name;
        EXPECT_EQ(rig.read(handle, 64), contents) << name;
        rig.close(handle);
    }
}

TEST(DosFiles, CreatedFileKeepsItsCaseAndExistingOnesTheirs) {
    ServiceRig rig;
    rig.put_file("UPPER.txt", "x");
    ASSERT_GE(rig.create("NewFile.Txt"), 5);
    ASSERT_GE(rig.create("upper.TXT"), 5);
    EXPECT_EQ(host_names(rig.root), (std::set<std::string>{"NewFile.Txt", "UPPER.txt"}));
}

TEST(DosFiles, LongNamesAreCutToEightDotThree) {
    ServiceRig rig;
    ASSERT_GE(rig.create("VeryLongName.Text"), 5);
    EXPECT_EQ(host_names(rig.root), (std::set<std::string>{"VeryLong.Tex"}));
    EXPECT_GE(rig.open("VERYLONGNAMES.TEXTS"), 5);  // cut the same way, so the same file
}

TEST(DosFiles, HostNamesThatAreNot83AreInvisible) {
    ServiceRig rig;
    rig.put_file("longfilename.txt", "x");
    rig.put_file("a b.txt", "x");
    rig.put_file(".hidden", "x");
    EXPECT_EQ(rig.open("LONGFILENAME.TXT"), error_of(DosError::FileNotFound));  // is LONGFILE.TXT
    EXPECT_EQ(rig.open("a b.txt"), error_of(DosError::PathNotFound));
    EXPECT_EQ(rig.open(".hidden"), error_of(DosError::PathNotFound));
}

TEST(DosFiles, ReadOnlyFilesRefuseWriting) {
    ServiceRig rig;
    rig.put_file("LOCKED.SCR", "kept");
    ASSERT_EQ(::chmod((rig.root / "LOCKED.SCR").c_str(), 0444), 0);
    // Permission bits decide, so that this holds even for root.
    EXPECT_EQ(rig.open("LOCKED.SCR", 1), error_of(DosError::AccessDenied));
    EXPECT_EQ(rig.open("LOCKED.SCR", 2), error_of(DosError::AccessDenied));
    EXPECT_EQ(rig.create("LOCKED.SCR"), error_of(DosError::AccessDenied));
    EXPECT_EQ(rig.name_call(0x4100, "LOCKED.SCR"), error_of(DosError::AccessDenied));
    int reader = rig.open("LOCKED.SCR", 0);
    ASSERT_GE(reader, 5);
    EXPECT_EQ(rig.write(reader, "x"), error_of(DosError::AccessDenied));
    EXPECT_EQ(rig.read(reader, 10), "kept");
    EXPECT_EQ(rig.file("LOCKED.SCR"), "kept");

    rig.put_string(0, "LOCKED.SCR");
    Registers attributes = rig.dos_call(0x4300, [](Registers& r) { r.dx = 0; });
    EXPECT_FALSE(flag_set(attributes, flag::CF));
    EXPECT_EQ(attributes.cx & kAttrReadOnly, kAttrReadOnly);
    Registers cleared = rig.dos_call(0x4301, [](Registers& r) {
        r.dx = 0;
        r.cx = kAttrArchive;
    });
    EXPECT_FALSE(flag_set(cleared, flag::CF));
    EXPECT_GE(rig.open("LOCKED.SCR", 2), 5);
}

TEST(DosFiles, OpenChecksItsAccessCode) {
    ServiceRig rig;
    rig.put_file("A.TXT", "a");
    EXPECT_EQ(rig.open("A.TXT", 3), error_of(DosError::InvalidAccessCode));
    int writer = rig.open("A.TXT", 1);
    ASSERT_GE(writer, 5);
    DosError error{};
    EXPECT_EQ(rig.read(writer, 1, &error), std::nullopt);
    EXPECT_EQ(error, DosError::AccessDenied);
}

TEST(DosFiles, NamesCannotReachOutsideTheFolder) {
    ServiceRig rig;
    rig.folder.write("OUTSIDE.TXT", "secret");
    rig.put_file("SUB/X.TXT", "x");
    struct Case {
        const char* name;
        DosError error;
    };
    const Case cases[] = {
        {"..\\OUTSIDE.TXT", DosError::PathNotFound},
        {"../OUTSIDE.TXT", DosError::PathNotFound},
        {"\\..\\OUTSIDE.TXT", DosError::PathNotFound},
        {"C:\\..\\OUTSIDE.TXT", DosError::PathNotFound},
        {"SUB\\..\\..\\OUTSIDE.TXT", DosError::PathNotFound},
        {"D:\\OUTSIDE.TXT", DosError::PathNotFound},
        {"A:OUTSIDE.TXT", DosError::PathNotFound},
        {"\\\\server\\OUTSIDE.TXT", DosError::PathNotFound},
        {"SUB\\\\X.TXT", DosError::PathNotFound},
        {"OUT|SIDE.TXT", DosError::PathNotFound},
        {"OUT*.TXT", DosError::PathNotFound},
        {"...", DosError::PathNotFound},
        {"A.B.C", DosError::PathNotFound},
        {"", DosError::PathNotFound},
        {"SUB\\", DosError::PathNotFound},
        {"SUB", DosError::AccessDenied},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rig.open(c.name, 0), error_of(c.error)) << '"' << c.name << '"';
        EXPECT_LT(rig.create(c.name), 0) << '"' << c.name << '"';
    }
    EXPECT_EQ(host_names(rig.root), std::set<std::string>{"SUB"});
    // The plain name is a file of drive C:, and a new one.
    EXPECT_EQ(rig.open("OUTSIDE.TXT", 0), error_of(DosError::FileNotFound));
    EXPECT_GE(rig.create("OUTSIDE.TXT"), 5);
    EXPECT_EQ(rig.file("OUTSIDE.TXT"), "");
    EXPECT_EQ(rig.folder.read("OUTSIDE.TXT"), "secret");
}

TEST(DosFiles, AbsoluteHostPathsStayOnDriveC) {
    ServiceRig rig;
    rig.folder.write("OUTSIDE.TXT", "secret");
    std::string absolute = (rig.folder.path() / "OUTSIDE.TXT").string();
    EXPECT_EQ(rig.open(absolute, 0), error_of(DosError::PathNotFound));
    EXPECT_LT(rig.create(absolute), 0);
    EXPECT_EQ(rig.folder.read("OUTSIDE.TXT"), "secret");
}

TEST(DosFiles, NameWithoutTerminatorIsRefused) {
    ServiceRig rig;
    rig.put_bytes(0, std::string(Dos::kMaxPathBytes, 'A'));
    Registers r = rig.dos_call(0x3D00, [](Registers& regs) { regs.dx = 0; });
    EXPECT_TRUE(flag_set(r, flag::CF));
    EXPECT_EQ(r.ax, uint16_t(DosError::PathNotFound));
}

TEST(DosFiles, SymbolicLinksLeadingOutAreNotFollowed) {
    ServiceRig rig;
    rig.folder.write("OUTSIDE.TXT", "secret");
    rig.put_file("REAL.TXT", "inside");
    ASSERT_EQ(::symlink("../OUTSIDE.TXT", (rig.root / "LINK.TXT").c_str()), 0);
    ASSERT_EQ(::symlink("..", (rig.root / "UP").c_str()), 0);
    ASSERT_EQ(::symlink("REAL.TXT", (rig.root / "ALIAS.TXT").c_str()), 0);
    ASSERT_EQ(::symlink("../MADE.TXT", (rig.root / "DANGLE.TXT").c_str()), 0);

    EXPECT_EQ(rig.open("LINK.TXT", 0), error_of(DosError::FileNotFound));
    EXPECT_LT(rig.create("LINK.TXT"), 0);
    EXPECT_EQ(rig.open("UP\\OUTSIDE.TXT", 0), error_of(DosError::PathNotFound));
    EXPECT_EQ(rig.name_call(0x3B00, "UP"), error_of(DosError::PathNotFound));
    EXPECT_LT(rig.create("DANGLE.TXT"), 0);
    EXPECT_FALSE(rig.folder.exists("MADE.TXT"));
    EXPECT_EQ(rig.folder.read("OUTSIDE.TXT"), "secret");

    int alias = rig.open("ALIAS.TXT", 0);  // a link that stays inside is a file like any other
    ASSERT_GE(alias, 5);
    EXPECT_EQ(rig.read(alias, 10), "inside");
}

TEST(DosFiles, SpecialHostFilesDoNotExist) {
    ServiceRig rig;
    ASSERT_EQ(::mkfifo((rig.root / "PIPE").c_str(), 0666), 0);
    EXPECT_EQ(rig.open("PIPE", 0), error_of(DosError::FileNotFound));
    EXPECT_LT(rig.create("PIPE"), 0);  // and a create does not open it either
}

TEST(DosFiles, TwentyHandlesAtMost) {
    ServiceRig rig;
    rig.put_file("MANY.TXT", "m");
    std::vector<int> handles;
    for (int i = 0; i < FileTable::kHandles - FileTable::kStandardHandles; ++i) {
        int handle = rig.open("MANY.TXT", 0);
        ASSERT_EQ(handle, 5 + i);
        handles.push_back(handle);
    }
    EXPECT_EQ(rig.open("MANY.TXT", 0), error_of(DosError::TooManyOpenFiles));
    EXPECT_EQ(rig.create("OTHER.TXT"), error_of(DosError::TooManyOpenFiles));
    EXPECT_FALSE(rig.folder.exists("C/OTHER.TXT"));
    EXPECT_EQ(rig.close(handles[3]), 0);
    EXPECT_EQ(rig.open("MANY.TXT", 0), handles[3]);  // the lowest free handle
}

TEST(DosFiles, InvalidHandlesAreRefused) {
    ServiceRig rig;
    rig.put_file("A.TXT", "a");
    int handle = rig.open("A.TXT");
    ASSERT_GE(handle, 5);
    ASSERT_EQ(rig.close(handle), 0);
    for (int bad : {handle, 19, 20, 99, 0xFFFF}) {
        EXPECT_EQ(rig.close(bad), error_of(DosError::InvalidHandle)) << bad;
        DosError error{};
        EXPECT_EQ(rig.read(bad, 1, &error), std::nullopt) << bad;
        EXPECT_EQ(error, DosError::InvalidHandle) << bad;
        EXPECT_EQ(rig.write(bad, "x"), error_of(DosError::InvalidHandle)) << bad;
        EXPECT_EQ(rig.seek(bad, 0, 0), error_of(DosError::InvalidHandle)) << bad;
    }
}

TEST(DosFiles, DeviceNamesOpenDevices) {
    ServiceRig rig;
    rig.put_file("SUB/X.TXT", "x");
    for (const char* name : {"CON", "con.txt", "CON:", "C:\\SUB\\CON"}) {
        rig.frontend.output.clear();
        int handle = rig.open(name, 1);
        ASSERT_GE(handle, 5) << name;
        EXPECT_EQ(rig.write(handle, "hi"), 2);
        EXPECT_EQ(rig.frontend.output, "hi") << name;
        rig.close(handle);
    }
    for (const char* name : {"NUL", "nul.dat", "SUB\\NUL"}) {
        int handle = rig.open(name, 2);
        ASSERT_GE(handle, 5) << name;
        EXPECT_EQ(rig.write(handle, "gone"), 4);
        EXPECT_EQ(rig.read(handle, 10), "") << name;
        rig.close(handle);
    }
    EXPECT_EQ(rig.open("NOSUCH\\NUL"), error_of(DosError::PathNotFound));
    EXPECT_EQ(rig.name_call(0x4100, "NUL"), error_of(DosError::AccessDenied));
    EXPECT_TRUE(host_names(rig.root) == std::set<std::string>{"SUB"});
}

TEST(DosFiles, PrinterGetsHandleFourAndPrnAndFunction05) {
    ServiceRig rig;
    EXPECT_EQ(rig.write(4, "A"), 1);
    int prn = rig.open("PRN", 1);
    int lpt = rig.create("lpt1.out");
    ASSERT_GE(prn, 5);
    ASSERT_GE(lpt, 5);
    EXPECT_EQ(rig.write(prn, "B"), 1);
    EXPECT_EQ(rig.write(lpt, "C"), 1);
    rig.dos_call(0x0500, [](Registers& r) { r.dx = 'D'; });
    rig.printer.close();
    EXPECT_EQ(rig.folder.read("printed.out"), "ABCD");
    EXPECT_FALSE(rig.folder.exists("C/lpt1.out"));
}

TEST(DosFiles, DeleteAndRename) {
    ServiceRig rig;
    rig.put_file("A.TXT", "a");
    rig.put_file("B.TXT", "b");
    rig.put_file("SUB/KEEP.TXT", "k");
    auto rename = [&](const std::string& from, const std::string& to) {
        rig.put_string(0, from);
        rig.put_string(0x200, to);
        Registers r = rig.dos_call(0x5600, [](Registers& regs) {
            regs.dx = 0;
            regs.di = 0x200;
        });
        return flag_set(r, flag::CF) ? -int(r.ax) : 0;
    };
    EXPECT_EQ(rename("A.TXT", "B.TXT"), error_of(DosError::AccessDenied));
    EXPECT_EQ(rename("NONE.TXT", "C.TXT"), error_of(DosError::FileNotFound));
    EXPECT_EQ(rename("A.TXT", "NOSUCH\\C.TXT"), error_of(DosError::PathNotFound));
    EXPECT_EQ(rename("A.TXT", "..\\A.TXT"), error_of(DosError::PathNotFound));
    EXPECT_EQ(rename("a.txt", "Sub\\Moved.Txt"), 0);
    EXPECT_EQ(rig.file("SUB/Moved.Txt"), "a");
    EXPECT_EQ(rig.name_call(0x4100, "b.txt"), 0);
    EXPECT_EQ(rig.name_call(0x4100, "B.TXT"), error_of(DosError::FileNotFound));
    EXPECT_EQ(rig.name_call(0x4100, "SUB"), error_of(DosError::AccessDenied));
    EXPECT_EQ(host_names(rig.root), std::set<std::string>{"SUB"});
    EXPECT_EQ(host_names(rig.root / "SUB"), (std::set<std::string>{"KEEP.TXT", "Moved.Txt"}));
}

TEST(DosFiles, CurrentDirectory) {
    ServiceRig rig;
    rig.put_file("Sub/Inner/DEEP.TXT", "deep");
    rig.put_file("TOP.TXT", "top");
    auto cwd = [&]() {
        Registers r = rig.dos_call(0x4700, [](Registers& regs) {
            regs.dx = 0;
            regs.si = 0x300;
        });
        EXPECT_FALSE(flag_set(r, flag::CF));
        return rig.get_string(kDataSegment, 0x300);
    };
    EXPECT_EQ(cwd(), "");
    EXPECT_EQ(rig.name_call(0x3B00, "sub\\inner"), 0);
    EXPECT_EQ(cwd(), "SUB\\INNER");
    int deep = rig.open("DEEP.TXT", 0);
    ASSERT_GE(deep, 5);
    EXPECT_EQ(rig.read(deep, 10), "deep");
    EXPECT_GE(rig.open("..\\..\\TOP.TXT", 0), 5);
    EXPECT_GE(rig.open("\\TOP.TXT", 0), 5);
    EXPECT_EQ(rig.name_call(0x3B00, "..\\..\\.."), error_of(DosError::PathNotFound));
    EXPECT_EQ(cwd(), "SUB\\INNER");
    EXPECT_EQ(rig.name_call(0x3B00, ".."), 0);
    EXPECT_EQ(cwd(), "SUB");
    EXPECT_EQ(rig.name_call(0x3B00, "\\TOP.TXT"), error_of(DosError::PathNotFound));
    EXPECT_EQ(rig.name_call(0x3B00, "C:\\"), 0);
    EXPECT_EQ(cwd(), "");
    Registers other_drive = rig.dos_call(0x4700, [](Registers& regs) {
        regs.dx = 4;  // D:
        regs.si = 0x300;
    });
    EXPECT_TRUE(flag_set(other_drive, flag::CF));
    EXPECT_EQ(other_drive.ax, uint16_t(DosError::InvalidDrive));
}

struct Found {
    std::string name;
    uint8_t attributes;
    uint32_t size;
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& found, std::ostream* out) {
    *out << found.name << " attributes " << int(found.attributes) << " size " << found.size;
}

std::vector<Found> search_all(ServiceRig& rig, const std::string& pattern, uint16_t attributes,
                              uint16_t* last_error) {
    std::vector<Found> found;
    rig.put_string(0, pattern);
    rig.dos_call(0x1A00, [](Registers& r) { r.dx = 0x600; });
    Registers r = rig.dos_call(0x4E00, [&](Registers& regs) {
        regs.dx = 0;
        regs.cx = attributes;
    });
    while (!flag_set(r, flag::CF)) {
        std::string name = rig.get_string(kDataSegment, 0x600 + 0x1E);
        uint32_t size = rig.memory.read16(kDataSegment, 0x600 + 0x1A) |
                        uint32_t(rig.memory.read16(kDataSegment, 0x600 + 0x1C)) << 16;
        found.push_back(Found{name, rig.memory.read8(kDataSegment, 0x600 + 0x15), size});
        r = rig.dos_call(0x4F00);
    }
    *last_error = r.ax;
    return found;
}

TEST(DosFiles, DirectorySearch) {
    ServiceRig rig;
    rig.put_file("b.txt", "bb");
    rig.put_file("A.TXT", "a");
    rig.put_file("C.DAT", "ccc");
    rig.put_file("NOEXT", "");
    rig.put_file("SUB/IN.TXT", "in");
    rig.put_file("longfilename.txt", "hidden from DOS");
    struct Case {
        const char* pattern;
        uint16_t attributes;
        std::vector<Found> expected;
    };
    const Case cases[] = {
        {"*.TXT", 0, {{"A.TXT", kAttrArchive, 1}, {"B.TXT", kAttrArchive, 2}}},
        {"?.*", 0, {{"A.TXT", kAttrArchive, 1}, {"B.TXT", kAttrArchive, 2}, {"C.DAT", kAttrArchive, 3}}},
        {"*.*", kAttrDirectory,
         {{"A.TXT", kAttrArchive, 1}, {"B.TXT", kAttrArchive, 2}, {"C.DAT", kAttrArchive, 3},
          {"NOEXT", kAttrArchive, 0}, {"SUB", kAttrDirectory, 0}}},
        {"*", 0, {{"NOEXT", kAttrArchive, 0}}},
        {"c.dat", 0, {{"C.DAT", kAttrArchive, 3}}},
        {"SUB\\*.*", kAttrDirectory,
         {{".", kAttrDirectory, 0}, {"..", kAttrDirectory, 0}, {"IN.TXT", kAttrArchive, 2}}},
        {"sub/*.*", 0, {{"IN.TXT", kAttrArchive, 2}}},
        {"*.XYZ", 0, {}},
        {"*.*", kAttrVolume, {}},
    };
    for (const Case& c : cases) {
        uint16_t last_error = 0;
        std::vector<Found> found = search_all(rig, c.pattern, c.attributes, &last_error);
        EXPECT_EQ(found, c.expected) << c.pattern;
        EXPECT_EQ(last_error, uint16_t(DosError::NoMoreFiles)) << c.pattern;
    }
    uint16_t last_error = 0;
    EXPECT_TRUE(search_all(rig, "NOSUCH\\*.*", 0, &last_error).empty());
    EXPECT_EQ(last_error, uint16_t(DosError::PathNotFound));
}

TEST(DosFiles, DeviceInformation) {
    ServiceRig rig;
    rig.put_file("F.TXT", "f");
    auto info = [&](int handle) {
        Registers r = rig.dos_call(0x4400, [&](Registers& regs) { regs.bx = uint16_t(handle); });
        return flag_set(r, flag::CF) ? -int(r.ax) : int(r.dx);
    };
    EXPECT_EQ(info(0), 0x80D3);
    EXPECT_EQ(info(1), 0x80D3);
    EXPECT_EQ(info(4), 0xA0C0);
    int file = rig.open("F.TXT");
    EXPECT_EQ(info(file), 0x0042);  // drive C:, not written yet
    rig.write(file, "x");
    EXPECT_EQ(info(file), 0x0002);
    EXPECT_EQ(info(12), error_of(DosError::InvalidHandle));
}

// The ports with nothing attached and the clock are devices too: opening,
// creating or writing them makes no host file, and a search finds them.
TEST(DosFiles, PortsAndTheClockAreDevices) {
    struct Case {
        const char* name;
        uint16_t info;
        const char* found;
    };
    const Case cases[] = {
        {"COM1", 0x80C0, "AUX"},     {"com2.dat", 0x80C0, "COM2"}, {"COM3:", 0x80C0, "COM3"},
        {"SUB\\COM4", 0x80C0, "COM4"}, {"LPT2", 0xA0C0, "LPT2"},   {"lpt3.prn", 0xA0C0, "LPT3"},
        {"CLOCK$", 0x80C8, "CLOCK$"},
    };
    for (const Case& c : cases) {
        ServiceRig rig;
        rig.put_file("SUB/X.TXT", "x");
        int handle = rig.create(c.name);
        ASSERT_GE(handle, 5) << c.name;
        Registers r = rig.dos_call(0x4400, [&](Registers& regs) { regs.bx = uint16_t(handle); });
        EXPECT_EQ(r.dx, c.info) << c.name;
        EXPECT_EQ(rig.write(handle, "to nobody"), 9) << c.name;
        rig.close(handle);
        EXPECT_GE(rig.open(c.name, 2), 5) << c.name;
        rig.put_string(0, c.name);
        rig.dos_call(0x1A00, [](Registers& regs) { regs.dx = 0x600; });
        Registers found = rig.dos_call(0x4E00, [](Registers& regs) { regs.dx = 0; });
        EXPECT_FALSE(flag_set(found, flag::CF)) << c.name;
        EXPECT_EQ(rig.memory.read8(kDataSegment, 0x600 + 0x15), kAttrDevice) << c.name;
        EXPECT_EQ(rig.get_string(kDataSegment, 0x600 + 0x1E), c.found) << c.name;
        rig.printer.close();
        EXPECT_EQ(host_names(rig.root), std::set<std::string>{"SUB"}) << c.name;
        EXPECT_EQ(host_names(rig.root / "SUB"), std::set<std::string>{"X.TXT"}) << c.name;
        EXPECT_FALSE(rig.folder.exists("printed.out")) << c.name;  // LPT2 and LPT3 are not the printer
    }
}

TEST(DosFiles, TheClockDeviceReadsTheTimeOfDay) {
    ServiceRig rig;
    int clock = rig.open("CLOCK$", 0);
    ASSERT_GE(clock, 5);
    std::time_t now = std::time(nullptr);
    std::optional<std::string> record = rig.read(clock, 6);
    ASSERT_TRUE(record.has_value());
    ASSERT_EQ(record->size(), 6u);
    auto byte = [&](size_t i) { return unsigned(uint8_t((*record)[i])); };
    std::tm local{};
    localtime_r(&now, &local);
    std::tm epoch{};
    epoch.tm_year = 80;
    epoch.tm_mday = 1;
    epoch.tm_hour = 12;
    epoch.tm_isdst = -1;
    std::tm today = local;
    today.tm_hour = 12;
    today.tm_isdst = -1;
    long days = std::lround(std::difftime(std::mktime(&today), std::mktime(&epoch)) / 86400.0);
    unsigned minutes_now = unsigned(local.tm_hour * 60 + local.tm_min);
    unsigned minutes_read = byte(3) * 60 + byte(2);
    EXPECT_EQ(long(byte(0) | byte(1) << 8), days);
    EXPECT_LE(minutes_read - minutes_now + 1, 2u);  // the same minute, or the next
    EXPECT_LT(byte(4), 100u);
    EXPECT_LT(byte(5), 60u);
}

}  // namespace
}  // namespace vorne::test
