/*
 * Checks the 4:3 picture geometry, the scaler, the numbering of captures and the screenshot
 * writer. The scaler tests build an indexed screen with striped, scale it with picture_as_shown
 * and compare the RGB bytes with the palette colour that colour_at finds for the native pixel. The
 * screenshot test writes two PNGs to a temporary folder and reads both back. It holds the shown
 * one against picture_as_shown again, so the colours of that picture are vouched for by the scaler
 * tests.
 */
#include "pc/picture/picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

namespace {

// Columns alternate between palette entries 1 and 2, rows between 3 and 4
// in the second half, so every native pixel differs from some neighbour.
ScreenImage striped(int w, int h) {
    ScreenImage img;
    img.width = w;
    img.height = h;
    img.palette = text_palette;
    img.pixels.resize(static_cast<size_t>(w) * h);
    // The rows of the upper half are all alike. With h = 400, row 199 still alternates entries 1
    // and 2 along x, row 200 is all entry 3 and row 201 all entry 4.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.pixels[static_cast<size_t>(y) * w + x] =
                static_cast<uint8_t>(y < h / 2 ? 1 + x % 2 : 3 + y % 2);
    return img;
}

// The result refers to the palette entry itself, so img has to outlive it.
const Rgb& colour_at(const ScreenImage& img, int x, int y) {
    return img.palette[img.pixels[static_cast<size_t>(y) * img.width + x]];
}

}  // namespace

TEST(PictureRect, LargestCentred4By3) {
    struct Case {
        int w, h;
        PictureRect want;
    };
    // The tighter side decides and odd margins round down. 1920 x 1080 is limited by its height:
    // 1080 * 4 / 3 = 1440, leaving 480, so x = 240. 700 x 900 is limited by its width: 525 high,
    // and 375 / 2 gives y = 187. An empty window gives an empty rectangle.
    static constexpr Case cases[] = {
        {1280, 960, {0, 0, 1280, 960}},
        {1280, 1024, {0, 32, 1280, 960}},
        {1920, 1080, {240, 0, 1440, 1080}},
        {1000, 600, {100, 0, 800, 600}},
        {700, 900, {0, 187, 700, 525}},
        {3, 3, {0, 0, 3, 2}},
        {0, 480, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const PictureRect r = picture_rect_4_3(c.w, c.h);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
    }
}

TEST(PictureGeometry, PrescaleAndStartWindow) {
    // For 400 to 4000 the scale would be 10, but 400 * 5 = 2000 is the largest multiple that fits
    // in 2048. For the window, 3840 / 640 = 6 and 2100 / 480 = 4.375, so 4 is taken.
    EXPECT_EQ(prescale_factor(640, 1280, 16384), 2);
    EXPECT_EQ(prescale_factor(400, 960, 16384), 3);  // 2.4 rounds up
    EXPECT_EQ(prescale_factor(320, 200, 16384), 1);  // shrinking: no enlargement
    EXPECT_EQ(prescale_factor(400, 4000, 2048), 5);  // kept within the texture limit
    EXPECT_EQ(start_window_multiple(1280, 1024), 2);
    EXPECT_EQ(start_window_multiple(3840, 2100), 4);  // the height limits it
    EXPECT_EQ(start_window_multiple(800, 400), 1);    // never below 640 x 480
}

TEST(SharpScaler, WholeMultiplesAreExactNearestNeighbour) {
    const ScreenImage img = striped(320, 200);
    const auto rgb = picture_as_shown(img, 960, 800);  // 3 x 4
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 960; ++x) {
            const Rgb& want = colour_at(img, x / 3, y / 4);
            const uint8_t* got = &rgb[(static_cast<size_t>(y) * 960 + x) * 3];
            ASSERT_EQ(got[0], want.r) << x << "," << y;
            ASSERT_EQ(got[1], want.g) << x << "," << y;
            ASSERT_EQ(got[2], want.b) << x << "," << y;
        }
    }
}

