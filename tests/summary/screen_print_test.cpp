#include "summary/screen_print.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "pc/pc.h"
#include "tests/support/fake_host.h"

namespace {

constexpr uint8_t ESC = 0x1B;

class ScreenPrintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_power_on(&host);
        graphics_reset_for_tests();
        screen_print_reset_for_tests();
        gr_init();
        gr_set_mode(4, 2, 0);
        // A known screen: one pixel of each colour near the top left, one in
        // the second band of four rows and one in the last corner.
        dot(0, 0, 1);
        dot(1, 1, 2);
        dot(2, 3, 3);
        dot(5, 4, 3);
        dot(319, 199, 1);
    }
    void TearDown() override { pc_reset_for_tests(); }
    static void dot(int16_t x, int16_t y, int16_t colour) { gr_line(x, y, x, y, colour); }

    // Reads the bytes of `text` at `pos` and moves past them.
    ::testing::AssertionResult take(size_t& pos, const std::string& text) {
        const auto& b = host.printed;
        for (size_t i = 0; i < text.size(); ++i, ++pos) {
            if (pos >= b.size())
                return ::testing::AssertionFailure()
                       << "stream ends at " << pos << " wanting " << int(uint8_t(text[i]));
            if (b[pos] != uint8_t(text[i]))
                return ::testing::AssertionFailure() << "byte " << pos << " is " << int(b[pos])
                                                     << ", wanted " << int(uint8_t(text[i]));
        }
        return ::testing::AssertionSuccess();
    }

    // Checks a dot-matrix stream's passes and returns the graphics bytes that
    // are not zero, by (pass, column).
    std::map<std::pair<int, int>, int> dot_passes(size_t& pos, int dialect, int passes) {
        std::map<std::pair<int, int>, int> set;
        for (int p = 0; p < passes; ++p) {
            SCOPED_TRACE(testing::Message() << "pass " << p);
            EXPECT_TRUE(take(pos, std::string{char(ESC), 'Z', char(244), char(6)}));
            for (int i = 0; i < 1780; ++i, ++pos)
                if (pos < host.printed.size() && host.printed[pos] != 0)
                    set[{p, i}] = host.printed[pos];
            EXPECT_TRUE(take(pos, dialect == 1 ? "\r\x1b"
                                                 "2\n"
                                               : "\r\n"));
        }
        return set;
    }

    FakeHost host;
};

// Where the known screen's pixels land on the print head.
const std::map<std::pair<int, int>, int> known_dots = {
    // (0, 0) cyan: all five columns, top pin pair.
    {{0, 180}, 0xC0},
    {{0, 181}, 0xC0},
    {{0, 182}, 0xC0},
    {{0, 183}, 0xC0},
    {{0, 184}, 0xC0},
    // (1, 1) magenta: columns 1, 3, 5, lower pin of the second pair.
    {{0, 185}, 0x10},
    {{0, 187}, 0x10},
    {{0, 189}, 0x10},
    // (2, 3) light grey: column 2 lower pin, column 3 upper pin, fourth pair.
    {{0, 191}, 0x01},
    {{0, 192}, 0x02},
    // (5, 4) light grey, second pass, top pair.
    {{1, 206}, 0x40},
    {{1, 207}, 0x80},
    // (319, 199) cyan: last pass, bottom pair, the last five columns.
    {{49, 1775}, 0x03},
    {{49, 1776}, 0x03},
    {{49, 1777}, 0x03},
    {{49, 1778}, 0x03},
    {{49, 1779}, 0x03},
};

TEST_F(ScreenPrintTest, KeyESendsFiftyBitImageLinesAndAFormFeed) {
    EXPECT_EQ(print_screen_key(0x12), 0);
    size_t pos = 0;
    EXPECT_TRUE(take(pos,
                     "\x1b"
                     "A\x08\n\r"));
    EXPECT_EQ(dot_passes(pos, 0, 50), known_dots);
    EXPECT_TRUE(take(pos, "\x0c"));
    EXPECT_EQ(pos, host.printed.size());
    EXPECT_EQ(host.printed.size(), 5u + 50u * 1786u + 1u);
}

TEST_F(ScreenPrintTest, KeyGAppliesTheSpacingWithEscTwoAndRestoresIt) {
    EXPECT_EQ(print_screen_key(0x43), 0);  // F9: the same as G
    size_t pos = 0;
    EXPECT_TRUE(take(pos,
                     "\x1b"
                     "A\x08\n\r"));
    EXPECT_EQ(dot_passes(pos, 1, 50), known_dots);
    EXPECT_TRUE(take(pos,
                     "\x1b"
                     "A\x0c\x1b"
                     "2\x0c"));
    EXPECT_EQ(pos, host.printed.size());
}

TEST_F(ScreenPrintTest, EscDuringADotMatrixDumpStopsItAndStillRestoresTheSpacing) {
    host.esc_at_key_test = 2 * 320 * 4 + 10;  // in the third pass
    EXPECT_EQ(print_screen_key(0x22), -5);
    size_t pos = 0;
    EXPECT_TRUE(take(pos,
                     "\x1b"
                     "A\x08\n\r"));
    dot_passes(pos, 1, 2);
    EXPECT_TRUE(take(pos,
                     "\x1b"
                     "A\x0c\x1b"
                     "2\x0c"));
    EXPECT_EQ(pos, host.printed.size());
}

