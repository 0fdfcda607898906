#include "pc/printer/printer_sink.h"

#include "pc/pc.h"
#include "pc/png/png_write.h"
#include "pc/printable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
std::string page_path(const std::string& raw_path, int number) {
    const std::filesystem::path raw(raw_path);
    struct stat st {};
    const bool beside = lstat(raw_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const std::filesystem::path dir = beside ? raw.parent_path() : std::filesystem::path();
    const std::string stem = beside ? raw.stem().string() : std::string("lpt1");
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%03d.png", number);
    return (dir / (stem + suffix)).string();
}

// Our texts for the refusals that have no errno value of their own.
constexpr int error_not_regular = -2;

std::string error_text(int error) {
    if (error == ELOOP) return "it is a symbolic link to no device, which is not followed";
    if (error == error_not_regular) return "it is not a regular file nor a device";
    return std::strerror(error);
}

// Writes the page into a new file, named with the first free number from
// `number` on (which then names the next page's first try).
bool write_page(const std::string& raw_path, int& number, const PrinterPage& page,
                std::string& path, std::string& error) {
    PngImage image;
    image.width = page.width;
    image.height = page.height;
    image.bit_depth = 1;
    image.palette = {PngRgb{255, 255, 255}, PngRgb{0, 0, 0}};  // paper, ink
    image.pixels_per_metre_x = pixels_per_metre(page.dpi_x);
    image.pixels_per_metre_y = pixels_per_metre(page.dpi_y);
    try {
        image.indices.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height));
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the picture";
        return false;
    }
    size_t i = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            image.indices[i++] = printer_page_dot(page, x, y) ? 1 : 0;
    for (int tries = 0; tries < 10000; ++tries, ++number) {
        path = page_path(raw_path, number);
        bool exists = false;
        if (png_write_indexed_new(path, image, exists, error)) {
            ++number;
            return true;
        }
        if (!exists) return false;
    }
    error = "no free name for the picture";
    return false;
}

}  // namespace

PrinterSink::PrinterSink(std::string raw_path) : raw_path_(std::move(raw_path)) {}

PrinterSink::~PrinterSink() {
    finish();
    if (raw_ >= 0) close(raw_);
}

std::string PrinterSink::path_from_env() {
    const char* env = std::getenv("TAVREK_PRINTER");
    // A variable that is set but empty counts as unset.
    if (env != nullptr && env[0] != '\0') return env;
    return "lpt1.prn";
}

void PrinterSink::lose(int error) {
    // A printer that is not there: the program never learns of it, the user
    // does, at once and at exit.
    failed_ = true;
    error_ = error != 0 ? error : EIO;
    if (raw_ >= 0) {
        close(raw_);
        raw_ = -1;
    }
    const std::string why = pc_printable(raw_path_.c_str()) + " failed: " + error_text(error_);
    dos_report_lost_data(("Printing to " + why + "; the rest of the printout is lost.").c_str());
    pc_status_message(("printer output is lost: " + why).c_str());
}

void PrinterSink::open_raw() {
    // Opened without waiting (a named pipe would wait for a reader), then
    // looked at.
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const char* path = raw_path_.c_str();
    int fd = open(path, flags | O_NOFOLLOW, 0666);
    bool followed = false;
    struct stat st {};
    if (fd < 0 && errno == ELOOP && stat(path, &st) == 0 && S_ISCHR(st.st_mode)) {
        fd = open(path, flags & ~O_CREAT);
        followed = true;
    }
    if (fd < 0) {
        // A named pipe without a reader says ENXIO, as an absent device does.
        const int error = errno;
        const bool pipe = lstat(path, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
        lose(pipe ? error_not_regular : error);
        return;
    }
    int error = 0;
    if (fstat(fd, &st) != 0) error = errno;
    else if (followed ? !S_ISCHR(st.st_mode) : !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode))
        error = followed ? ELOOP : error_not_regular;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    if (error != 0) {
        close(fd);
        lose(error);
        return;
    }
    raw_ = fd;
}

void PrinterSink::byte(uint8_t b, uint64_t now_us) {
    if (raw_ < 0 && !failed_) open_raw();
    if (raw_ >= 0) {
        ssize_t n = 0;
        while ((n = write(raw_, &b, 1)) < 0 && errno == EINTR && !pc_terminate_requested()) {
        }
        if (n != 1) lose(n < 0 ? errno : EIO);
    }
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
    if (failed_ && !reported_) {
        std::fprintf(stderr, "printer: writing %s failed: %s; %llu byte%s of printer output lost\n",
                     pc_printable(raw_path_.c_str()).c_str(), error_text(error_).c_str(),
                     static_cast<unsigned long long>(lost_bytes_), lost_bytes_ == 1 ? "" : "s");
        reported_ = true;
    }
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
        std::string path, error;
        if (!write_page(raw_path_, next_number_, page, path, error)) {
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
    decoder_.finished.clear();
}
