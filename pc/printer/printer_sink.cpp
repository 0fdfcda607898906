/*
 * Appends each printer byte to the raw file and also passes it to the page decoder, whose finished
 * sheets are saved as numbered PNG pictures. byte(), tick() and finish() each drive the decoder
 * and then empty its finished list through write_finished_pages(), so no completed sheet waits for
 * a later call. A failure of the raw file ends in lose() and stops only the raw copy: pages are
 * still decoded and saved. The failure flags, the lost count and the next page number carry over
 * from call to call.
 */
#include "pc/printer/printer_sink.h"

#include "pc/pc.h"
#include "pc/png/png_write.h"
#include "pc/printable.h"

#include <stdio_ext.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

namespace {

// A pause longer than this after the last byte ends the page.
constexpr uint64_t page_pause_us = 1'000'000;

// An inch is 0.0254 m, so 72 dpi is 2834.6 and rounds to 2835 pixels per metre.
uint32_t pixels_per_metre(int dpi) { return static_cast<uint32_t>(std::lround(dpi / 0.0254)); }

// <dir>/<stem>-NNN.png for the raw file <dir>/<stem>.<ext>, the first NNN
// from `number` on that is not taken. Beside the raw file only when that is
// a regular file: a device (/dev/null, /dev/lp0) or a printer file that could
// not be opened puts the pages into the current directory as lpt1-NNN.png.
std::string free_page_path(const std::string& raw_path, int& number) {
    const std::filesystem::path raw(raw_path);
    struct stat st {};
    // byte() opens the raw file before the decoder sees the byte, so a new printout normally has
    // its regular file by now.
    const bool beside = stat(raw_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const std::filesystem::path dir = beside ? raw.parent_path() : std::filesystem::path();
    const std::string stem = beside ? raw.stem().string() : std::string("lpt1");
    for (;; ++number) {
        char suffix[32];
        // Pads to three digits but does not stop there: 7 gives -007.png, 1000 gives -1000.png.
        std::snprintf(suffix, sizeof suffix, "-%03d.png", number);
        const std::filesystem::path candidate = dir / (stem + suffix);
        std::error_code ec;
        // A failed check also ends the search, which could otherwise loop without end. `number`
        // stays at the name returned; the caller steps past it.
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
    try {
        // One entry per dot, where the page packs eight to a byte: a 600 dpi letter page of 5100 x
        // 6600 dots needs over 33 million.
        image.indices.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height));
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the picture";
        return false;
    }
    size_t i = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            image.indices[i++] = printer_page_dot(page, x, y) ? 1 : 0;
    return png_write_indexed(path, image, error);
}

}  // namespace

PrinterSink::PrinterSink(std::string raw_path) : raw_path_(std::move(raw_path)) {}

PrinterSink::~PrinterSink() {
    // Must come before the close: it may still flush raw_, and if that fails lose() closes the
    // file and leaves raw_ null.
    finish();
    if (raw_ != nullptr) std::fclose(raw_);
}

std::string PrinterSink::path_from_env() {
    const char* env = std::getenv("TAVREK_PRINTER");
    // A variable that is set but empty counts as unset.
    if (env != nullptr && env[0] != '\0') return env;
    return "lpt1.prn";
}

// Runs at most once per object: it leaves raw_ null and failed_ set, and byte() does not open the
// file again after that.
void PrinterSink::lose(int error) {
    // A printer that is not there: the program never learns of it, the user
    // does, at once and at exit.
    failed_ = true;
    error_ = error != 0 ? error : EIO;
    if (raw_ != nullptr) {
        __fpurge(raw_);  // what failed must not reach the file at close
        std::fclose(raw_);
        raw_ = nullptr;
    }
    const std::string why = pc_printable(raw_path_.c_str()) + " failed: " + std::strerror(error_);
    dos_report_lost_data(("Printing to " + why + "; the rest of the printout is lost.").c_str());
    pc_status_message(("printer output is lost: " + why).c_str());
}

void PrinterSink::byte(uint8_t b, uint64_t now_us) {
    if (raw_ == nullptr && !failed_) {
        raw_ = std::fopen(raw_path_.c_str(), "ab");
        if (raw_ == nullptr) lose(errno);
    }
    if (raw_ != nullptr) {
        // Keeps a stale errno from an earlier call from being named as the reason for this
        // failure.
        errno = 0;
        if (std::fputc(b, raw_) == EOF || std::fflush(raw_) != 0) lose(errno);
    }
    // lose() has already run for the byte that failed, so that byte is counted too.
    if (failed_) ++lost_bytes_;
    last_byte_us_ = now_us;
    printer_decoder_feed(decoder_, b);
    write_finished_pages();
}

void PrinterSink::tick(uint64_t now_us) {
    // An earlier clock value is ruled out before the subtraction, which is unsigned and would wrap
    // to a huge pause. A pause of exactly one second keeps the page open.
    if (!decoder_.page_open || now_us < last_byte_us_ || now_us - last_byte_us_ <= page_pause_us)
        return;
    printer_decoder_end_page(decoder_);
    write_finished_pages();
}

void PrinterSink::finish() {
    if (raw_ != nullptr && std::fflush(raw_) != 0) lose(errno);
    // A second call, such as the destructor's after an explicit finish(), does not repeat the
    // message.
    if (failed_ && !reported_) {
        std::fprintf(stderr, "printer: writing %s failed: %s; %llu byte%s of printer output lost\n",
                     pc_printable(raw_path_.c_str()).c_str(), std::strerror(error_),
                     static_cast<unsigned long long>(lost_bytes_), lost_bytes_ == 1 ? "" : "s");
        reported_ = true;
    }
    printer_decoder_end_page(decoder_);
    write_finished_pages();
    // Ejecting a sheet moves the count to that page and zeroes it, so what is left here belongs to
    // no page.
    if (decoder_.unknown > 0) {
        std::fprintf(stderr, "printer: %u unknown printer code%s passed over (no page printed)\n",
                     decoder_.unknown, decoder_.unknown == 1 ? "" : "s");
        decoder_.unknown = 0;
    }
}

void PrinterSink::write_finished_pages() {
    for (const PrinterPage& page : decoder_.finished) {
        const std::string path = free_page_path(raw_path_, next_number_);
        // Advances even when the write below fails, so each page starts its search at a new
        // number.
        ++next_number_;
        std::string error;
        if (!write_page(path, page, error)) {
            std::fprintf(stderr, "printer: page not written: %s\n", error.c_str());
            pc_status_message(("page not saved: " + error).c_str());
            dos_report_note(("A printed page's picture was not saved: " + error + ".").c_str());
            continue;
        }
        pages_.push_back(path);
        const std::string shown = pc_printable(path.c_str());
        // Stderr is out of sight when the program was started from an icon.
        pc_status_message(("page saved to " + shown).c_str());
        const char* kind = page.kind == PrinterPageKind::DotMatrix ? "dot-matrix" : "page-printer";
        if (page.unknown > 0)
            std::fprintf(stderr,
                         "printer: %s page written to %s (%d x %d dpi), %u unknown printer code%s "
                         "passed over\n",
                         kind, shown.c_str(), page.dpi_x, page.dpi_y, page.unknown,
                         page.unknown == 1 ? "" : "s");
        else
            std::fprintf(stderr, "printer: %s page written to %s (%d x %d dpi)\n", kind,
                         shown.c_str(), page.dpi_x, page.dpi_y);
    }
    // Drops pages that could not be saved as well; they are not tried again.
    decoder_.finished.clear();
}
