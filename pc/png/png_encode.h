// pc/png: the encoders behind png_write_indexed and png_write_rgb. The
// native build encodes with libpng; the web build, which has no libpng,
// writes the same pictures with stored (uncompressed) deflate blocks.
#ifndef TAVREK_PC_PNG_PNG_ENCODE_H
#define TAVREK_PC_PNG_PNG_ENCODE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/png/png_write.h"

// A checked picture: rows of packed samples, most significant bits first.
struct PngEncodeJob {
    int width = 0, height = 0;
    int bit_depth = 8;
    bool indexed = false;             // palette indices, else 8-bit RGB
    const PngRgb* palette = nullptr;  // indexed only
    int palette_size = 0;
    uint32_t ppm_x = 0, ppm_y = 0;  // 0, 0: no pHYs
    const uint8_t* const* rows = nullptr;
};

// Each writes the whole PNG stream to `file`. Returns true, or false with a
// short reason.
bool png_encode_libpng(std::FILE* file, const PngEncodeJob& job, std::string& reason);
bool png_encode_stored(std::FILE* file, const PngEncodeJob& job, std::string& reason);

#endif
