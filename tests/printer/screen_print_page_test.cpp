// The screen print of a known mode-4 screen, through the emulated printer
// port and the printer sink, read back from the PNG page it leaves.
#include "graphics/graphics.h"
#include "pc/pc.h"
#include "pc/printer/printer_sink.h"
#include "summary/screen_print.h"
#include "textwin/textwin.h"

#include "tests/printer/screen_pages.h"
#include "tests/support/fake_host.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The printer bytes go to the sink, at the host's clock.
class PrintHost final : public FakeHost {
  public:
    explicit PrintHost(PrinterSink& sink) : sink_(sink) { clock_step_us = 1000; }
    void printer_byte(uint8_t b) override { sink_.byte(b, now_us); }

  private:
    PrinterSink& sink_;
};

void fill_screen() {
    for (int y = 0; y < gr_screen_height; ++y)
        for (int x = 0; x < gr_screen_width; x += 4) {
            uint8_t b = 0;
            for (int i = 0; i < 4; ++i) b = static_cast<uint8_t>(b << 2 | screen_colour(x + i, y));
            mem_write8(0xB800, static_cast<uint16_t>((y & 1) * 0x2000 + (y / 2) * 80 + x / 4), b);
        }
}

struct Case {
    const char* what;
    uint8_t scan_code;
    long esc_at_test;  // key test at which Esc is pressed, 0 never
    int16_t result;
    bool dot_matrix;
    int printed;  // passes (dot matrix) or screen rows (page printer) on paper
};

class ScreenPrintPage : public ::testing::TestWithParam<Case> {};

TEST_P(ScreenPrintPage, PrintsTheScreenWithTheMappingOfItsPrinter) {
    const Case& c = GetParam();
    const TempDir temp("screen-print-page");
    const fs::path dir = temp.path();

    PrinterSink sink((dir / "lpt1.prn").string());
    PrintHost host(sink);
    pc_reset_for_tests();
    graphics_reset_for_tests();
    textwin_reset_for_tests();
    screen_print_reset_for_tests();
    gr_set_mode(4, 2, 0);
    fill_screen();
    ASSERT_EQ(gr_get_pixel(5, 7), screen_colour(5, 7));  // the memory layout the print reads
    pc.host = &host;
    host.esc_at_key_test = static_cast<uint64_t>(c.esc_at_test);

    EXPECT_EQ(print_screen_key(c.scan_code), c.result);
    sink.finish();
    pc.host = nullptr;

    ASSERT_EQ(sink.pages().size(), 1u);
    const std::string page = sink.pages()[0];
    EXPECT_EQ(page, (dir / "lpt1-001.png").string());
    PngFileInfo info;
    std::string error;
    ASSERT_TRUE(png_read_info(page, info, error)) << error;
    EXPECT_EQ(info.bit_depth, 1);
    EXPECT_EQ(info.pixels_per_metre_x, c.dot_matrix ? 9449u : 3937u);  // 240 or 100 dpi
    EXPECT_EQ(info.pixels_per_metre_y, c.dot_matrix ? 2835u : 3937u);  // 72 or 100 dpi
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(png_read_rgb(page, w, h, rgb, error)) << error;
    const Sheet want = c.dot_matrix ? dot_matrix_expected(w, h, c.printed)
                                    : page_printer_expected(w, h, c.printed);
    expect_dots_are(
        w, h, [&](int x, int y) { return rgb[(static_cast<size_t>(y) * w + x) * 3] == 0; }, want);

    // The same rule said once more, pixel by pixel, for one pixel of each
    // colour (and, on the page printer, light grey on an odd and an even row).
    auto ink = [&](int x, int y) {
        return rgb[(static_cast<size_t>(y) * w + x) * 3] == 0 ? '1' : '0';
    };
    auto cell = [&](int x, int y) {
        std::string dots;
        if (c.dot_matrix) {
            const int upper = 8 + 8 * (y / 4) + 2 * (y % 4);
            for (int row = 0; row < 2; ++row, dots += '/')
                for (int k = 0; k < 5; ++k) dots += ink(180 + 5 * x + k, upper + row);
        } else {
            for (int row = 0; row < 2; ++row, dots += '/')
                for (int k = 0; k < 2; ++k) dots += ink(80 + 2 * x + k, 20 + 2 * y + row);
        }
        return dots;
    };
    struct Look {
        int colour;
        int row_parity;
        const char* dot_matrix;
        const char* page_printer;
    };
    static constexpr Look looks[] = {
        {0, 0, "00000/00000/", "00/00/"}, {1, 0, "11111/11111/", "11/11/"},
        {2, 0, "00000/10101/", "01/01/"}, {3, 0, "00100/01000/", "01/01/"},
        {3, 1, "00100/01000/", "11/11/"},
    };
    for (const Look& look : looks) {
        for (int y = look.row_parity; y < std::min(c.printed * (c.dot_matrix ? 4 : 1), 200);
             y += 2) {
            int x = 0;
            while (x < 320 && screen_colour(x, y) != look.colour) ++x;
            if (x == 320) continue;
            SCOPED_TRACE(testing::Message()
                         << "colour " << look.colour << " at (" << x << ", " << y << ")");
            EXPECT_EQ(cell(x, y), c.dot_matrix ? look.dot_matrix : look.page_printer);
            break;
        }
    }
}

constexpr long pixels_per_row = 320;
INSTANTIATE_TEST_SUITE_P(
    Keys, ScreenPrintPage,
    ::testing::Values(Case{"E", 0x12, 0, 0, true, 50}, Case{"F9 like G", 0x43, 0, 0, true, 50},
                      Case{"L", 0x26, 0, 0, false, 200},
                      // Esc at pixel 6 of screen row 77: rows 0-76 are on paper.
                      Case{"L stopped by Esc", 0x26, 77 * pixels_per_row * 1 + 6, -5, false, 77},
                      // Esc in pass 20 (4 key tests a pixel): passes 0-19 are on paper.
                      Case{"G stopped by Esc", 0x22, 20 * 4 * pixels_per_row + 9, -5, true, 20}),
    [](const testing::TestParamInfo<Case>& param_info) {
        std::string name = param_info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
