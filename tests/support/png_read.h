// Reading PNG files back in tests: the pictures the program wrote.
#ifndef TAVREK_TESTS_SUPPORT_PNG_READ_H
#define TAVREK_TESTS_SUPPORT_PNG_READ_H

#include <cstdint>
#include <string>
#include <vector>

// Reads any PNG and returns its pixels, 3 bytes each (palette, grey and
// alpha expanded; 16-bit channels reduced to 8). Returns true, or false with
// error set.
bool png_read_rgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb,
                  std::string& error);

// What a PNG file's header says.
struct PngFileInfo {
    int width = 0, height = 0;
    int bit_depth = 0;     // per channel or per palette index, as stored
    bool palette = false;  // stored as palette indices
    uint32_t pixels_per_metre_x = 0, pixels_per_metre_y = 0;  // 0: no pHYs
};
// Returns true, or false with error set.
bool png_read_info(const std::string& path, PngFileInfo& info, std::string& error);

#endif
