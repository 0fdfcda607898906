/*
 * Runs the emulated PC on a host whose keys come from a script and whose clock is virtual, and
 * checks what a program would see through the BIOS calls. start() builds the host from script text
 * and powers the machine on; the script then moves forward at blocking key reads and idle calls,
 * or, after a poll event, at a counted key test. Running out of script ends the process with
 * status 3 and a failed expect with 4, so those cases run as death tests. The last test builds its
 * hosts from environment variables instead.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hosts/headless/headless_host.h"
#include "pc/pc.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The machine is powered on with a plain pointer to the host, so TearDown resets the machine
// before it frees the host. temp_ is declared first and so outlives host_, whose printer file lies
// in that directory.
class Headless : public ::testing::Test {
  protected:
    void start(const std::string& script, const std::string& dir = "") {
        HeadlessOptions o;
        o.script_text = script;
        o.snapshot_dir = dir;
        o.printer_path = temp_.file("lpt1.prn");
        // A fixed start lets VirtualClockAndToneLog compare the calendar exactly.
        o.calendar_start = 1000000000;
        std::string error;
        host_ = make_headless_host(o, &error);
        ASSERT_TRUE(host_) << error;
        pc_power_on(host_.get());
    }
    void TearDown() override {
        pc_reset_for_tests();
        host_.reset();
    }
    TempDir temp_{"tavrek-headless"};
    std::unique_ptr<HeadlessHost> host_;
};

TEST_F(Headless, KeysComeOneAtEachBlockingRead) {
    start("key a b\ntype c\n");
    uint16_t w = 0;
    EXPECT_FALSE(kbd_bios_peek(w));  // a working loop's key test sees nothing
    // A key word holds the scan code in the high byte and the character in the low one: 1Eh and
    // 61h for 'a'.
    EXPECT_EQ(kbd_bios_read(), 0x1E61);
    EXPECT_TRUE(pc_key_buffer_empty());
    EXPECT_EQ(kbd_bios_read(), 0x3062);
    EXPECT_EQ(kbd_bios_read(), 0x2E63);
    EXPECT_EQ(host_->events_left(), 0u);
}

// More keys at once than the PC's ring holds: none is lost, and the program
// reads them in order, as if they had come one at each wait.
TEST_F(Headless, APasteBeyondTheRingIsFedInOrderAtTheWaits) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
    start("paste\ntype " + text + "\nend\nkey Esc\n");
    std::string read;
    for (size_t i = 0; i < text.size(); ++i) {
        read += static_cast<char>(kbd_bios_read() & 0xFF);
        if (i == 0) {
            // The ring has 16 slots and keeps one free, so the first wait feeds 15 of the 36 keys
            // and 21 stay held.
            EXPECT_EQ(host_->keys_held(), text.size() - 15);
        }
    }
    EXPECT_EQ(read, text);
    EXPECT_EQ(host_->keys_held(), 0u);
    // A working loop's key test sees only the ring: the held keys went in
    // at the waits, and the next script event comes at the next one.
    uint16_t w = 0;
    EXPECT_FALSE(kbd_bios_peek(w));
    EXPECT_EQ(kbd_bios_read(), 0x011B);
}

TEST_F(Headless, IdleHandsOutTheNextKey) {
    start("key Esc\n");
    uint16_t w = 0;
    int rounds = 0;
    while (!kbd_bios_peek(w)) {
        pc_idle();
        ++rounds;
    }
    // The first peek fails, one idle call puts Esc in the ring, and the second peek finds it.
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(w, 0x011B);
}

TEST_F(Headless, ExhaustedAtABlockingRead) {
    start("key a\n");
    kbd_bios_read();
    // The read above used up the script. EXPECT_EXIT runs this one in a child process and matches
    // its stderr, so the test itself goes on.
    EXPECT_EXIT(kbd_bios_read(), ::testing::ExitedWithCode(3), "script exhausted");
}

TEST_F(Headless, ExhaustedAtAnIdleWaitShowsTheScreen) {
    start("");
    vid_teletype('Q', 0, 0);
    uint16_t w = 0;
    auto wait = [&] {
        while (!kbd_bios_peek(w)) pc_idle();
    };
    EXPECT_EXIT(wait(), ::testing::ExitedWithCode(3), "headless: script exhausted\nQ\n");
}

TEST_F(Headless, ExpectFailureEndsWithStatusFour) {
    start("expect Hello\nkey a\nexpect Nowhere\nkey b\n");
    vid_teletype('H', 0, 0);
    for (const char* p = "ello"; *p; ++p) vid_teletype(uint8_t(*p), 0, 0);
    EXPECT_EQ(kbd_bios_read(), 0x1E61);
    EXPECT_EXIT(kbd_bios_read(), ::testing::ExitedWithCode(4),
                "key script line 3: expected text not on the screen: 'Nowhere'");
}

TEST_F(Headless, PollHaltsAWorkingLoop) {
    start("key Enter\npoll 1000\nkey Esc\n");
    EXPECT_EQ(kbd_bios_read(), 0x1C0D);
    uint16_t w = 0;
    int cycles = 0;
    while (!kbd_bios_peek(w)) ++cycles;  // the simulation cycles: no idle call
    // The 1000th key test is the one that finds Esc, so the loop body runs for the 999 before it.
    EXPECT_EQ(cycles, 999);
    EXPECT_EQ(kbd_bios_read(), 0x011B);
}

TEST_F(Headless, BlockingReadBeforeThePollCountTakesTheKey) {
    start("key Enter\npoll 1000\nkey Esc\n");
    EXPECT_EQ(kbd_bios_read(), 0x1C0D);
    uint16_t w = 0;
    EXPECT_FALSE(kbd_bios_peek(w));
    EXPECT_EQ(kbd_bios_read(), 0x011B);
}

int interrupts = 0;
// An installed handler serves one request, so it has to install itself again; requests that come
// while it runs are ignored.
void on_interrupt() {
    pc_interrupt_ignore();
    ++interrupts;
    pc_interrupt_install(on_interrupt);
}

TEST_F(Headless, InterruptRunsTheHandlerAtTheKeyWait) {
    interrupts = 0;
    start("interrupt\nkey x\n");
    pc_interrupt_install(on_interrupt);
    EXPECT_EQ(kbd_bios_read(), 0x2D78);  // the Ctrl-Break word never reaches the program
    EXPECT_EQ(interrupts, 1);
}

TEST_F(Headless, VirtualClockAndToneLog) {
    start("");
    uint64_t t0 = host_->monotonic_us();
    uint32_t ticks = bios_ticks();
    // Control word B6h sets timer channel 2 to a square wave and expects the divisor low byte
    // first. 2386 is 0952h, so 52h and then 09h go out, and 1193182 / 2386 gives 500 Hz.
    port_out(0x43, 0xB6);
    port_out(0x42, 2386 & 0xFF);
    port_out(0x42, 2386 >> 8);
    port_out(0x61, 3);
    uint32_t last = bios_ticks();
    // Reading the ticks is what moves the virtual clock here, so the inner loop ends without real
    // time passing. Four changes of the count make the tone four ticks long.
    for (int i = 0; i < 4; ++i) {
        uint32_t now = last;
        while (now == last) now = bios_ticks();
        last = now;
    }
    port_out(0x61, 0);
    EXPECT_EQ(last, ticks + 4);
    ASSERT_EQ(host_->tones().size(), 1u);
    EXPECT_EQ(host_->tones()[0].frequency_hz, 500u);
    EXPECT_EQ(host_->tones()[0].ticks, 4u);
    // A tick is about 54.9 ms, so four take about 220 ms and stay below the limit.
    EXPECT_LT(host_->monotonic_us() - t0, 250000u);  // 4 ticks of virtual time
    EXPECT_EQ(pc_calendar_seconds(), 1000000000);
}

TEST_F(Headless, SnapshotWritesTextAndPicture) {
    const fs::path dir = temp_.path();
    start("snapshot one\nkey a\n", dir.string());
    vid_teletype('\xB0', 0, 0);
    kbd_bios_read();
    // B0h is the light shade U+2591, three bytes in UTF-8; the newline right after it makes four
    // and shows that trailing blanks are dropped.
    EXPECT_EQ(host_->snapshot_text("one").substr(0, 4), "\u2591\n");
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(png_read_rgb((dir / "one.png").string(), w, h, rgb, error)) << error;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    std::FILE* f = std::fopen((dir / "one.txt").string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, 4, f), 4u);
    std::fclose(f);
    EXPECT_EQ(std::string(buf), "\u2591\n");
}

TEST(HeadlessFromEnv, ScriptProblemsAreReportedBeforeTheRun) {
    const TempDir temp("tavrek-headless-env");
    const fs::path dir = temp.path();
    std::string error;
    setenv("TAVREK_SCRIPT", (dir / "missing.keys").c_str(), 1);
    unsetenv("TAVREK_SNAPSHOTS");
    EXPECT_EQ(make_headless_host_from_env(error), nullptr);
    EXPECT_EQ(error.rfind("headless: cannot read key script '", 0), 0u) << error;
    std::FILE* f = std::fopen((dir / "bad.keys").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("key Enter\nkey F13\n", f);
    std::fclose(f);
    setenv("TAVREK_SCRIPT", (dir / "bad.keys").c_str(), 1);
    EXPECT_EQ(make_headless_host_from_env(error), nullptr);
    EXPECT_EQ(error, "headless: key script line 2: unknown key name 'F13'");
    // A device that never ends is read up to the limit, not forever.
    if (fs::exists("/dev/zero")) {
        setenv("TAVREK_SCRIPT", "/dev/zero", 1);
        EXPECT_EQ(make_headless_host_from_env(error), nullptr);
        EXPECT_EQ(error, "headless: key script '/dev/zero' is longer than 16 MiB");
    }
    // The shots directory does not exist yet, so making the host has to create it. No script is
    // set at this point, and that alone is not an error.
    setenv("TAVREK_SNAPSHOTS", (dir / "shots").c_str(), 1);
    unsetenv("TAVREK_SCRIPT");
    EXPECT_NE(make_headless_host_from_env(error), nullptr);
    EXPECT_TRUE(fs::is_directory(dir / "shots"));
    // The environment belongs to the whole process, so the variable is cleared for tests that run
    // later.
    unsetenv("TAVREK_SNAPSHOTS");
}

}  // namespace
