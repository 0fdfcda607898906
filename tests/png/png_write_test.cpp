/*
 * Writes small pictures to temporary PNG files and reads them back to compare size, resolution and
 * pixels. Two writing routes are covered: the ordinary indexed and RGB writers, and a separate
 * encoder that stores its image data uncompressed and takes packed rows and an open file. Refusals
 * are tested as well, where a failing call must return false and fill in an error text.
 */
#include "pc/png/png_write.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

#include "pc/png/png_encode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string temp_path(const char* name) {
    // Being static, the directory is made on the first call and then shared by the tests, so a
    // repeated name refers to the same file and overwrites it.
    static const TempDir dir("tavrek-png");
    return dir.file(name);
}

TEST(PngWriteIndexed, RoundTripsEveryBitDepthWithPhys) {
    struct Case {
        int depth;
        int width;
    };
    // Odd widths put the last pixel of a row in a part-filled byte.
    static constexpr Case cases[] = {{1, 13}, {2, 7}, {4, 5}, {8, 3}};
    // At depth 1 a row of 13 pixels takes two bytes with 3 bits left over. Every index is taken
    // modulo the palette size, which keeps it within the depth.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bit depth " << c.depth);
        PngImage image;
        image.width = c.width;
        image.height = 4;
        image.bit_depth = c.depth;
        const int colours = c.depth == 8 ? 256 : 1 << c.depth;
        for (int i = 0; i < colours; ++i)
            image.palette.push_back(PngRgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                           static_cast<uint8_t>(i * 7)});
        for (int i = 0; i < image.width * image.height; ++i)
            image.indices.push_back(static_cast<uint8_t>((i * 5 + i / image.width) % colours));
        // The two values differ, so swapped axes would be noticed. They are about 72 and 100 dots
        // an inch.
        image.pixels_per_metre_x = 2835;
        image.pixels_per_metre_y = 3937;
        const std::string path = temp_path("indexed.png");
        std::string error;
        ASSERT_TRUE(png_write_indexed(path, image, error)) << error;

        PngFileInfo info;
        ASSERT_TRUE(png_read_info(path, info, error)) << error;
        EXPECT_EQ(info.bit_depth, c.depth);
        EXPECT_TRUE(info.palette);
        EXPECT_EQ(info.pixels_per_metre_x, 2835u);
        EXPECT_EQ(info.pixels_per_metre_y, 3937u);

        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(png_read_rgb(path, w, h, rgb, error)) << error;
        ASSERT_EQ(w, image.width);
        ASSERT_EQ(h, image.height);
        for (int i = 0; i < w * h; ++i) {
            // The reader expands to RGB, so the expected colour is looked up through the palette.
            // Wrong bit packing shows up here as a wrong colour.
            const PngRgb want = image.palette[image.indices[static_cast<size_t>(i)]];
            ASSERT_EQ(rgb[static_cast<size_t>(i) * 3], want.r) << "pixel " << i;
            ASSERT_EQ(rgb[static_cast<size_t>(i) * 3 + 1], want.g) << "pixel " << i;
            ASSERT_EQ(rgb[static_cast<size_t>(i) * 3 + 2], want.b) << "pixel " << i;
        }
    }
}

TEST(PngWriteRgb, RoundTripsPixelsAndOmitsPhysWhenZero) {
    const int w = 3, h = 2;
    const std::vector<uint8_t> rgb = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                      10, 11, 12, 13, 14, 15, 16, 17, 18};
    const std::string path = temp_path("rgb.png");
    std::string error;
    // Zero for both resolutions means that none is recorded, and the reader then reports 0.
    ASSERT_TRUE(png_write_rgb(path, w, h, rgb.data(), 0, 0, error)) << error;
    PngFileInfo info;
    ASSERT_TRUE(png_read_info(path, info, error)) << error;
    EXPECT_EQ(info.pixels_per_metre_x, 0u);
    int rw = 0, rh = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(png_read_rgb(path, rw, rh, back, error)) << error;
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(back, rgb);
}

