// The system saving itself: lines typed into program.bin under vorne, the
// files SAVE and SAVEM write checked byte for byte, and saved systems
// started again with --image.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kernel_map.hpp"
#include "files.hpp"
#include "scratch_folder.hpp"
#include "run_vorne.hpp"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kHeaderSize = 32;
constexpr size_t kImageSize = 0xFF00;  // offsets 0100h to FFFFh
constexpr uint16_t kOrigin = 0x0100;

Bytes read_bytes(const fs::path& path) {
    const std::string bytes = vorne::test::read_file(path);
    return Bytes(bytes.begin(), bytes.end());
}

uint16_t cell_at(const Bytes& bytes, size_t offset) { return uint16_t(bytes.at(offset) | bytes.at(offset + 1) << 8); }

// The code field address of a FORTH word in program.map.
uint16_t map_address(const std::string& name) {
    std::ifstream map(VORNE_MAP);
    for (std::string line; std::getline(map, line);) {
        std::istringstream fields(line);
        std::string address, kind, vocabulary, entry;
        fields >> address >> kind >> vocabulary >> entry;
        if (vocabulary == "FORTH" && entry == name) return uint16_t(std::stoul(address, nullptr, 16));
    }
    throw std::runtime_error(std::string(VORNE_MAP) + " has no FORTH " + name);
}

// The address of the system cell that a constant of program.map names:
// the value its code field loads.
uint16_t named_cell(const std::string& name) {
    return vorne::kernel::ImageBytes(VORNE_PROGRAM).cell(uint16_t(map_address(name) + 2));
}

// Each test has its drive C: of its own.
class SavedSystem : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.empty()) << "no scratch folder could be made";
        fs::create_directory(root_);
    }

    // Types the lines into the image (program.bin unless told) and returns
    // what the system printed after its "hi".
    std::string type(const std::vector<std::string>& lines, const fs::path& image = VORNE_PROGRAM,
                     const std::vector<std::string>& options = {}) {
        std::string keys;
        for (const std::string& line : lines) keys += line + "\n";
        const vorne::test::VorneRun run =
            vorne::test::run_vorne({VORNE_BINARY, image, root_, 120, options}, keys);
        EXPECT_TRUE(run.finished) << "vorne was stopped";
        EXPECT_EQ(run.status, 0) << run.errors;
        banner_ = run.output.substr(0, run.output.find("\nhi\n"));
        const size_t hi = run.output.find("\nhi\n");
        return hi == std::string::npos ? run.output : run.output.substr(hi + 4);
    }

    fs::path file(const std::string& name) const { return root_ / name; }

    vorne::test::ScratchFolder folder_;
    fs::path scratch_ = folder_.path();
    fs::path root_ = scratch_ / "drive";
    std::string banner_;  // everything before "hi" in the last run
};

