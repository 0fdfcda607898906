// pc/png: checks and packs the pictures; the encoder that writes them is the
// build's (png_encode.h).
#include "pc/png/png_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/png/png_encode.h"

namespace {

// A new file (`exists`, when given, asks for one: never a file or a link
// that is there, which then sets it), else whatever is at `path` replaced.
bool finish_write(const std::string& path, const PngEncodeJob& job, std::string& error,
                  bool* exists = nullptr) {
    std::FILE* file = nullptr;
    if (exists != nullptr) {
        *exists = false;
        // O_CREAT with O_EXCL makes the test for the name and the creation one step, so nothing
        // can appear between them.
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only EEXIST sets the flag; other causes, such as a missing directory, return false with
        // it clear.
        if (fd < 0) *exists = errno == EEXIST;
        else if ((file = fdopen(fd, "wb")) == nullptr) close(fd);
    } else {
        // Opening with "wb" empties an existing file at once, so the callers check the whole
        // picture before they come here.
        file = std::fopen(path.c_str(), "wb");
    }
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string reason;
#ifdef TAVREK_PNG_STORED
    bool ok = png_encode_stored(file, job, reason);
#else
    bool ok = png_encode_libpng(file, job, reason);
#endif
    // fclose runs whatever the encoder returned. It flushes the buffered bytes, so a full disk may
    // show only now; an earlier reason from the encoder is kept over this one.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (!ok) {
        error = path + ": " + reason;
        // A file cut short is not left behind under the picture's name.
        std::remove(path.c_str());
    }
    return ok;
}

// Runs first in both writers, so the later casts to size_t never see a negative size.
bool shape_ok(int width, int height, std::string& error) {
    // PNG allows more, but nothing of ours comes near this, and it keeps
    // width * height * 3 well inside an int.
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) {
        error = "png: bad picture size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    return true;
}

bool write_indexed(const std::string& path, const PngImage& image, std::string& error,
                   bool* exists) {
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
    // Depth 2 allows up to 4 colours. A smaller palette is accepted, and the indices are then held
    // to its real size.
    const size_t max_colours = size_t{1} << depth;
    if (image.palette.empty() || image.palette.size() > max_colours) {
        error = "png: palette of " + std::to_string(image.palette.size()) +
                " colours at bit depth " + std::to_string(depth);
        return false;
    }
    // Pack the indices into rows, most significant bits first.
    const int per_byte = 8 / depth;
    // Rounds up to whole bytes, as each row starts on a byte of its own: 5 pixels at depth 2 take
    // (5 + 3) / 4 = 2 bytes.
    const size_t stride = (static_cast<size_t>(image.width) + per_byte - 1) / per_byte;
    // The zero fill matters: pixels are ORed in, and unused bits at the end of a row stay 0.
    std::vector<uint8_t> packed(stride * static_cast<size_t>(image.height), 0);
    std::vector<const uint8_t*> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = packed.data() + stride * static_cast<size_t>(y);
        rows[static_cast<size_t>(y)] = row;
        const uint8_t* src = image.indices.data() + static_cast<size_t>(y) * image.width;
        for (int x = 0; x < image.width; ++x) {
            const uint8_t v = src[x];
            // The palette has at most 2^depth entries, so an index that passes also fits its depth
            // bits and cannot spill into the neighbouring pixel.
            if (v >= image.palette.size()) {
                error = "png: index " + std::to_string(v) + " outside the palette at (" +
                        std::to_string(x) + ", " + std::to_string(y) + ")";
                return false;
            }
            // At depth 2, pixel 5 goes into byte 1 with shift 8 - 2 * (1 + 1) = 4, the second pair
            // of bits from the top.
            const int shift = 8 - depth * (x % per_byte + 1);
            row[x / per_byte] = static_cast<uint8_t>(row[x / per_byte] | (v << shift));
        }
    }
    // The job only borrows: palette, rows and packed must stay alive and unmoved until
    // finish_write returns.
    PngEncodeJob job;
    job.width = image.width;
    job.height = image.height;
    job.bit_depth = depth;
    job.indexed = true;
    job.palette = image.palette.data();
    job.palette_size = static_cast<int>(image.palette.size());
    job.ppm_x = image.pixels_per_metre_x;
    job.ppm_y = image.pixels_per_metre_y;
    job.rows = rows.data();
    return finish_write(path, job, error, exists);
}

}  // namespace

bool png_write_indexed(const std::string& path, const PngImage& image, std::string& error) {
    return write_indexed(path, image, error, nullptr);
}

// exists is written only once finish_write is reached; a picture rejected by the checks leaves it
// as the caller had it.
bool png_write_indexed_new(const std::string& path, const PngImage& image, bool& exists,
                           std::string& error) {
    return write_indexed(path, image, error, &exists);
}

// Only a null pointer can be caught here: the length of rgb is unknown, so the caller must supply
// all width * height * 3 bytes.
bool png_write_rgb(const std::string& path, int width, int height, const uint8_t* rgb,
                   uint32_t ppm_x, uint32_t ppm_y, std::string& error) {
    if (!shape_ok(width, height, error)) return false;
    if (rgb == nullptr) {
        error = "png: no pixels";
        return false;
    }
    // The samples are already whole bytes, so the rows point straight into rgb and nothing is
    // copied or packed.
    std::vector<const uint8_t*> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] =
            rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    // indexed keeps its default of false, which makes the encoder write RGB and need no palette.
    PngEncodeJob job;
    job.width = width;
    job.height = height;
    job.bit_depth = 8;
    job.ppm_x = ppm_x;
    job.ppm_y = ppm_y;
    job.rows = rows.data();
    return finish_write(path, job, error);
}
