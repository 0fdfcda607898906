// A PNG writer without zlib: the image data is a zlib stream of stored
// deflate blocks, so any decoder reads it and no compressor is needed.
#include <algorithm>
#include <array>
#include <vector>

#include "pc/png/png_encode.h"

namespace {

// Entry n is the CRC-32 remainder of the single byte n, worked out at compile time so that chunk
// folds in a whole byte per lookup. For n = 128, seven plain shifts bring c to 1 and the eighth
// step gives 0xEDB88320.
constexpr std::array<uint32_t, 256> crc_table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}();

// Most significant byte first, as PNG fields and the closing zlib checksum need.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so start is taken after the length
    // is written.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = start; i < out.size(); ++i) crc = crc_table[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
    put32(out, crc ^ 0xFFFFFFFFu);
}

// The filtered rows (filter type 0 before each) as a zlib stream.
std::vector<uint8_t> stored_zlib(const PngEncodeJob& job, size_t row_bytes) {
    std::vector<uint8_t> raw;
    raw.reserve((row_bytes + 1) * static_cast<size_t>(job.height));
    for (int y = 0; y < job.height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), job.rows[y], job.rows[y] + row_bytes);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    // A stored block has a 16-bit length field, so 65535 bytes is its limit. 70000 raw bytes
    // become a block of 65535 with flag 0 and a last one of 4465 with flag 1.
    constexpr size_t block = 65535;
    size_t at = 0;
    do {
        const size_t n = std::min(block, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);  // BFINAL, BTYPE 00
        // The length and its complement go low byte first, unlike put32: 4465 (0x1171) is written
        // as 71 11 8E EE.
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at),
                 raw.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 of the raw bytes, not of the block headers. Reducing at each step keeps a and b
    // within 16 bits, so they pack into one word.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521u;
        b = (b + a) % 65521u;
    }
    put32(z, (b << 16) | a);
    return z;
}

}  // namespace

bool png_encode_stored(std::FILE* file, const PngEncodeJob& job, std::string& reason) {
    const int channels = job.indexed ? 1 : 3;
    // Rounds up to whole bytes: 9 pixels at 1 bit take 2 bytes.
    const size_t row_bytes =
        (static_cast<size_t>(job.width) * static_cast<size_t>(channels * job.bit_depth) + 7) / 8;
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, static_cast<uint32_t>(job.width));
    put32(ihdr, static_cast<uint32_t>(job.height));
    ihdr.push_back(static_cast<uint8_t>(job.bit_depth));
    ihdr.push_back(job.indexed ? 3 : 2);
    ihdr.insert(ihdr.end(), {0, 0, 0});  // deflate, adaptive filtering, no interlace
    chunk(out, "IHDR", ihdr);
    if (job.indexed) {
        std::vector<uint8_t> plte;
        for (int i = 0; i < job.palette_size; ++i)
            plte.insert(plte.end(), {job.palette[i].r, job.palette[i].g, job.palette[i].b});
        chunk(out, "PLTE", plte);
    }
    if (job.ppm_x != 0 || job.ppm_y != 0) {
        std::vector<uint8_t> phys;
        put32(phys, job.ppm_x);
        put32(phys, job.ppm_y);
        phys.push_back(1);  // the metre
        chunk(out, "pHYs", phys);
    }
    chunk(out, "IDAT", stored_zlib(job, row_bytes));
    chunk(out, "IEND", {});
    // The stream is built in memory and written in one call. Bytes still buffered by stdio can
    // fail later, which the caller's fclose catches.
    if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) {
        reason = "write failed";
        return false;
    }
    return true;
}
