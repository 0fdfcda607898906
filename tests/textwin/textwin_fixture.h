// Shared fixture of the text window tests: a PC with a small scripted host,
// and helpers that read the text screen out of emulated memory.
#ifndef TAVREK_TESTS_TEXTWIN_TEXTWIN_FIXTURE_H
#define TAVREK_TESTS_TEXTWIN_TEXTWIN_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "tests/support/fake_host.h"
#include "textwin/textwin.h"

namespace twtest {

// Key words as the BIOS delivers them (scan code high, character low).
inline constexpr uint16_t key_enter = 0x1C0D, key_esc = 0x011B, key_space = 0x3920, key_up = 0x4800,
                          key_down = 0x5000, key_pgup = 0x4900, key_pgdn = 0x5100,
                          key_home = 0x4700, key_end = 0x4F00, key_ctrl_a = 0x1E01, key_f8 = 0x4200;

using Screen = std::vector<uint8_t>;  // 4000 bytes: character, attribute per cell

inline Screen screen_bytes() {
    const uint8_t* p = mem_ptr(video_segment_color, 0);
    return Screen(p, p + 4000);
}

inline uint8_t cell_char(int row, int column) {
    return mem_read8(video_segment_color, static_cast<uint16_t>((row * 80 + column) * 2));
}

inline uint8_t cell_attr(int row, int column) {
    return mem_read8(video_segment_color, static_cast<uint16_t>((row * 80 + column) * 2 + 1));
}

inline uint8_t cell_char(const Screen& s, int row, int column) {
    return s[(row * 80 + column) * 2];
}
inline uint8_t cell_attr(const Screen& s, int row, int column) {
    return s[(row * 80 + column) * 2 + 1];
}

// Characters of one row, columns first..last inclusive.
inline std::string row_text(int row, int first = 0, int last = 79) {
    std::string out;
    for (int c = first; c <= last; ++c) out += static_cast<char>(cell_char(row, c));
    return out;
}

inline std::string row_text(const Screen& s, int row, int first = 0, int last = 79) {
    std::string out;
    for (int c = first; c <= last; ++c) out += static_cast<char>(cell_char(s, row, c));
    return out;
}

// A background in which every cell differs from its neighbours, so that a
// restore that is off by one cell shows.
inline void fill_pattern() {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            const uint16_t at = static_cast<uint16_t>((r * 80 + c) * 2);
            mem_write8(video_segment_color, at, static_cast<uint8_t>('A' + (r * 7 + c) % 26));
            mem_write8(video_segment_color, at + 1, static_cast<uint8_t>(0x10 + (r + c) % 0x60));
        }
}

inline void cursor(int& row, int& column) {
    int16_t r = 0, c = 0;
    scr_get_cursor(r, c);
    row = r;
    column = c;
}

// The test host, keeping a picture of the screen as it was at each key wait.
class ScriptHost final : public FakeHost {
  public:
    std::vector<Screen> screens_at_wait;   // the screen before each scripted key
    std::vector<uint16_t> shapes_at_wait;  // the cursor shape word then

    ScriptHost() {
        clock_step_us = 1000;
        calendar_at_zero = 1700000000;
    }

  protected:
    void at_key_wait() override {
        screens_at_wait.push_back(screen_bytes());
        shapes_at_wait.push_back(mem_read16(bda::segment, bda::cursor_shape));
    }
};

class TextWinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_power_on(&host);
        textwin_reset_for_tests();
    }
    void TearDown() override {
        textwin_reset_for_tests();
        pc.host = nullptr;
    }

    void script(std::initializer_list<uint16_t> keys) { host.keys.assign(keys); }
    size_t beeps() const {
        size_t n = 0;
        for (uint16_t d : host.tones()) n += d == 2386;
        return n;
    }

    ScriptHost host;
};

// The same on a patterned screen, kept as it was before the test drew on it.
class PatternedTest : public TextWinTest {
  protected:
    void SetUp() override {
        TextWinTest::SetUp();
        fill_pattern();
        background = screen_bytes();
    }
    Screen background;
};

}  // namespace twtest

#endif
