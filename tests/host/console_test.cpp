// Keys through the BIOS and DOS: INT 16h, DOS 01h 06h 07h 08h 0Ah 0Bh 0Ch and
// reads of CON; console output through DOS; and when a run must end because
// no key will ever come.
#include <gtest/gtest.h>

#include "pc/bios_area.hpp"
#include "pc/poll_watch.hpp"
#include "service_rig.hpp"

namespace vorne::test {
namespace {

constexpr uint16_t kF1 = 0x3B00;
constexpr uint16_t kLetterA = 0x1E61;
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kBackspace = 0x0E08;
constexpr uint16_t kEscape = 0x011B;
constexpr uint16_t kCursorUp = 0x4800;
constexpr uint16_t kCtrlA = 0x1E01;

uint8_t al(const Registers& r) { return low(r.ax); }

TEST(Console, ExtendedKeysComeAsZeroThenScanCode) {
    for (uint16_t function : {uint16_t(0x0700), uint16_t(0x0800), uint16_t(0x0100)}) {
        ServiceRig rig;
        rig.frontend.type({kF1, kLetterA, kCursorUp});
        EXPECT_EQ(al(rig.dos_call(function)), 0x00) << function;
        EXPECT_EQ(al(rig.dos_call(function)), 0x3B) << function;
        EXPECT_EQ(al(rig.dos_call(function)), 'a') << function;
        EXPECT_EQ(al(rig.dos_call(function)), 0x00) << function;
        EXPECT_EQ(al(rig.dos_call(function)), 0x48) << function;
        // 01h echoes what it reads, but not the two bytes of an extended key.
        EXPECT_EQ(rig.frontend.output, function == 0x0100 ? "a" : "") << function;
    }
}

TEST(Console, InputStatusDoesNotTakeTheKey) {
    ServiceRig rig;
    rig.frontend.ends_input = false;
    EXPECT_EQ(al(rig.dos_call(0x0B00)), 0x00);
    rig.frontend.type({kLetterA});
    EXPECT_EQ(al(rig.dos_call(0x0B00)), 0xFF);
    EXPECT_EQ(al(rig.dos_call(0x0B00)), 0xFF);
    EXPECT_EQ(al(rig.dos_call(0x0700)), 'a');
    EXPECT_EQ(al(rig.dos_call(0x0B00)), 0x00);
    rig.frontend.type({kF1});
    EXPECT_EQ(al(rig.dos_call(0x0700)), 0x00);
    EXPECT_EQ(al(rig.dos_call(0x0B00)), 0xFF);  // the scan code is still to come
    EXPECT_EQ(al(rig.dos_call(0x0700)), 0x3B);
}

TEST(Console, DirectConsoleInputAndOutput) {
    ServiceRig rig;
    rig.frontend.ends_input = false;
    Registers none = rig.dos_call(0x0600, [](Registers& r) { r.dx = 0xFF; });
    EXPECT_TRUE(flag_set(none, flag::ZF));
    EXPECT_EQ(al(none), 0);
    rig.frontend.type({kLetterA, kF1});
    for (uint8_t expected : {uint8_t('a'), uint8_t(0), uint8_t(0x3B)}) {
        Registers got = rig.dos_call(0x0600, [](Registers& r) {
            r.dx = 0xFF;
            r.flags |= flag::ZF;
        });
        EXPECT_FALSE(flag_set(got, flag::ZF));
        EXPECT_EQ(al(got), expected);
    }
    rig.dos_call(0x0600, [](Registers& r) { r.dx = 'z'; });
    EXPECT_EQ(rig.frontend.output, "z");
}

TEST(Console, BiosKeyboardServices) {
    ServiceRig rig;
    rig.frontend.ends_input = false;
    auto bios = [&](uint16_t ax) {
        Registers regs;
        regs.ax = ax;
        rig.keyboard.int16(regs);
        return regs;
    };
    Registers empty = bios(0x0100);
    EXPECT_TRUE(flag_set(empty, flag::ZF));
    rig.frontend.type({kF1, kLetterA});
    Registers waiting = bios(0x0100);
    EXPECT_FALSE(flag_set(waiting, flag::ZF));
    EXPECT_EQ(waiting.ax, kF1);
    EXPECT_EQ(bios(0x0000).ax, kF1);
    EXPECT_EQ(bios(0x0000).ax, kLetterA);
    bda_write8(rig.memory, bda::kKeyboardFlags, 0x08);
    EXPECT_EQ(al(bios(0x0200)), 0x08);
    // The key waiting in the buffer sits where the BIOS keeps it.
    rig.frontend.type({kEnter});
    bios(0x0100);
    uint16_t head = bda_read16(rig.memory, bda::kKeyboardHead);
    EXPECT_EQ(bda_read16(rig.memory, head), kEnter);
    EXPECT_EQ(bda_read16(rig.memory, bda::kKeyboardTail), head == 0x3C ? 0x1E : head + 2);
}

TEST(Console, FlushThenRead) {
    ServiceRig rig;
    rig.frontend.ends_input = false;
    rig.frontend.type({kLetterA});
    rig.dos_call(0x0B00);  // now in the BIOS buffer: typed ahead
    rig.frontend.type({0x3062});
    EXPECT_EQ(al(rig.dos_call(0x0C07)), 'b');
    EXPECT_EQ(high(rig.dos_call(0x0C00).ax), 0x0C);
}

struct LineCase {
    const char* what;
    std::vector<uint16_t> keys;
    uint8_t capacity;
    std::string stored;
    std::string echo;
    int bells;
};

TEST(Console, BufferedInputEditsALine) {
    const LineCase cases[] = {
        {"plain", {0x1E61, 0x3062, 0x2E63, kEnter}, 20, "abc", "abc\r", 0},
        {"backspace", {0x1E61, 0x3062, kBackspace, 0x2E63, kEnter}, 20, "ac", "ab\b \bc\r", 0},
        {"backspace on nothing", {kBackspace, 0x1E61, kEnter}, 20, "a", "a\r", 0},
        {"full", {0x1E61, 0x3062, 0x2E63, 0x2064, 0x1265, kEnter}, 4, "abc", "abc\a\a\r", 2},
        {"escape starts over", {0x1E61, kEscape, 0x2E63, kEnter}, 20, "c", "a\\\r\nc\r", 0},
        {"control character", {kCtrlA, kBackspace, kCtrlA, kEnter}, 20, "\x01", "^A\b \b\b \b^A\r", 0},
        {"extended keys ignored", {kF1, 0x1E61, kCursorUp, kEnter}, 20, "a", "a\r", 0},
        {"only enter", {kEnter}, 1, "", "\r", 0},
    };
    for (const LineCase& c : cases) {
        ServiceRig rig;
        for (uint16_t key : c.keys) rig.frontend.type({key});
        rig.memory.write8(kDataSegment, 0x100, c.capacity);
        rig.dos_call(0x0A00, [](Registers& r) { r.dx = 0x100; });
        EXPECT_EQ(rig.memory.read8(kDataSegment, 0x101), c.stored.size()) << c.what;
        EXPECT_EQ(rig.get_bytes(0x102, c.stored.size() + 1), c.stored + "\r") << c.what;
        EXPECT_EQ(rig.frontend.output, c.echo) << c.what;
        EXPECT_EQ(rig.frontend.bells, c.bells) << c.what;
    }
}

TEST(Console, HandleZeroReadsAnEchoedLine) {
    ServiceRig rig;
    rig.frontend.type_text("hello\n");
    rig.frontend.type({0x2C1A, kEnter});  // Ctrl-Z: the end of the input
    EXPECT_EQ(rig.read(0, 3), "hel");
    EXPECT_EQ(rig.frontend.output, "hello\r\n");
    EXPECT_EQ(rig.read(0, 10), "lo\r\n");
    EXPECT_EQ(rig.read(0, 10), "");
}

TEST(Console, DosOutputExpandsTabsAndEndsStringsAtDollar) {
    ServiceRig rig;
    rig.dos_call(0x0200, [](Registers& r) { r.dx = 'a'; });
    rig.dos_call(0x0200, [](Registers& r) { r.dx = '\t'; });
    rig.dos_call(0x0200, [](Registers& r) { r.dx = 'b'; });
    EXPECT_EQ(rig.frontend.output, "a       b");
    rig.frontend.output.clear();
    rig.put_bytes(0x100, "Hi\r\n$not this");
    Registers r = rig.dos_call(0x0900, [](Registers& regs) { regs.dx = 0x100; });
    EXPECT_EQ(rig.frontend.output, "Hi\r\n");
    EXPECT_EQ(al(r), '$');
    EXPECT_EQ(rig.video.cursor(0).row, 1);
}

TEST(Console, StringWithoutDollarStopsAfterOneSegment) {
    ServiceRig rig;
    for (uint32_t i = 0; i < 0x10000; ++i) rig.memory.write8(0x5000, uint16_t(i), 'x');
    rig.dos_call(0x0900, [](Registers& regs) {
        regs.ds = 0x5000;
        regs.dx = 0x1234;
    });
    EXPECT_EQ(rig.frontend.output.size(), 0x10000u);
}

// A wait that ends without a key says whether a key can still come; what
// comes of it is the machine's to decide.
TEST(Console, AWaitWithoutAKeySaysWhetherOneCanStillCome) {
    ServiceRig rig;
    EXPECT_EQ(rig.dos_call_unanswered(0x0700), KeyWait::End::NoKeyWillCome);
    EXPECT_EQ(rig.waits_announced, 1);  // the screen was shown before the wait

    ServiceRig waiting;
    waiting.frontend.ends_input = false;  // a user who may still type: the wait was cut short
    EXPECT_EQ(waiting.dos_call_unanswered(0x0100), KeyWait::End::CutShort);
    waiting.put_bytes(0x100, "\x10");  // room for 16 characters
    EXPECT_EQ(waiting.dos_call_unanswered(0x0A00, [](Registers& r) { r.dx = 0x100; }), KeyWait::End::CutShort);
}

// Polls count as empty only once no key can come, and only while nothing
// is in the buffer; the watch gives up after a streak with no output.
TEST(Console, EmptyPollsAfterTheInputEndedAreCounted) {
    for (uint16_t poll : {uint16_t(0x0B00), uint16_t(0x06FF)}) {
        ServiceRig rig;
        auto call = [&] { rig.dos_call(poll == 0x06FF ? 0x0600 : poll, [&](Registers& r) { r.dx = 0xFF; }); };
        for (int i = 0; i < 10; ++i) call();
        EXPECT_EQ(rig.keyboard.empty_polls(), 10u) << poll;
        rig.frontend.type({kLetterA});
        call();
        EXPECT_EQ(rig.keyboard.empty_polls(), 10u) << poll;  // a key was there
    }
    ServiceRig interactive;
    interactive.frontend.ends_input = false;
    for (int i = 0; i < 10; ++i) interactive.dos_call(0x0B00);
    EXPECT_EQ(interactive.keyboard.empty_polls(), 0u);
}

TEST(PollWatch, AStreakWithoutOutputGivesUp) {
    PollWatch watch;
    watch.look(0, PollWatch::kLimit - 1);
    EXPECT_FALSE(watch.given_up());
    watch.look(1, PollWatch::kLimit);  // output came: the streak starts again
    watch.look(1, 2 * PollWatch::kLimit - 1);
    EXPECT_FALSE(watch.given_up());
    watch.look(1, 2 * PollWatch::kLimit);
    EXPECT_TRUE(watch.given_up());

    PollWatch halting;
    halting.halted();  // a halt with no streak counts for nothing
    halting.look(0, 0);
    EXPECT_FALSE(halting.given_up());
    halting.look(0, 1);
    for (uint64_t i = 0; i < PollWatch::kLimit / PollWatch::kHaltWeight; ++i) halting.halted();
    EXPECT_TRUE(halting.given_up());
}

TEST(Console, ScribbledBufferPointersAreRepaired) {
    ServiceRig rig;
    rig.frontend.ends_input = false;
    bda_write16(rig.memory, bda::kKeyboardHead, 0x1234);
    rig.frontend.type({kLetterA});
    EXPECT_EQ(al(rig.dos_call(0x0700)), 'a');
}

}  // namespace
}  // namespace vorne::test
