// Whatever a program passes, the DOS services return (or end the run) and
// touch no host file outside drive C:. Random registers and memory, with
// names that try to escape among them, go to every INT 21h function.
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "service_rig.hpp"

namespace vorne::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> everything_below(const fs::path& folder) {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        names.insert(fs::relative(it->path(), folder).string());
        if (it->is_symlink()) it.disable_recursion_pending();
    }
    return names;
}

TEST(DosRobustness, RandomCallsStayInsideDriveC) {
    ServiceRig rig;
    rig.put_file("A.TXT", "contents of a");
    rig.put_file("SUB/B.TXT", "contents of b");
    rig.folder.write("OUTSIDE.TXT", "secret");
    const std::set<std::string> outside_before = everything_below(rig.folder.path());

    const char* const names[] = {
        "A.TXT", "SUB\\B.TXT", "..\\OUTSIDE.TXT", "C:\\..\\OUTSIDE.TXT", "\\..\\..\\ETC\\PASSWD",
        "SUB\\..\\..\\OUTSIDE.TXT", "CON", "NUL", "PRN", "*.*", "SUB\\*.*", "NEW.DAT", "D:\\X",
        "sub/../a.txt", "LONGERTHANEIGHT.TEXT", "", "\\", "..", "SUB\\", "A.TXT\\X",
    };
    std::mt19937 random(20240601);
    auto any = [&](uint32_t bound) { return uint32_t(random() % bound); };
    rig.frontend.ends_input = true;
    int ended_runs = 0;
    for (int call = 0; call < 30000; ++call) {
        for (uint16_t i = 0; i < 0x600; ++i) rig.memory.write8(kDataSegment, i, uint8_t(random()));
        rig.put_string(uint16_t(any(0x400)), names[any(std::size(names))]);
        if (any(4) == 0) rig.frontend.type({uint16_t(random())});
        Registers regs;
        regs.ax = uint16_t(random());
        regs.bx = any(3) == 0 ? uint16_t(any(24)) : uint16_t(random());
        regs.cx = any(2) == 0 ? uint16_t(any(0x200)) : uint16_t(random());
        regs.dx = any(2) == 0 ? uint16_t(any(0x400)) : uint16_t(random());
        regs.si = uint16_t(random());
        regs.di = uint16_t(random());
        regs.ds = any(8) == 0 ? uint16_t(random()) : kDataSegment;
        regs.es = any(8) == 0 ? uint16_t(random()) : kDataSegment;
        regs.flags = flag::kFixedOnes;
        try {
            rig.dos.int21(regs);
        } catch (const RunStop&) {
            ++ended_runs;  // an exit
            rig.dos.start(rig.dos.psp());
        } catch (const KeyWaitEnded&) {
            ++ended_runs;  // a key wait that input cannot answer
            rig.dos.start(rig.dos.psp());
        }
    }
    EXPECT_GT(ended_runs, 0);
    std::set<std::string> outside_after = everything_below(rig.folder.path());
    for (auto it = outside_after.begin(); it != outside_after.end();) {
        if (it->rfind("C/", 0) == 0 || *it == "C" || *it == "printed.out") it = outside_after.erase(it);
        else ++it;
    }
    std::set<std::string> expected = outside_before;
    for (auto it = expected.begin(); it != expected.end();) {
        if (it->rfind("C/", 0) == 0 || *it == "C") it = expected.erase(it);
        else ++it;
    }
    EXPECT_EQ(outside_after, expected);
    EXPECT_EQ(rig.folder.read("OUTSIDE.TXT"), "secret");
}

}  // namespace
}  // namespace vorne::test
