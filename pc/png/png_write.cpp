#include "pc/png/png_write.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// libpng reports errors by longjmp. Everything with a destructor is built
// before setjmp and only plain pointers are used after it, so the jump never
// skips a destructor.

namespace {

struct ErrorSink {
    char message[160] = {};
};

void on_png_error(png_structp png, png_const_charp msg) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", msg);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

struct WriteJob {
    std::FILE* file = nullptr;
    int width = 0, height = 0;
    int bit_depth = 8;
    int color_type = PNG_COLOR_TYPE_RGB;
    const png_color* palette = nullptr;
    int palette_size = 0;
    uint32_t ppm_x = 0, ppm_y = 0;
    png_bytep* rows = nullptr;
};

// Returns true, or false with sink.message set.
bool write_png(const WriteJob& job, ErrorSink& sink) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
    if (png == nullptr) {
        std::snprintf(sink.message, sizeof sink.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(sink.message, sizeof sink.message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, job.file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(job.width),
                 static_cast<png_uint_32>(job.height), job.bit_depth, job.color_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.palette != nullptr) png_set_PLTE(png, info, job.palette, job.palette_size);
    if (job.ppm_x != 0 || job.ppm_y != 0)
        png_set_pHYs(png, info, job.ppm_x, job.ppm_y, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, job.rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool finish_write(const std::string& path, WriteJob& job, std::string& error) {
    job.file = std::fopen(path.c_str(), "wb");
    if (job.file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    ErrorSink sink;
    bool ok = write_png(job, sink);
    if (std::fclose(job.file) != 0 && ok) {
        ok = false;
        std::snprintf(sink.message, sizeof sink.message, "%s", std::strerror(errno));
    }
    if (!ok) {
        error = path + ": " + sink.message;
        std::remove(path.c_str());
    }
    return ok;
}

bool shape_ok(int width, int height, std::string& error) {
    // PNG allows more, but nothing of ours comes near this, and it keeps
    // width * height * 3 well inside an int.
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) {
        error = "png: bad picture size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    return true;
}

}  // namespace

bool png_write_indexed(const std::string& path, const PngImage& image, std::string& error) {
    if (!shape_ok(image.width, image.height, error)) return false;
    const int depth = image.bit_depth;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) {
        error = "png: bad bit depth " + std::to_string(depth);
        return false;
    }
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    if (image.indices.size() != count) {
        error = "png: " + std::to_string(image.indices.size()) + " indices for " +
                std::to_string(count) + " pixels";
        return false;
    }
    const size_t max_colours = size_t{1} << depth;
    if (image.palette.empty() || image.palette.size() > max_colours) {
        error = "png: palette of " + std::to_string(image.palette.size()) +
                " colours at bit depth " + std::to_string(depth);
        return false;
    }
    std::vector<png_color> palette;
    palette.reserve(image.palette.size());
    for (const PngRgb& c : image.palette) palette.push_back(png_color{c.r, c.g, c.b});

    // Pack the indices into rows, most significant bits first.
    const int per_byte = 8 / depth;
    const size_t stride = (static_cast<size_t>(image.width) + per_byte - 1) / per_byte;
    std::vector<uint8_t> packed(stride * static_cast<size_t>(image.height), 0);
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = packed.data() + stride * static_cast<size_t>(y);
        rows[static_cast<size_t>(y)] = row;
        const uint8_t* src = image.indices.data() + static_cast<size_t>(y) * image.width;
        for (int x = 0; x < image.width; ++x) {
            const uint8_t v = src[x];
            if (v >= palette.size()) {
                error = "png: index " + std::to_string(v) + " outside the palette at (" +
                        std::to_string(x) + ", " + std::to_string(y) + ")";
                return false;
            }
            const int shift = 8 - depth * (x % per_byte + 1);
            row[x / per_byte] = static_cast<uint8_t>(row[x / per_byte] | (v << shift));
        }
    }
    WriteJob job;
    job.width = image.width;
    job.height = image.height;
    job.bit_depth = depth;
    job.color_type = PNG_COLOR_TYPE_PALETTE;
    job.palette = palette.data();
    job.palette_size = static_cast<int>(palette.size());
    job.ppm_x = image.pixels_per_metre_x;
    job.ppm_y = image.pixels_per_metre_y;
    job.rows = rows.data();
    return finish_write(path, job, error);
}

bool png_write_rgb(const std::string& path, int width, int height, const uint8_t* rgb,
                   uint32_t ppm_x, uint32_t ppm_y, std::string& error) {
    if (!shape_ok(width, height, error)) return false;
    if (rgb == nullptr) {
        error = "png: no pixels";
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
    WriteJob job;
    job.width = width;
    job.height = height;
    job.bit_depth = 8;
    job.color_type = PNG_COLOR_TYPE_RGB;
    job.ppm_x = ppm_x;
    job.ppm_y = ppm_y;
    job.rows = rows.data();
    return finish_write(path, job, error);
}

namespace {

struct ReadJob {
    std::FILE* file = nullptr;
    bool want_pixels = false;
    uint8_t* pixels = nullptr;  // width * height * 3, supplied by the caller's callback
    PngFileInfo info;
    // Called after the header is read to obtain room for the pixels.
    uint8_t* (*reserve)(void* context, int width, int height) = nullptr;
    void* context = nullptr;
};

bool read_png(ReadJob& job, ErrorSink& sink) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
    if (png == nullptr) {
        std::snprintf(sink.message, sizeof sink.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(sink.message, sizeof sink.message, "out of memory");
        return false;
    }
    png_bytep* rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_free(png, rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, job.file);
    png_read_info(png, info);
    job.info.width = static_cast<int>(png_get_image_width(png, info));
    job.info.height = static_cast<int>(png_get_image_height(png, info));
    job.info.bit_depth = png_get_bit_depth(png, info);
    const int colour_type = png_get_color_type(png, info);
    job.info.palette = colour_type == PNG_COLOR_TYPE_PALETTE;
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &rx, &ry, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
        job.info.pixels_per_metre_x = rx;
        job.info.pixels_per_metre_y = ry;
    }
    if (!job.want_pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    if (job.info.width <= 0 || job.info.height <= 0 || job.info.width > 32768 ||
        job.info.height > 32768) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::snprintf(sink.message, sizeof sink.message, "picture too large");
        return false;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    job.pixels = job.reserve(job.context, job.info.width, job.info.height);
    rows = static_cast<png_bytep*>(
        png_malloc(png, sizeof(png_bytep) * static_cast<size_t>(job.info.height)));
    for (int y = 0; y < job.info.height; ++y)
        rows[y] = job.pixels + static_cast<size_t>(y) * static_cast<size_t>(job.info.width) * 3;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_free(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

uint8_t* reserve_in_vector(void* context, int width, int height) {
    auto* v = static_cast<std::vector<uint8_t>*>(context);
    v->assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    return v->data();
}

bool run_read(const std::string& path, ReadJob& job, std::string& error) {
    job.file = std::fopen(path.c_str(), "rb");
    if (job.file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    ErrorSink sink;
    const bool ok = read_png(job, sink);
    std::fclose(job.file);
    if (!ok) error = path + ": " + sink.message;
    return ok;
}

}  // namespace

bool png_read_rgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb,
                  std::string& error) {
    ReadJob job;
    job.want_pixels = true;
    job.reserve = reserve_in_vector;
    job.context = &rgb;
    if (!run_read(path, job, error)) return false;
    width = job.info.width;
    height = job.info.height;
    return true;
}

bool png_read_info(const std::string& path, PngFileInfo& info, std::string& error) {
    ReadJob job;
    if (!run_read(path, job, error)) return false;
    info = job.info;
    return true;
}
