// pc/png: the libpng side of the PNG module, the native encoder.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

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