TEST(SharpScaler, UnevenScaleBlendsOnlyAtPixelEdges) {
    // 640 x 400 onto 1280 x 960: rows are 2.4 output rows high. Every output
    // row is one native row or, at an edge, a mix of two neighbours; the
    // centre of every native pixel shows its own colour.
    const ScreenImage img = striped(640, 400);
    const auto rgb = picture_as_shown(img, 1280, 960);
    int mixed_rows = 0;
    for (int y = 0; y < 960; ++y) {
        // Column 1 lies inside native column 0 at the horizontal scale of 2, so only blending
        // between rows can show here.
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 1280 + 1) * 3];
        bool pure = false;
        // Tries the native row under y and its neighbours, kept within 0 to 399, so that rounding
        // at an edge does not count a pure row as mixed.
        for (int ny = std::max(0, y * 400 / 960 - 1); ny <= std::min(399, y * 400 / 960 + 1);
             ++ny) {
            const Rgb& c = colour_at(img, 0, ny);
            pure = pure || (p[0] == c.r && p[1] == c.g && p[2] == c.b);
        }
        if (!pure) ++mixed_rows;
    }
    EXPECT_GT(mixed_rows, 0);
    EXPECT_LT(mixed_rows, 400);  // at most one mixed output row per native edge
    for (int ny = 0; ny < 400; ++ny) {
        // Takes the output row under the middle of the native row: for ny = 1, 1.5 * 2.4 = 3.6,
        // hence row 3.
        const int oy = static_cast<int>((ny + 0.5) * 960 / 400);
        const uint8_t* p = &rgb[(static_cast<size_t>(oy) * 1280 + 1) * 3];
        const Rgb& c = colour_at(img, 0, ny);
        ASSERT_TRUE(p[0] == c.r && p[1] == c.g && p[2] == c.b) << "native row " << ny;
    }
}

TEST(CaptureNumber, GoesOnFromTheHighest) {
    EXPECT_EQ(next_capture_number({}), 1);
    // The -raw name counts too, and the gaps below 12 are not filled.
    EXPECT_EQ(next_capture_number({"image0003.png", "image0012-raw.png", "notes.txt"}), 13);
    EXPECT_EQ(
        next_capture_number({"image.png", "imageX1.png", "image0009.jpg", "image0002.png.bak"}), 1);
}

TEST(WriteScreenshot, RawIsIndexedWithItsPixelShapeAndShownIsTheScaledPicture) {
    namespace fs = std::filesystem;
    const TempDir temp("tavrek-shot");
    const fs::path& dir = temp.path();
    // One byte is enough, since the number is taken from the name and not from a valid picture.
    std::ofstream(dir / "image0041.png").put('x');
    ScreenImage img = striped(320, 200);
    img.graphics = true;
    // Entry 4 becomes 0, which leaves entries 0 to 3 and lets the raw file be stored with 2 bits a
    // pixel.
    for (auto& p : img.pixels) p &= 3;
    std::string raw, shown, error;
    ASSERT_TRUE(write_screenshot(dir.string(), img, 640, 480, raw, shown, error)) << error;
    EXPECT_EQ(fs::path(raw).filename(), "image0042-raw.png");
    EXPECT_EQ(fs::path(shown).filename(), "image0042.png");

    PngFileInfo info;
    ASSERT_TRUE(png_read_info(raw, info, error)) << error;
    EXPECT_TRUE(info.palette);
    EXPECT_EQ(info.bit_depth, 2);
    EXPECT_EQ(info.width, 320);
    // 5 wide by 6 high: 6 pixels a metre across for every 5 down.
    EXPECT_EQ(info.pixels_per_metre_x * 5, info.pixels_per_metre_y * 6);

    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(png_read_rgb(raw, w, h, rgb, error)) << error;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const Rgb& c = colour_at(img, x, y);
            ASSERT_EQ(rgb[(static_cast<size_t>(y) * 320 + x) * 3 + 2], c.b);
        }
    ASSERT_TRUE(png_read_rgb(shown, w, h, rgb, error)) << error;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(rgb, picture_as_shown(img, 640, 480));
}