TEST(PngWriteIndexed, RefusesBadImagesWithAReason) {
    // A valid base image that each case copies and spoils in one respect, so a refusal can be put
    // down to that fault alone.
    PngImage good;
    good.width = 2;
    good.height = 1;
    good.bit_depth = 1;
    good.palette = {{0, 0, 0}, {255, 255, 255}};
    good.indices = {0, 1};
    struct Case {
        const char* what;
        PngImage image;
    };
    std::vector<Case> cases;
    cases.push_back({"zero width", good});
    cases.back().image.width = 0;
    cases.push_back({"bit depth 3", good});
    cases.back().image.bit_depth = 3;
    cases.push_back({"too few indices", good});
    cases.back().image.indices = {0};
    cases.push_back({"index outside the palette", good});
    cases.back().image.indices = {0, 2};
    // Depth 1 can address two colours, and this adds a third that no pixel uses; the size of the
    // palette alone must be enough for a refusal.
    cases.push_back({"palette too big for the depth", good});
    cases.back().image.palette.push_back({1, 1, 1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(png_write_indexed(temp_path("bad.png"), c.image, error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // The image is valid here and the directory is missing, so the failure comes from opening the
    // file. The message has to name the path.
    EXPECT_FALSE(png_write_indexed(temp_path("no-such-dir/x.png"), good, error));
    EXPECT_NE(error.find("no-such-dir"), std::string::npos);
}

// The web build's encoder: libpng must read what it writes, also when the
// image data needs more than one stored block (65535 bytes each).
TEST(PngEncodeStored, LibpngReadsItsPicturesBack) {
    struct Case {
        int width, height, depth;
        bool indexed;
    };
    // The last case has 200 * 3 bytes a row over 150 rows, 90000 bytes, and so needs a second
    // stored block. The first two have rows that end within a byte: 13 bits, and 321 * 2 = 642
    // bits.
    static constexpr Case cases[] = {{13, 3, 1, true}, {321, 210, 2, true}, {200, 150, 8, false}};
    const std::vector<PngRgb> palette = {{0, 0, 0}, {255, 85, 85}, {85, 255, 255}, {255, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const int channels = c.indexed ? 1 : 3;
        // Rounds the row up to whole bytes: 642 bits become 81 bytes.
        const size_t stride = (static_cast<size_t>(c.width) * channels * c.depth + 7) / 8;
        std::vector<uint8_t> data(stride * static_cast<size_t>(c.height));
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + i / 11);
        std::vector<const uint8_t*> rows;
        // The rows are pointers into data, which must not be resized until the comparison below is
        // finished.
        for (int y = 0; y < c.height; ++y) rows.push_back(data.data() + stride * y);
        PngEncodeJob job;
        job.width = c.width;
        job.height = c.height;
        job.bit_depth = c.depth;
        job.indexed = c.indexed;
        job.palette = palette.data();
        // Depth 1 can use two colours, so the four-entry palette is halved for that case.
        job.palette_size = static_cast<int>(palette.size()) >> (c.depth == 1 ? 1 : 0);
        job.ppm_x = 3600;
        job.ppm_y = 3000;
        job.rows = rows.data();
        const std::string path = temp_path("stored.png");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::string error;
        // EXPECT and not ASSERT, because ASSERT would leave the function before the file is
        // closed. The close must also come before the read, or buffered bytes could be missing
        // from the file.
        EXPECT_TRUE(png_encode_stored(f, job, error)) << error;
        std::fclose(f);

        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(png_read_rgb(path, w, h, rgb, error)) << error;
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* got = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                if (c.indexed) {
                    const int bit = x * c.depth;
                    // Unpacks one index, highest bits first. For x = 5 at depth 2 the bit position
                    // is 10: byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
                    const int v =
                        (rows[y][bit / 8] >> (8 - c.depth - bit % 8)) & ((1 << c.depth) - 1);
                    ASSERT_EQ(got[0], palette[v].r) << x << "," << y;
                    ASSERT_EQ(got[2], palette[v].b) << x << "," << y;
                } else {
                    ASSERT_EQ(got[1], rows[y][x * 3 + 1]) << x << "," << y;
                }
            }
        PngFileInfo info;
        ASSERT_TRUE(png_read_info(path, info, error)) << error;
        EXPECT_EQ(info.pixels_per_metre_x, 3600u);
    }
}

// The file exists and can be read, so the refusal has to come from its contents.
TEST(PngReadRgb, RejectsAFileThatIsNotAPng) {
    const std::string path = temp_path("not.png");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a png at all", f);
    std::fclose(f);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    EXPECT_FALSE(png_read_rgb(path, w, h, rgb, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