TEST_F(ScreenPrintTest, KeyLSendsTheRasterPage) {
    EXPECT_EQ(print_screen_key(0x26), 0);
    size_t pos = 0;
    EXPECT_TRUE(take(pos, "\x1b*t100R"));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(testing::Message() << "blank row " << i);
        ASSERT_TRUE(take(pos, std::string("\x1b*r0A\x1b*b1W\0\x1b*rB", 15)));
    }
    // Bytes 0-9 are the left margin; then two dots per pixel.
    const std::map<int, std::vector<uint8_t>> rows = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0}},     // cyan: both dots
        {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}},     // magenta: the right-hand dot
        {3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C}},     // grey on an odd row: as cyan
        {4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}},  // grey on an even row: as magenta
    };
    for (int y = 0; y < 200; ++y) {
        SCOPED_TRACE(testing::Message() << "screen row " << y);
        std::vector<uint8_t> want;
        if (auto it = rows.find(y); it != rows.end()) want = it->second;
        if (y == 199) {
            want.assign(90, 0);
            want[89] = 0x03;
        }
        for (int twice = 0; twice < 2; ++twice) {
            std::string row = "\x1b*r0A\x1b*b" + std::to_string(want.size()) + "W";
            row.append(want.begin(), want.end());
            row += "\x1b*rB";
            ASSERT_TRUE(take(pos, row));
        }
    }
    EXPECT_TRUE(take(pos,
                     "\x1b&l1X\x1b*rB\x1b"
                     "E"));
    EXPECT_EQ(pos, host.printed.size());
}

TEST_F(ScreenPrintTest, EscInTheMiddleOfAnLPrintEndsThePage) {
    host.esc_at_key_test = 5 * 320 + 100;   // row 5, one key test a pixel
    EXPECT_EQ(print_screen_key(0x44), -5);  // F10: the same as L
    size_t pos = 0;
    EXPECT_TRUE(take(pos, "\x1b*t100R"));
    pos += 20 * 15;
    int rows = 0;
    while (take(pos, "\x1b*r0A\x1b*b")) {
        size_t digits_end = pos;
        while (host.printed[digits_end] != 'W') ++digits_end;
        const int n = std::stoi(
            std::string(host.printed.begin() + long(pos), host.printed.begin() + long(digits_end)));
        pos = digits_end + 1 + size_t(n);
        ASSERT_TRUE(take(pos, "\x1b*rB"));
        ++rows;
    }
    EXPECT_EQ(rows, 10);  // rows 0-4, each twice
    const std::string tail =
        "\x1b*rB\x1b"
        "E";
    ASSERT_GE(host.printed.size(), tail.size());
    EXPECT_EQ(std::string(host.printed.end() - long(tail.size()), host.printed.end()), tail);
    // Rows of 11, 11, 0, 11 and 12 bytes, each sent twice with 13 or 14
    // bytes of commands, then the tail; no copy count.
    EXPECT_EQ(host.printed.size(), 7u + 20u * 15u + 2u * (26 + 26 + 14 + 26 + 27) + tail.size());
}

TEST_F(ScreenPrintTest, KeysThatPrintNothing) {
    struct Case {
        uint8_t scan;
        int16_t result;
    };
    static constexpr Case cases[] = {{0x18, -1}, {0x41, -1}, {0x1E, 0}, {0x01, 0}, {0x3B, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scan code " << int(c.scan));
        EXPECT_EQ(print_screen_key(c.scan), c.result);
        EXPECT_TRUE(host.printed.empty());
    }
}

TEST_F(ScreenPrintTest, RefusalsSendNothing) {
    struct Case {
        int16_t kind, count;
        int16_t result;
    };
    static constexpr Case cases[] = {{0, 0, -3}, {0, 100, -3}, {4, 1, -6}, {-1, 1, -6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " count " << c.count);
        EXPECT_EQ(gr_print_screen(c.kind, 3, 180, 1, 1, c.count, 0), c.result);
    }
    gr_printer_dot();
    EXPECT_EQ(gr_print_screen(0, 4, 180, 1, 1, 1, 0), -1);  // another setting
    gr_printer_laser();
    EXPECT_EQ(gr_print_screen(3, 5, 80, 20, 1, 1, 0), -1);
    gr_set_mode(3, 0, 0);
    EXPECT_EQ(print_screen_key(0x12), -2);  // text mode: no dump layout
    EXPECT_EQ(print_screen_key(0x26), -2);
    EXPECT_TRUE(host.printed.empty());
}

TEST_F(ScreenPrintTest, CountRepeatsTheDotMatrixDump) {
    gr_printer_dot();
    EXPECT_EQ(gr_print_screen(0, 3, 180, 1, 1, 2, 0), 0);
    EXPECT_EQ(host.printed.size(), 2u * (5u + 50u * 1786u + 1u));
    EXPECT_EQ(host.printed[5u + 50u * 1786u], 0x0C);
}

}  // namespace
