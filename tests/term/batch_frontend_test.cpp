#include "term/batch_frontend.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include <sstream>
#include <string>

namespace vorne {
namespace {

// A pipe whose writing end the test holds, as a shell would feed vorne.
class Pipe {
public:
    Pipe() {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        read_ = fds[0];
        write_ = fds[1];
    }
    ~Pipe() {
        close_writer();
        ::close(read_);
    }
    int reader() const { return read_; }
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(write_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void close_writer() {
        if (write_ >= 0) ::close(write_);
        write_ = -1;
    }

private:
    int read_ = -1;
    int write_ = -1;
};

TEST(BatchFrontend, DeliversTheInputAsKeysThenReportsItsEnd) {
    Pipe pipe;
    pipe.send(std::string("a\r\n\0\x48", 5));
    pipe.close_writer();
    std::ostringstream out;
    BatchFrontend frontend(pipe.reader(), out);

    for (int expected : {0x1E61, 0x1C0D, 0x4800}) {
        EXPECT_FALSE(frontend.input_ended());
        const std::optional<Key> key = frontend.wait_key();
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->code, expected);
    }
    EXPECT_FALSE(frontend.wait_key().has_value());
    EXPECT_TRUE(frontend.input_ended());
    EXPECT_FALSE(frontend.poll_key().has_value());
    EXPECT_FALSE(frontend.quit_requested());
}

// `: € 6 ;` must not define a word named 6: the euro sign, which the PC's
// character set lacks, is typed as a small square, and said once.
TEST(BatchFrontend, ACharacterThePcLacksIsTypedAsASquareAndSaidOnce) {
    Pipe pipe;
    pipe.send(": \xE2\x82\xAC 6 ;\n\xF0\x9F\x98\x80");
    pipe.close_writer();
    std::ostringstream out, notes;
    BatchFrontend frontend(pipe.reader(), out, notes);
    std::string typed;
    while (std::optional<Key> key = frontend.wait_key()) typed += char(key->ascii());
    EXPECT_EQ(typed, ": \xFE 6 ;\r\xFE");
    EXPECT_EQ(notes.str(),
              "vorne: the input holds U+20AC, which the PC's character set lacks; it and any other such character "
              "are typed as \u25A0 (FEh)\n");
    EXPECT_EQ(out.str(), "");
}

TEST(BatchFrontend, PollingAnOpenPipeDoesNotWaitAndSeesWhatArrives) {
    Pipe pipe;
    std::ostringstream out;
    BatchFrontend frontend(pipe.reader(), out);

    EXPECT_FALSE(frontend.poll_key().has_value());
    EXPECT_FALSE(frontend.input_ended());

    // A CR at the end of one delivery and its LF in the next are one Enter.
    pipe.send("\r");
    std::optional<Key> key = frontend.poll_key();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->code, 0x1C0D);
    pipe.send("\nq");
    key = frontend.poll_key();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->code, 0x1071);

    pipe.close_writer();
    EXPECT_FALSE(frontend.poll_key().has_value());
    EXPECT_TRUE(frontend.input_ended());
}

TEST(BatchFrontend, TextIsOutBeforeTheProgramWaitsForAKey) {
    Pipe pipe;
    pipe.send("y");
    std::ostringstream out;
    BatchFrontend frontend(pipe.reader(), out);
    for (char c : std::string("Sure? ")) frontend.console_output(uint8_t(c));
    ASSERT_TRUE(frontend.wait_key().has_value());
    EXPECT_EQ(out.str(), "Sure? ");

    for (char c : std::string("\r\nok\r")) frontend.console_output(uint8_t(c));
    EXPECT_FALSE(frontend.poll_key().has_value());
    EXPECT_EQ(out.str(), "Sure? \nok");  // the CR may yet be half of a CR LF
    frontend.flush(true);
    EXPECT_EQ(out.str(), "Sure? \nok\r");
}

