#include <gtest/gtest.h>

#include <cstring>

#include "pc/fonts.h"
#include "pc/pc.h"
#include "pc/pc_internal.h"

namespace {

struct FontCase {
    const char* name;
    const uint8_t* glyphs;
    int height;
};

bool glyph_blank(const uint8_t* g, int height) {
    for (int i = 0; i < height; ++i)
        if (g[i]) return false;
    return true;
}

// Positions 00h, 20h and FFh are blank in code page 437; every other position
// must have received a glyph from the console fonts.
TEST(Fonts, EveryCodePagePositionHasItsGlyph) {
    const FontCase cases[] = {
        {"8x8", font_8x8, 8}, {"8x14", font_8x14, 14}, {"8x16", font_8x16, 16}};
    for (const FontCase& f : cases) {
        SCOPED_TRACE(f.name);
        for (int c = 0; c < 256; ++c) {
            SCOPED_TRACE(c);
            bool blank = c == 0 || c == 0x20 || c == 0xFF;
            EXPECT_EQ(glyph_blank(&f.glyphs[c * f.height], f.height), blank);
        }
    }
}

// The glyphs the 8x8 and 8x14 fonts lack in their Unicode tables come from
// the code page 865 fonts; they must differ from each other (no stand-in
// glyph repeated) and from the blank.
TEST(Fonts, FilledGlyphsAreDistinct) {
    const int filled[] = {0x9E, 0xEC, 0xEF, 0xF0, 0xA9, 0x10, 0x11, 0xFC};
    const FontCase cases[] = {{"8x8", font_8x8, 8}, {"8x14", font_8x14, 14}};
    for (const FontCase& f : cases) {
        SCOPED_TRACE(f.name);
        for (int a : filled)
            for (int b : filled) {
                if (a < b) {
                    EXPECT_NE(0, std::memcmp(&f.glyphs[a * f.height], &f.glyphs[b * f.height],
                                             size_t(f.height)))
                        << a << " " << b;
                }
            }
    }
}

TEST(Fonts, RomHoldsTheTablesWhereTheBiosPointsToThem) {
    pc_reset_for_tests();
    EXPECT_EQ(0, std::memcmp(mem_ptr(rom_font_segment, rom_font_offset), font_8x8, 128 * 8));
    struct Case {
        uint8_t which;
        const uint8_t* glyphs;
        uint16_t height;
        int first;
    };
    const Case cases[] = {
        {2, font_8x14, 14, 0}, {3, font_8x8, 8, 0}, {4, font_8x8, 8, 128}, {6, font_8x16, 16, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.which));
        uint16_t bytes = 0;
        FarPtr p = vid_font_pointer(c.which, bytes);
        EXPECT_EQ(bytes, c.height);
        size_t count = c.first ? 128 : 256;
        EXPECT_EQ(0, std::memcmp(mem_ptr(p.segment, p.offset), c.glyphs + c.first * c.height,
                                 count * c.height));
    }
}

}  // namespace
