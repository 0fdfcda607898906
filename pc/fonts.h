// Console fonts in CP437 order, converted at build time from Debian's console
// fonts (see tools/). 256 glyphs each, one byte per glyph row, bit 7 leftmost.
#ifndef TAVREK_PC_FONTS_H
#define TAVREK_PC_FONTS_H

#include <cstdint>

extern const uint8_t font_8x8[256 * 8];
extern const uint8_t font_8x14[256 * 14];
extern const uint8_t font_8x16[256 * 16];

#endif
