// What the screen print of a known screen puts on paper, for the printer
// tests: the screen, the dots each printer makes of it, and the comparison.
#ifndef TAVREK_TESTS_PRINTER_SCREEN_PAGES_H
#define TAVREK_TESTS_PRINTER_SCREEN_PAGES_H

#include "pc/printer/printer_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The dots a page should hold, all paper unless set.
struct Sheet {
    int width = 0, height = 0;
    std::vector<uint8_t> ink;
    Sheet(int w, int h)
        : width(w), height(h), ink(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {}
    void set(int x, int y) {
        ink.at(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) = 1;
    }
    bool at(int x, int y) const {
        return ink[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] !=
               0;
    }
};

inline Sheet blank(int width, int height) { return Sheet(width, height); }

// A 320 x 200 four-colour screen with every colour next to every other.
inline int screen_colour(int x, int y) { return ((x * 7 + y * 3) ^ (x / 5) ^ (y / 3)) & 3; }

// What the dot-matrix print (either dialect) makes of it at 240 x 72 dpi:
// pass p at 8 + 8p pins down (after the first LF at 8/72 inch), screen row
// 4p + r on pins 2r (upper) and 2r + 1 (lower), screen column x on print
// columns 180 + 5x ... 184 + 5x; cyan all ten dots, magenta the lower pin of
// columns 1, 3, 5, light grey the lower of column 2 and the upper of 3.
// Passes from `passes` on were never sent.
inline Sheet dot_matrix_expected(int width, int height, int passes = 50) {
    auto want = blank(width, height);
    for (int y = 0; y < 4 * passes; ++y)
        for (int x = 0; x < 320; ++x) {
            const int upper = 8 + 8 * (y / 4) + 2 * (y % 4), lower = upper + 1;
            const int c = 180 + 5 * x;
            switch (screen_colour(x, y)) {
                case 1:
                    for (int k = 0; k < 5; ++k) {
                        want.set(c + k, upper);
                        want.set(c + k, lower);
                    }
                    break;
                case 2:
                    want.set(c, lower);
                    want.set(c + 2, lower);
                    want.set(c + 4, lower);
                    break;
                case 3:
                    want.set(c + 1, lower);
                    want.set(c + 2, upper);
                    break;
                default:
                    break;
            }
        }
    return want;
}

// What the page printer makes of it: 20 blank rows, then each screen row y
// on rows 20 + 2y and 21 + 2y, screen column x on dots 80 + 2x (colour 1)
// and 81 + 2x (colours 1 and 2); colour 3 is colour 1 on odd rows and 2 on
// even ones. Rows from `stop_row` on were never sent.
inline Sheet page_printer_expected(int width, int height, int stop_row = 200) {
    auto want = blank(width, height);
    for (int y = 0; y < stop_row; ++y)
        for (int x = 0; x < 320; ++x) {
            int colour = screen_colour(x, y);
            if (colour == 3) colour = y % 2 == 1 ? 1 : 2;
            for (int twice = 0; twice < 2; ++twice) {
                if (colour == 1) want.set(80 + 2 * x, 20 + 2 * y + twice);
                if (colour != 0) want.set(81 + 2 * x, 20 + 2 * y + twice);
            }
        }
    return want;
}

// Compares every dot of a width x height picture, read with dot(x, y), with
// `want`, reporting the first few that differ.
template <typename DotAt>
void expect_dots_are(int width, int height, DotAt dot, const Sheet& want) {
    ASSERT_EQ(width, want.width);
    ASSERT_EQ(height, want.height);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dot(x, y) != want.at(x, y) && ++wrong <= 5)
                ADD_FAILURE() << "dot (" << x << ", " << y << ") is " << !want.at(x, y);
    EXPECT_EQ(wrong, 0);
}

inline void expect_page_is(const PrinterPage& page, const Sheet& want) {
    expect_dots_are(
        page.width, page.height, [&](int x, int y) { return printer_page_dot(page, x, y); }, want);
}

#endif
