#include "tests/support/png_read.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

bool png_read_rgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb,
                  std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    // A black background under any transparency: the pictures are opaque.
    const png_color black = {0, 0, 0};
    if (png_image_finish_read(&image, &black, rgb.data(), 0, nullptr) == 0) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

// The header and the pHYs chunk straight from the file: the simplified API
// does not tell the stored bit depth or the resolution.
bool png_read_info(const std::string& path, PngFileInfo& info, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    const std::vector<uint8_t> d{std::istreambuf_iterator<char>(in), {}};
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (d.size() < 33 || std::memcmp(d.data(), signature, 8) != 0 ||
        std::memcmp(&d[12], "IHDR", 4) != 0) {
        error = path + ": not a PNG file";
        return false;
    }
    info = PngFileInfo{};
    info.width = static_cast<int>(be32(&d[16]));
    info.height = static_cast<int>(be32(&d[20]));
    info.bit_depth = d[24];
    info.palette = d[25] == 3;
    for (size_t at = 8; at + 12 <= d.size();) {
        const size_t length = be32(&d[at]);
        if (length > d.size() - at - 12) break;
        const uint8_t* data = &d[at + 8];
        // Resolution in dots a metre (unit 1) only.
        if (std::memcmp(&d[at + 4], "pHYs", 4) == 0 && length == 9 && data[8] == 1) {
            info.pixels_per_metre_x = be32(data);
            info.pixels_per_metre_y = be32(data + 4);
        }
        if (std::memcmp(&d[at + 4], "IDAT", 4) == 0) break;  // pHYs comes before the data
        at += 12 + length;
    }
    return true;
}
