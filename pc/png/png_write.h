// pc/png: small PNG writer shared by the hosts (screenshots, snapshots)
// and the printer pages.
#ifndef TAVREK_PC_PNG_PNG_WRITE_H
#define TAVREK_PC_PNG_PNG_WRITE_H

#include <cstdint>
#include <string>
#include <vector>

struct PngRgb {
    uint8_t r, g, b;
};

// A palette picture. indices holds one palette index per pixel, row by row,
// width * height entries; bit_depth (1, 2, 4 or 8) is how they are packed in
// the file, so every index must be below 2^bit_depth and below palette.size().
struct PngImage {
    int width = 0, height = 0;
    int bit_depth = 8;             // 1, 2, 4 or 8
    std::vector<uint8_t> indices;  // one palette index per pixel, row by row
    std::vector<PngRgb> palette;
    uint32_t pixels_per_metre_x = 0, pixels_per_metre_y = 0;  // 0: no pHYs
};

// Writes image to path (replacing it). Returns true, or false with a one-line
// reason in error (bad image shape, file not writable, library failure).
bool png_write_indexed(const std::string& path, const PngImage& image, std::string& error);

// As png_write_indexed, into a new file of that name: when a file, or a
// link even to nothing, is there already, false with `exists` set.
bool png_write_indexed_new(const std::string& path, const PngImage& image, bool& exists,
                           std::string& error);

// Writes a truecolour picture: rgb holds width * height * 3 bytes, row by row.
// ppm_x and ppm_y of 0 write no pHYs. Returns true, or false with error set.
bool png_write_rgb(const std::string& path, int width, int height, const uint8_t* rgb,
                   uint32_t ppm_x, uint32_t ppm_y, std::string& error);

#endif
