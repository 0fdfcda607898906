// pc/png: the libpng side of the PNG module: the native encoder and the
// test reader.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/png/png_encode.h"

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

}  // namespace

// Returns true, or false with a reason.
bool png_encode_libpng(std::FILE* file, const PngEncodeJob& job, std::string& reason) {
    ErrorSink sink;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
    if (png == nullptr) {
        reason = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        reason = "out of memory";
        return false;
    }
    png_color palette[256];
    for (int i = 0; i < job.palette_size && i < 256; ++i)
        palette[i] = png_color{job.palette[i].r, job.palette[i].g, job.palette[i].b};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        reason = sink.message;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(job.width),
                 static_cast<png_uint_32>(job.height), job.bit_depth,
                 job.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.indexed) png_set_PLTE(png, info, palette, job.palette_size);
    if (job.ppm_x != 0 || job.ppm_y != 0)
        png_set_pHYs(png, info, job.ppm_x, job.ppm_y, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(job.rows));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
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
