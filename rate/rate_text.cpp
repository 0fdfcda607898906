/*
 * Makes outside text displayable by splitting it into pieces, each a whole character or a whole
 * escape, and joining as many as fit. Bytes that are not valid UTF-8 become ASCII escapes, so
 * text_cells can count characters in the result just by passing over continuation bytes.
 */
#include "rate/rate_text.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Characters that show nothing, or look like a plain space, where a label or
// a header is compared by eye.
bool invisible(uint32_t c) {
    return (c >= 0x80 && c <= 0xA0) || c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F ||
           c == 0x1160 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
           c == 0x3164 || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFB) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

// The length of the well-formed UTF-8 sequence at s[i] and its code point;
// 0 when the byte there does not start one.
size_t utf8_at(std::string_view s, size_t i, uint32_t& c) {
    // Nothing here checks the index: i must be inside s, and bytes after the first are read only
    // once the length test has passed.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = b(0);
    size_t n = 0;
    uint32_t low = 0;
    // low is the smallest code point that needs n bytes. For E2 82 AC, c starts as 0x2, becomes
    // 0x82 and ends as 0x20AC.
    if (lead >= 0xC2 && lead <= 0xDF) n = 2, low = 0x80, c = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF) n = 3, low = 0x800, c = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4) n = 4, low = 0x10000, c = lead & 0x07u;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b(k) & 0x3Fu);
    }
    // Refuses overlong forms, such as E0 80 80 for 0, and surrogates.
    if (c < low || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string escaped_text(std::string_view s, size_t max_cells) {
    // Each piece is one character as shown, or one whole escape.
    std::vector<std::string> pieces;
    size_t cells = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char byte = static_cast<unsigned char>(s[i]);
        char text[16];
        uint32_t c = 0;
        const size_t n = byte < 0x80 ? 1 : utf8_at(s, i, c);
        if (byte == '\\') {
            pieces.emplace_back("\\\\");
        } else if (byte < 0x20 || byte == 0x7F || n == 0) {
            std::snprintf(text, sizeof text, "\\x%02X", byte);
            pieces.emplace_back(text);
        } else if (byte >= 0x80 && invisible(c)) {
            std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(c));
            pieces.emplace_back(text);
        } else {
            pieces.emplace_back(s.substr(i, byte < 0x80 ? 1 : n));
        }
        // A bad byte is passed over alone, so a valid character right after it is still
        // recognized.
        i += n == 0 ? 1 : n;
        cells += text_cells(pieces.back());
    }
    std::string out;
    if (max_cells == 0 || cells <= max_cells) {
        for (const std::string& p : pieces) out += p;
        return out;
    }
    // With a limit of 10, room is 7: "abcdef", an ESC byte and "z" need 11 cells, the four-cell
    // escape no longer fits after six, and the result is "abcdef...".
    const size_t room = max_cells > 3 ? max_cells - 3 : 0;
    size_t used = 0;
    for (const std::string& p : pieces) {
        const size_t w = text_cells(p);
        if (used + w > room) break;
        out += p;
        used += w;
    }
    // A limit below 3 leaves no room for text, and the dots themselves are shortened to it.
    return out + std::string("...").substr(0, max_cells - used < 3 ? max_cells - used : 3);
}

size_t text_cells(std::string_view escaped) {
    size_t n = 0;
    for (unsigned char b : escaped)
        if ((b & 0xC0) != 0x80) ++n;
    return n;
}
