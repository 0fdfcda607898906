#include "pc/printer/printer_sink.h"

#include "pc/pc.h"
#include "pc/png/png_write.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// A pause longer than this after the last byte ends the page.
constexpr uint64_t page_pause_us = 1'000'000;

uint32_t pixels_per_metre(int dpi) { return static_cast<uint32_t>(std::lround(dpi / 0.0254)); }

// <dir>/<stem>-NNN.png for the raw file <dir>/<stem>.<ext>, the first NNN
// from `number` on that is not taken.
std::string free_page_path(const std::string& raw_path, int& number) {
    const std::filesystem::path raw(raw_path);
    const std::filesystem::path dir = raw.parent_path();
    const std::string stem = raw.stem().string();
    for (;; ++number) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "-%03d.png", number);
        const std::filesystem::path candidate = dir / (stem + suffix);
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec) || ec) return candidate.string();
    }
}

bool write_page(const std::string& path, const PrinterPage& page, std::string& error) {
    PngImage image;
    image.width = page.width;
    image.height = page.height;
    image.bit_depth = 1;
    image.palette = {PngRgb{255, 255, 255}, PngRgb{0, 0, 0}};  // paper, ink
    image.pixels_per_metre_x = pixels_per_metre(page.dpi_x);
    image.pixels_per_metre_y = pixels_per_metre(page.dpi_y);
    image.indices.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height));
    size_t i = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            image.indices[i++] = printer_page_dot(page, x, y) ? 1 : 0;
    return png_write_indexed(path, image, error);
}

}  // namespace

PrinterSink::PrinterSink(std::string raw_path) : raw_path_(std::move(raw_path)) {}

PrinterSink::~PrinterSink() {
    finish();
    if (raw_ != nullptr) std::fclose(raw_);
}

std::string PrinterSink::path_from_env() {
    const char* env = std::getenv("TAVREK_PRINTER");
    if (env != nullptr && env[0] != '\0') return env;
    return "lpt1.prn";
}

void PrinterSink::byte(uint8_t b, uint64_t now_us) {
    if (raw_ == nullptr && !failed_) {
        raw_ = std::fopen(raw_path_.c_str(), "ab");
        if (raw_ == nullptr) {
            // A printer that is not there: the program never learns of it.
            failed_ = true;
            const int err = errno;
            const std::string why = raw_path_ + ": " + std::strerror(err);
            std::fprintf(stderr, "printer: %s (printer output is lost)\n", why.c_str());
            pc_status_message(("printer output is lost: " + why).c_str());
        }
    }
    if (raw_ != nullptr) {
        std::fputc(b, raw_);
        std::fflush(raw_);
    }
    last_byte_us_ = now_us;
    printer_decoder_feed(decoder_, b);
    write_finished_pages();
}

void PrinterSink::tick(uint64_t now_us) {
    if (!decoder_.page_open || now_us < last_byte_us_ || now_us - last_byte_us_ <= page_pause_us)
        return;
    printer_decoder_end_page(decoder_);
    write_finished_pages();
}

void PrinterSink::finish() {
    if (raw_ != nullptr) std::fflush(raw_);
    printer_decoder_end_page(decoder_);
    write_finished_pages();
    if (decoder_.unknown > 0) {
        std::fprintf(stderr, "printer: %u unknown printer code%s passed over (no page printed)\n",
                     decoder_.unknown, decoder_.unknown == 1 ? "" : "s");
        decoder_.unknown = 0;
    }
}

void PrinterSink::write_finished_pages() {
    for (const PrinterPage& page : decoder_.finished) {
        const std::string path = free_page_path(raw_path_, next_number_);
        ++next_number_;
        std::string error;
        if (!write_page(path, page, error)) {
            std::fprintf(stderr, "printer: page not written: %s\n", error.c_str());
            pc_status_message(("page not saved: " + error).c_str());
            continue;
        }
        pages_.push_back(path);
        // Stderr is out of sight when the program was started from an icon.
        pc_status_message(("page saved to " + path).c_str());
        const char* kind = page.kind == PrinterPageKind::DotMatrix ? "dot-matrix" : "page-printer";
        if (page.unknown > 0)
            std::fprintf(stderr,
                         "printer: %s page written to %s (%d x %d dpi), %u unknown printer code%s "
                         "passed over\n",
                         kind, path.c_str(), page.dpi_x, page.dpi_y, page.unknown,
                         page.unknown == 1 ? "" : "s");
        else
            std::fprintf(stderr, "printer: %s page written to %s (%d x %d dpi)\n", kind,
                         path.c_str(), page.dpi_x, page.dpi_y);
    }
    decoder_.finished.clear();
}
