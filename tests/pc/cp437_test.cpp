/*
 * Checks the UTF-8 decoder and the code page 437 tables in both directions. The decoder is tried
 * on well-formed and malformed bytes first; the round trip then sends each of the 256 codes
 * through Unicode and UTF-8 and back. Codes below 20h are the special case: they have a picture on
 * the screen, but come back as a position only when the caller asks for glyphs.
 */
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The result is the number of bytes used, and 0 means rejected, so U+0000 must still give 1.
// Overlong forms are refused although their bits would give a value: C0 AF would come out as 2Fh,
// the slash. ED A0 80 would be D800h, a surrogate.
TEST(Utf8Decode, TakesWellFormedCharactersOnly) {
    struct Case {
        const char* what;
        std::string bytes;
        size_t at;
        size_t length;  // 0: rejected
        char32_t cp;
    };
    const Case cases[] = {
        {"ASCII", "a", 0, 1, U'a'},
        {"two bytes, then more", "\xC3\xA9x", 0, 2, U'é'},
        {"three bytes", "\xE2\x82\xAC", 0, 3, U'€'},
        {"four bytes", "\xF0\x9F\xAC\x80", 0, 4, 0x1FB00},
        {"from the middle", "a\xC2\xBD", 1, 2, U'½'},
        {"the highest code point", "\xF4\x8F\xBF\xBF", 0, 4, 0x10FFFF},
        {"NUL is a character", std::string(1, '\0'), 0, 1, 0},
        {"nothing left", "a", 1, 0, 0},
        {"cut short", "\xC3", 0, 0, 0},
        {"cut short in four", "\xF0\x9F\xAC", 0, 0, 0},
        {"a stray continuation byte", "\x80", 0, 0, 0},
        {"a lead byte where a continuation belongs", "\xC3\xC3", 0, 0, 0},
        {"FF", "\xFF", 0, 0, 0},
        {"overlong slash in two", "\xC0\xAF", 0, 0, 0},
        {"overlong in three", "\xE0\x80\xAF", 0, 0, 0},
        {"overlong in four", "\xF0\x8F\xBF\xBF", 0, 0, 0},
        {"a surrogate", "\xED\xA0\x80", 0, 0, 0},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker value, to show that a rejected input leaves the output untouched.
        char32_t cp = 0x7777;
        EXPECT_EQ(utf8_decode(c.bytes, c.at, cp), c.length);
        if (c.length) EXPECT_EQ(cp, c.cp);
        else EXPECT_EQ(cp, char32_t(0x7777));  // left alone on a fault
    }
}

// Every glyph the screen shows goes out as UTF-8 and comes back as its code.
TEST(Cp437, EveryGlyphRoundTrips) {
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        std::string text;
        append_utf8(text, cp437_to_unicode(uint8_t(code)));
        char32_t cp = 0;
        // The length must cover the whole text, so each code gives exactly one character.
        ASSERT_EQ(utf8_decode(text, 0, cp), text.size());
        EXPECT_EQ(cp, cp437_to_unicode(uint8_t(code)));
        const std::optional<uint8_t> glyphs = cp437_from_unicode(cp, Cp437Controls::Glyphs);
        const std::optional<uint8_t> none = cp437_from_unicode(cp, Cp437Controls::None);
        // Code 0 shares its code point with the space, so the way back yields 20h.
        if (code == 0) {  // the blank glyph is the space
            EXPECT_EQ(glyphs, uint8_t(' '));
        } else if (code == 0x7F) {  // the house: Delete on a keyboard
            EXPECT_EQ(glyphs, std::nullopt);
            EXPECT_EQ(none, std::nullopt);
        } else {
            EXPECT_EQ(glyphs, uint8_t(code));
            if (code < 0x20) EXPECT_EQ(none, std::nullopt);
            else EXPECT_EQ(none, uint8_t(code));
        }
    }
}

TEST(Cp437, ControlCodePointsAndForeignCharactersHaveNoPosition) {
    for (Cp437Controls controls : {Cp437Controls::None, Cp437Controls::Glyphs}) {
        SCOPED_TRACE(int(controls));
        for (char32_t cp : {U'\0', U'\t', U'\r', U'\x1B', U'\x7F', U'\x80', U'€', U'\U0001FB00'})
            EXPECT_EQ(cp437_from_unicode(cp, controls), std::nullopt) << uint32_t(cp);
        EXPECT_EQ(cp437_from_unicode(U'\u00A0', controls), uint8_t(0xFF));  // no-break space
        EXPECT_EQ(cp437_from_unicode(U'ß', controls), uint8_t(0xE1));
    }
}

}  // namespace
