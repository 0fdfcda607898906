/*
 * Turns a ScreenImage into the 4:3 picture a viewer sees and into PNG files.
 * SharpScaler::configure works out, for both axes, which two native samples an output pixel reads
 * and how they are weighted; scale_rows then mixes columns into cached rows and mixes two such
 * rows into an output row. picture_as_shown chains the palette conversion, configure and
 * scale_rows into an RGB buffer. write_screenshot chooses the next number in the directory and
 * hands two paths to write_picture_pair, which saves the native indexed picture first and the
 * scaled one after it.
 */
#include "pc/picture/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "pc/png/png_write.h"

// Compares the shapes by cross-multiplying, so no fraction is lost: an output no wider than 4:3
// keeps its full width, a wider one its full height. For 1920 x 1080, 5760 exceeds 4320, so h is
// 1080, w is 1440 and x is 240. An empty output gives an all-zero rectangle.
PictureRect picture_rect_4_3(int out_w, int out_h) {
    PictureRect r;
    if (out_w <= 0 || out_h <= 0) return r;
    // 64-bit products: a 4K output times 4 still fits, but be safe.
    if (static_cast<int64_t>(out_w) * 3 <= static_cast<int64_t>(out_h) * 4) {
        r.w = out_w;
        r.h = static_cast<int>(static_cast<int64_t>(out_w) * 3 / 4);
    } else {
        r.h = out_h;
        r.w = static_cast<int>(static_cast<int64_t>(out_h) * 4 / 3);
    }
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

// Rounds shown / native up, then cuts it to what limit allows: 320 shown at 1000 with an ample
// limit gives 4. The floor of 1 is applied last, so it wins even when limit is below native.
int prescale_factor(int native, int shown, int limit) {
    if (native <= 0) return 1;
    int k = (shown + native - 1) / native;
    k = std::min(k, limit / native);
    return std::max(k, 1);
}

int start_window_multiple(int desktop_w, int desktop_h) {
    return std::max(1, std::min(desktop_w / 640, desktop_h / 480));
}

namespace {

// Sample positions along one axis, at output pixel centres in the enlarged
// picture, as native indices and the weight of the second.
void axis_samples(int native, int out, std::vector<int>& a, std::vector<int>& b,
                  std::vector<uint16_t>& f) {
    // Two native pixels over three output pixels: k is 2 and big is 4, so u is about 0.17, 1.5 and
    // 2.83. Only the middle one straddles the native edge, and it reads pixels 0 and 1 with weight
    // 128.
    const int k = prescale_factor(native, out, 1 << 20);
    const int big = native * k;
    a.resize(static_cast<size_t>(out));
    b.resize(a.size());
    f.resize(a.size());
    for (int i = 0; i < out; ++i) {
        double u = (i + 0.5) * big / out - 0.5;
        u = std::clamp(u, 0.0, static_cast<double>(big - 1));
        const int u0 = static_cast<int>(std::floor(u));
        // At the far edge the second sample falls back on the first, so no index passes the last
        // native pixel.
        const int u1 = std::min(u0 + 1, big - 1);
        const auto s = static_cast<size_t>(i);
        a[s] = u0 / k;
        b[s] = u1 / k;
        // Both samples inside one native pixel: no mixing at all.
        f[s] = a[s] == b[s] ? 0 : static_cast<uint16_t>(std::lrint((u - u0) * 256.0));
    }
}

// Blends two packed colours, two channels per multiplication, with f from 0 to 256. The largest
// channel sum, 255 * 256 + 128 = 65408, stays below 65536, so no channel carries into its
// neighbour. The added 128 rounds to nearest: 0 and 255 at f 128 give 128.
uint32_t mix(uint32_t p, uint32_t q, uint32_t f) {
    if (f == 0 || p == q) return p;
    const uint32_t g = 256 - f;
    const uint32_t rb = (((p & 0xFF00FFu) * g + (q & 0xFF00FFu) * f + 0x800080u) >> 8) & 0xFF00FFu;
    // Alpha and green are moved down 8 bits before multiplying, so their results already lie in
    // the right bytes and need no shift back.
    const uint32_t ag =
        ((((p >> 8) & 0xFF00FFu) * g + ((q >> 8) & 0xFF00FFu) * f + 0x800080u)) & 0xFF00FF00u;
    return rb | ag;
}

}  // namespace

// Must run before scale_rows, and again whenever the native or the shown size changes, since the
// tables hold for one pair of sizes.
void SharpScaler::configure(int native_w, int native_h, int w, int h) {
    native_w_ = native_w;
    native_h_ = native_h;
    w_ = w;
    h_ = h;
    axis_samples(native_w, w, x0_, x1_, fx_);
    axis_samples(native_h, h, y0_, y1_, fy_);
}

void SharpScaler::scale_rows(const ScreenImage& image, const uint32_t* colours, int y_begin,
                             int y_end, uint32_t* out, size_t stride) const {
    std::vector<uint32_t> top(static_cast<size_t>(w_)), bottom(static_cast<size_t>(w_));
    auto row = [&](int ny, std::vector<uint32_t>& dst) {
        const uint8_t* src =
            &image.pixels[static_cast<size_t>(ny) * static_cast<size_t>(native_w_)];
        for (size_t x = 0; x < dst.size(); ++x)
            dst[x] = mix(colours[src[x0_[x]] & 15], colours[src[x1_[x]] & 15], fx_[x]);
    };
    // The native rows held in top and bottom, -1 for none. They start empty at each call, so bands
    // of output rows can be asked for in any order.
    int have_top = -1, have_bottom = -1;
    for (int y = y_begin; y < y_end; ++y) {
        const auto sy = static_cast<size_t>(y);
        if (have_top != y0_[sy]) {
            // Moving down one native row makes the old lower row the new upper one; the swap saves
            // mixing its columns again.
            if (have_bottom == y0_[sy]) {
                std::swap(top, bottom);
                std::swap(have_top, have_bottom);
            } else {
                row(y0_[sy], top);
                have_top = y0_[sy];
            }
        }
        uint32_t* line = out + static_cast<size_t>(y - y_begin) * stride;
        // With no vertical weight the second row cannot show, so it is not computed.
        if (fy_[sy] == 0) {
            std::copy(top.begin(), top.end(), line);
            continue;
        }
        if (have_bottom != y1_[sy]) {
            row(y1_[sy], bottom);
            have_bottom = y1_[sy];
        }
        for (size_t x = 0; x < top.size(); ++x) line[x] = mix(top[x], bottom[x], fy_[sy]);
    }
}

void argb_palette(const ScreenImage& image, uint32_t* colours) {
    for (size_t i = 0; i < 16; ++i) {
        const Rgb& c = image.palette[i];
        colours[i] = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
}

std::vector<uint8_t> picture_as_shown(const ScreenImage& image, int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    // An empty image gives a zeroed buffer, black at the asked size.
    if (image.width <= 0 || image.height <= 0 || w <= 0 || h <= 0) return rgb;
    SharpScaler scaler;
    scaler.configure(image.width, image.height, w, h);
    uint32_t colours[16];
    argb_palette(image, colours);
    std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
    scaler.scale_rows(image, colours, 0, h, argb.data(), static_cast<size_t>(w));
    for (size_t i = 0; i < argb.size(); ++i) {
        rgb[i * 3] = static_cast<uint8_t>(argb[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(argb[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(argb[i]);
    }
    return rgb;
}

int next_capture_number(const std::vector<std::string>& names) {
    int highest = 0;
    for (const std::string& n : names) {
        // The shortest name that can count is image1.png, 10 characters.
        if (n.size() < 10 || n.compare(0, 5, "image") != 0) continue;
        size_t i = 5;
        int v = 0;
        // The cap is tested before each step, so v ends at 999999999 at most and fits an int.
        // Digits left over from a longer run stay in rest, and the name is then skipped.
        while (i < n.size() && n[i] >= '0' && n[i] <= '9' && v < 100000000)
            v = v * 10 + (n[i++] - '0');
        if (i == 5) continue;
        const std::string rest = n.substr(i);
        if (rest == ".png" || rest == "-raw.png") highest = std::max(highest, v);
    }
    return highest + 1;
}

bool write_screenshot(const std::string& dir, const ScreenImage& image, int shown_w, int shown_h,
                      std::string& raw_path, std::string& shown_path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = dir + ": " + ec.message();
        return false;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    // When the directory cannot be opened the iterator equals the end, the loop body never runs,
    // and ec tells this apart from an empty directory.
    if (ec) {
        error = dir + ": " + ec.message();
        return false;
    }
    char base[32];
    std::snprintf(base, sizeof base, "image%04d", next_capture_number(names));
    // Both paths are set before anything is written, so the caller has the names even when writing
    // fails.
    raw_path = (fs::path(dir) / (std::string(base) + "-raw.png")).string();
    shown_path = (fs::path(dir) / (std::string(base) + ".png")).string();
    return write_picture_pair(image, raw_path, shown_path, shown_w, shown_h, error);
}

bool write_picture_pair(const ScreenImage& image, const std::string& raw_path,
                        const std::string& shown_path, int shown_w, int shown_h,
                        std::string& error) {
    PngImage raw;
    raw.width = image.width;
    raw.height = image.height;
    // The modulo below keeps each index inside this palette; png_write_indexed rejects a picture
    // with an index outside it.
    const int colours = image.graphics ? 4 : 16;
    raw.bit_depth = image.graphics ? 2 : 4;
    raw.indices.resize(image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); ++i)
        raw.indices[i] = static_cast<uint8_t>(image.pixels[i] % colours);
    for (int i = 0; i < colours; ++i)
        raw.palette.push_back(PngRgb{image.palette[static_cast<size_t>(i)].r,
                                     image.palette[static_cast<size_t>(i)].g,
                                     image.palette[static_cast<size_t>(i)].b});
    // Both 320 x 200 and 640 x 400 on a 4:3 screen have pixels 5 wide by 6 high.
    raw.pixels_per_metre_x = 3600;
    // More pixels per metre across than down means narrow pixels: 320 / 3600 by 200 / 3000 is 4:3.
    raw.pixels_per_metre_y = 3000;
    // A failure here leaves the shown picture unwritten; a failure of the second write leaves the
    // raw file in place.
    if (!png_write_indexed(raw_path, raw, error)) return false;
    const std::vector<uint8_t> rgb = picture_as_shown(image, shown_w, shown_h);
    return png_write_rgb(shown_path, shown_w, shown_h, rgb.data(), 0, 0, error);
}