// The font pool goes behind the image; its length alone decides the
// header's page fields and its memory minimum. Each pool byte i holds
// i * 7 mod 256, laid with LC! in the font segment. The image in the file
// is the dictionary segment as SAVEM writes it on the same line, but for
// the parse position, the word just parsed at HERE and the flag the save
// sets while it writes.
TEST_F(SavedSystem, FileLayoutAndHeaderFollowThePoolLength) {
    struct Case {
        unsigned pool;
        size_t size;
        uint16_t last_page, pages, minimum;
    };
    const Case cases[] = {
        {0, 65312, 288, 128, 0x3000},
        {224, 65536, 0, 128, 0x3000 - 14},
        {225, 65537, 1, 129, 0x3000 - 15},
    };
    const uint16_t in = named_cell(">IN");
    const uint16_t patched = uint16_t(map_address("PATCHED") + 3);
    for (const Case& c : cases) {
        SCOPED_TRACE("pool of " + std::to_string(c.pool) + " bytes");
        const std::string pool = std::to_string(c.pool);
        type({": POOL ( n -- ) DUP FONT-POINTER ! FOR I 7 * FONT-SEGMENT @ I LC! NEXT ;",
              pool + " POOL SAVE P.EXE $100 $FFFF SAVEM S.BIN"});
        const Bytes saved = read_bytes(file("P.EXE"));
        const Bytes segment = read_bytes(file("S.BIN"));
        ASSERT_EQ(saved.size(), c.size);
        ASSERT_EQ(segment.size(), kImageSize);

        const Bytes expected_header = {
            'M', 'Z', uint8_t(c.last_page), uint8_t(c.last_page >> 8), uint8_t(c.pages), 0, 0, 0,
            2, 0, uint8_t(c.minimum), uint8_t(c.minimum >> 8), 0xFF, 0xFF, 0xF0, 0x1F,
            0xFE, 0x7F, 0, 0, 0x00, 0x01, 0xF0, 0xFF, 0x1C, 0, 0, 0, 0, 0, 0, 0,
        };
        EXPECT_EQ(Bytes(saved.begin(), saved.begin() + kHeaderSize), expected_header);

        const uint16_t here = cell_at(segment, named_cell("H") - kOrigin);
        for (size_t offset = 0; offset < kImageSize; ++offset) {
            const size_t address = kOrigin + offset;
            const bool differs_by_design = address == in || address == in + 1u || address == patched ||
                                           address == patched + 1u || (address >= here && address < here + 16u);
            if (differs_by_design) continue;
            ASSERT_EQ(saved[kHeaderSize + offset], segment[offset]) << std::hex << address;
        }
        for (unsigned i = 0; i < c.pool; ++i) ASSERT_EQ(saved[kHeaderSize + kImageSize + i], uint8_t(i * 7)) << i;
    }
}

// A definition made and saved is there when the saved file starts, behind
// both sign-ons; and it still is after the saved system saves itself again.
TEST_F(SavedSystem, ADefinitionSavedIsFoundAfterAStart) {
    EXPECT_EQ(type({": GREETING ( -- ) .\" saved and found\" ;", "SAVE MINE.EXE"}), ": GREETING ( -- ) .\" saved and found\" ; ok\nSAVE MINE.EXE ok\n");
    EXPECT_EQ(type({"GREETING", "SAVE AGAIN.EXE"}, file("MINE.EXE")), "GREETING saved and foundok\nSAVE AGAIN.EXE ok\n");
    EXPECT_NE(banner_.find("Vorne Document Source 1.0"), std::string::npos) << banner_;
    EXPECT_NE(banner_.find("Vorne Forth 1.0 for the 8086"), std::string::npos) << banner_;
    EXPECT_EQ(type({"GREETING"}, file("AGAIN.EXE")), "GREETING saved and foundok\n");
}

