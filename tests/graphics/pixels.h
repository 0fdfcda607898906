// Helpers for reading the mode-4 screen in tests.
#ifndef TAVREK_TESTS_GRAPHICS_PIXELS_H
#define TAVREK_TESTS_GRAPHICS_PIXELS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/graphics.h"

// Rows of '0'-'3' digits for the inclusive rectangle.
inline std::vector<std::string> region(int x0, int y0, int x1, int y1) {
    std::vector<std::string> rows;
    for (int y = y0; y <= y1; ++y) {
        std::string row;
        for (int x = x0; x <= x1; ++x)
            row += static_cast<char>(
                '0' + gr_get_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)));
        rows.push_back(row);
    }
    return rows;
}

// Every pixel of the screen that is not `background`.
inline std::vector<std::pair<int, int>> set_pixels(uint8_t background = 0) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < gr_screen_height; ++y)
        for (int x = 0; x < gr_screen_width; ++x)
            if (gr_get_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) != background)
                out.emplace_back(x, y);
    return out;
}

#endif
