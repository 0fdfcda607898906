// Code page 437 and UTF-8 conversions.
#include "pc/cp437.h"

// Converts characters between Unicode, code page 437 bytes and UTF-8, with no state kept between
// calls. ASCII bypasses cp437_table, and bytes 1 to 31 are searched only when the caller asks for
// glyphs, so a control code is otherwise not mapped. Failure is told by the return value: nullopt
// for an unmapped character, length 0 for bytes that do not decode.
std::optional<uint8_t> cp437_from_unicode(char32_t cp, Cp437Controls controls) {
    if (cp >= 0x20 && cp < 0x7F) return uint8_t(cp);
    for (int i = 0x80; i < 0x100; ++i)
        if (cp437_table[size_t(i)] == cp) return uint8_t(i);
    if (controls == Cp437Controls::Glyphs)
        for (int i = 1; i < 0x20; ++i)
            if (cp437_table[size_t(i)] == cp) return uint8_t(i);
    return std::nullopt;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

size_t utf8_decode(std::string_view s, size_t i, char32_t& cp) {
    if (i >= s.size()) return 0;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t len = c < 0x80         ? 1
                       : (c >> 5) == 6  ? 2
                       : (c >> 4) == 14 ? 3
                       : (c >> 3) == 30 ? 4
                                        : 0;
    // i is below s.size() here, so the subtraction cannot wrap, and a sequence cut off by the end
    // is refused before its bytes are read.
    if (len == 0 || len > s.size() - i) return 0;
    char32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d >> 6) != 2) return 0;
        v = (v << 6) | (d & 0x3F);
    }
    static constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms: C0 80 yields 0, below the 0x80 a two-byte form must reach. cp is
    // written only on success.
    if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    cp = v;
    return len;
}