TEST(BatchFrontend, LongOutputArrivesWhole) {
    Pipe pipe;
    pipe.close_writer();
    std::ostringstream out;
    std::string expected;
    {
        BatchFrontend frontend(pipe.reader(), out);
        for (int i = 0; i < 20000; ++i) {
            const auto ch = uint8_t('a' + i % 26);
            frontend.console_output(ch);
            expected += char(ch);
            if (i % 100 == 99) {
                frontend.console_output('\r');
                frontend.console_output('\n');
                expected += '\n';
            }
        }
    }
    EXPECT_EQ(out.str(), expected);
}

}  // namespace
}  // namespace vorne

namespace vorne {
namespace {

// 00h 00h is a break, taken only after every key before it: at once when
// the program asks for a key with the break next, else after the machine
// has looked for one kBreakPatience times.
TEST(BatchFrontend, ABreakInTheInputComesAfterTheKeysBeforeIt) {
    Pipe pipe;
    pipe.send(std::string("a\0\0b\0\0", 6));
    pipe.close_writer();
    std::ostringstream out;
    BatchFrontend frontend(pipe.reader(), out);

    EXPECT_FALSE(frontend.take_break());  // 'a' is still to be taken
    ASSERT_TRUE(frontend.poll_key().has_value());
    EXPECT_FALSE(frontend.wait_key().has_value());  // the break ends the wait
    EXPECT_FALSE(frontend.input_ended());
    EXPECT_TRUE(frontend.take_break());
    EXPECT_FALSE(frontend.take_break());
    const std::optional<Key> b = frontend.wait_key();
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->code, 0x3062);

    // Nobody asks for a key now: the break waits for the machine's patience.
    for (unsigned i = 1; i < BatchFrontend::kBreakPatience; ++i) ASSERT_FALSE(frontend.take_break()) << i;
    EXPECT_TRUE(frontend.take_break());
    EXPECT_FALSE(frontend.wait_key().has_value());
    EXPECT_TRUE(frontend.input_ended());
}

// SIGINT is a break at once, and ends a wait for input that has not come.
TEST(BatchFrontend, SigintIsABreak) {
    Pipe pipe;
    std::ostringstream out;
    BreakSignal signal;
    BatchFrontend frontend(pipe.reader(), out, std::cerr, &signal);
    EXPECT_FALSE(frontend.take_break());

    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_FALSE(frontend.wait_key().has_value());
    EXPECT_TRUE(frontend.take_break());
    EXPECT_FALSE(frontend.take_break());
    EXPECT_FALSE(frontend.input_ended());

    pipe.send("k");
    const std::optional<Key> key = frontend.wait_key();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->ascii(), 'k');
}

// Text written to a descriptor: a reader that takes nothing holds the
// writes only until the run's deadline, after which the rest is given up
// (no failure: the run ends by its time limit); a descriptor that refuses
// the text is a failure, after which no key comes.
TEST(BatchFrontend, OutputToADescriptorWaitsNoLongerThanTheRun) {
    Pipe input;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        BatchFrontend frontend(input.reader(), ends[1]);
        const auto started = std::chrono::steady_clock::now();
        frontend.limit_waits(started + std::chrono::milliseconds(300));
        for (int i = 0; i < 200000; ++i) frontend.console_output('x');  // three pipes' worth
        frontend.flush(true);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, std::chrono::milliseconds(250));
        EXPECT_LT(took, std::chrono::seconds(15));  // a wait that is not bounded never returns
        EXPECT_EQ(frontend.output_failure(), "");
    }
    ::close(ends[0]);
    ::close(ends[1]);

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    input.send("typed ahead\n");
    BatchFrontend frontend(input.reader(), full);
    for (int i = 0; i < 5000; ++i) frontend.console_output('x');
    EXPECT_EQ(frontend.output_failure(), "standard output: No space left on device");
    EXPECT_FALSE(frontend.wait_key().has_value());
    EXPECT_FALSE(frontend.poll_key().has_value());
    ::close(full);
}

}  // namespace
}  // namespace vorne
