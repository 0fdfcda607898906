// Compares a picture of the window with a native screen (decoded pixels,
// never file bytes).
//
//   sdl_compare window WINDOW.png NATIVE.png [exact|close]
//       The window's 4:3 picture, sampled at the centre of every native
//       pixel, against the native screen; the bars around it must be black.
//       exact: every sample equal. close: a resized window blends the
//       pixels next to an edge, so up to 3% of the samples may be off.
//   sdl_compare native A.png B.png
//       Two native pictures, pixel for pixel.
//
// Exit status 0 when they agree, 1 when not (with the first differences on
// stderr), 2 for unreadable files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/picture/picture.h"
#include "tests/support/png_read.h"

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

bool load(const char* path, Picture& p) {
    std::string error;
    if (png_read_rgb(path, p.w, p.h, p.rgb, error)) return true;
    std::fprintf(stderr, "sdl_compare: %s: %s\n", path, error.c_str());
    return false;
}

int distance(const uint8_t* a, const uint8_t* b) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

int compare_native(const Picture& a, const Picture& b) {
    if (a.w != b.w || a.h != b.h) {
        std::fprintf(stderr, "sdl_compare: sizes differ: %dx%d and %dx%d\n", a.w, a.h, b.w, b.h);
        return 1;
    }
    long bad = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (distance(a.at(x, y), b.at(x, y)) != 0 && bad++ < 5)
                std::fprintf(stderr, "sdl_compare: pixel %d,%d differs\n", x, y);
    if (bad != 0) std::fprintf(stderr, "sdl_compare: %ld pixels differ\n", bad);
    return bad == 0 ? 0 : 1;
}

int compare_window(const Picture& win, const Picture& native, bool exact) {
    const PictureRect r = picture_rect_4_3(win.w, win.h);
    long bad = 0, samples = 0;
    for (int y = 0; y < native.h; ++y) {
        for (int x = 0; x < native.w; ++x) {
            const int wx = r.x + static_cast<int>((x + 0.5) * r.w / native.w);
            const int wy = r.y + static_cast<int>((y + 0.5) * r.h / native.h);
            ++samples;
            const int d = distance(win.at(wx, wy), native.at(x, y));
            if (d > (exact ? 0 : 40) && bad++ < 5) {
                const uint8_t* p = win.at(wx, wy);
                const uint8_t* q = native.at(x, y);
                std::fprintf(stderr,
                             "sdl_compare: native %d,%d (window %d,%d) is %02X%02X%02X, "
                             "expected %02X%02X%02X\n",
                             x, y, wx, wy, p[0], p[1], p[2], q[0], q[1], q[2]);
            }
        }
    }
    // The bars: a few pixels on each side of the picture.
    long bar_bad = 0;
    const int probes[][2] = {{0, 0},
                             {win.w - 1, win.h - 1},
                             {r.x - 1, win.h / 2},
                             {r.x + r.w, win.h / 2},
                             {win.w / 2, r.y - 1},
                             {win.w / 2, r.y + r.h}};
    for (const auto& p : probes) {
        if (p[0] < 0 || p[1] < 0 || p[0] >= win.w || p[1] >= win.h) continue;
        if (p[0] >= r.x && p[0] < r.x + r.w && p[1] >= r.y && p[1] < r.y + r.h) continue;
        const uint8_t* c = win.at(p[0], p[1]);
        if (c[0] != 0 || c[1] != 0 || c[2] != 0) {
            ++bar_bad;
            std::fprintf(stderr, "sdl_compare: bar pixel %d,%d is not black\n", p[0], p[1]);
        }
    }
    const long allowed = exact ? 0 : samples * 3 / 100;
    std::fprintf(stderr,
                 "sdl_compare: window %dx%d, picture %dx%d at %d,%d: %ld of %ld samples off\n",
                 win.w, win.h, r.w, r.h, r.x, r.y, bad, samples);
    return bad <= allowed && bar_bad == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: sdl_compare window|native A.png B.png [exact|close]\n");
        return 2;
    }
    Picture a, b;
    if (!load(argv[2], a) || !load(argv[3], b)) return 2;
    if (std::strcmp(argv[1], "native") == 0) return compare_native(a, b);
    const bool exact = argc < 5 || std::strcmp(argv[4], "close") != 0;
    return compare_window(a, b, exact);
}