// The font pool comes back where EXE-BOOT looks for it, 1000h paragraphs
// above the code, with its length.
TEST_F(SavedSystem, TheFontPoolComesBackWithASavedSystem) {
    type({": POOL ( n -- ) DUP FONT-POINTER ! FOR I 7 * FONT-SEGMENT @ I LC! NEXT ;", "300 POOL SAVE POOL.EXE"});
    unsigned sum = 0;
    for (unsigned i = 0; i < 300; ++i) sum += (i * 7) & 0xFF;
    const std::string answer = type({"FONT-POINTER @ . FONT-SEGMENT @ CS@ - .",
                                     ": SUM ( -- n ) 0 FONT-POINTER @ FOR FONT-SEGMENT @ I LC@ + NEXT ;  SUM U."},
                                    file("POOL.EXE"));
    EXPECT_NE(answer.find("FONT-SEGMENT @ CS@ - . 300 4096 ok\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("SUM U. " + std::to_string(sum) + " ok\n"), std::string::npos) << answer;
}

// The save gives its file EXE-BOOT whatever BOOT does in the running
// system, which keeps its own vector.
TEST_F(SavedSystem, BootRevectoredStillBootsThroughExeBootWhenSaved) {
    const std::string answer = type({": MY-BOOT ( -- ) .\" my own boot\" (BOOT ;", "' MY-BOOT IS BOOT",
                                     "SAVE B.EXE", "' BOOT 1+ @ ' MY-BOOT = ."});
    EXPECT_NE(answer.find("' BOOT 1+ @ ' MY-BOOT = . -1 ok"), std::string::npos) << answer;
    const Bytes saved = read_bytes(file("B.EXE"));
    ASSERT_EQ(saved.size(), 65312u);
    const uint16_t boot = map_address("BOOT");
    EXPECT_EQ(cell_at(saved, kHeaderSize + boot + 1 - kOrigin), map_address("EXE-BOOT"));
    type({"1 2 + ."}, file("B.EXE"));
    EXPECT_EQ(banner_.find("my own boot"), std::string::npos) << banner_;
    EXPECT_NE(banner_.find("Vorne Document Source 1.0"), std::string::npos) << banner_;
}

// SAVEM writes from and to, both included, with no header.
TEST_F(SavedSystem, SavemWritesTheRangeItIsGiven) {
    const std::string answer = type({"$100 $112 SAVEM ENTRY.BIN", "$2000 $2000 SAVEM ONE.BIN",
                                     "$100 HERE 1- SAVEM DICT.BIN HERE U."});
    const Bytes program = read_bytes(VORNE_PROGRAM);
    const Bytes entry(program.begin() + kHeaderSize, program.begin() + kHeaderSize + 19);
    EXPECT_EQ(read_bytes(file("ENTRY.BIN")), entry);
    EXPECT_EQ(read_bytes(file("ONE.BIN")).size(), 1u);
    const size_t shown = answer.rfind("HERE U. ");
    ASSERT_NE(shown, std::string::npos) << answer;
    const unsigned here = unsigned(std::stoul(answer.substr(shown + 8)));
    EXPECT_EQ(read_bytes(file("DICT.BIN")).size(), here - 256u);
}

// A save that cannot be made leaves the drive as it was: an existing file
// it may not write, and a pool too long for the header's page arithmetic.
TEST_F(SavedSystem, ASaveRefusedLeavesNothingBehind) {
    struct Case {
        std::string setup, name, report;
        bool existing_read_only;
    };
    const Case cases[] = {
        {"", "RO.EXE", "RO.EXE file?", true},
        {"65249 FONT-POINTER !", "BIG.EXE", "BIG.EXE Font pool too long to save, Aborted.", false},
        {"65249 FONT-POINTER !", "RO.EXE", "RO.EXE Font pool too long to save, Aborted.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.setup);
        const fs::path target = file(c.name);
        fs::remove(target);
        if (c.existing_read_only) {
            vorne::test::write_file(target, "kept");
            fs::permissions(target, fs::perms::owner_read);
        }
        const std::string answer = type({c.setup, "' (BOOT IS BOOT", "SAVE " + c.name, "' BOOT 1+ @ ' (BOOT = ."});
        EXPECT_NE(answer.find("SAVE " + c.name + " " + c.report + "\n"), std::string::npos) << answer;
        EXPECT_NE(answer.find("' BOOT 1+ @ ' (BOOT = . -1 ok"), std::string::npos) << answer;
        if (c.existing_read_only) {
            EXPECT_EQ(read_bytes(target), (Bytes{'k', 'e', 'p', 't'}));
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

// A disk that fills up while the image is written: the partial file is
// removed, the two cells the save changed get their values back, and the
// system goes on as before. SAVEM, through the same write, the same.
TEST_F(SavedSystem, AFullDiskLeavesNoFileAndPutsTheCellsBack) {
    // A drive of 1 MB with about 32 KB left: half an image.
    vorne::test::write_file(file("FILLER"), std::string((1 << 20) - (32 << 10), 'x'));
    const std::string answer =
        type({"' (BOOT IS BOOT  $2100 STACK-DISTANCE !", "SAVE FULL.EXE",
              "' BOOT 1+ @ ' (BOOT = . STACK-DISTANCE @ $2100 = . WRITING @ .", "$100 $FFFF SAVEM FULL.BIN",
              "1 2 + ."},
             VORNE_PROGRAM, {"--drive-size", "1"});
    EXPECT_NE(answer.find("SAVE FULL.EXE FULL.EXE Write Error.\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("WRITING @ . -1 -1 0 ok\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("SAVEM FULL.BIN FULL.BIN write error\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("1 2 + . 3 ok\n"), std::string::npos) << answer;
    EXPECT_FALSE(fs::exists(file("FULL.EXE")));
    EXPECT_FALSE(fs::exists(file("FULL.BIN")));
}

}  // namespace
