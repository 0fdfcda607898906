// Helpers shared by the emulated PC's own files; not for the layers above.
#ifndef TAVREK_PC_PC_INTERNAL_H
#define TAVREK_PC_PC_INTERNAL_H

#include <cstdint>

#include "pc/pc.h"

// Where the video BIOS keeps the EGA/VGA font tables (its ROM at C000h).
inline constexpr uint16_t video_rom_segment = 0xC000;
inline constexpr uint16_t rom_font8x8_offset = 0x1000;   // 256 glyphs, 8 bytes
inline constexpr uint16_t rom_font8x14_offset = 0x1800;  // 256 glyphs, 14 bytes
inline constexpr uint16_t rom_font8x16_offset = 0x2600;  // 256 glyphs, 16 bytes

// Read-only access that does not count as a change of the screen (the
// renderer and the hosts read it).
inline const uint8_t* mem_view(uint16_t segment, uint16_t offset) {
    return &pc.memory[mem_linear(segment, offset)];
}

inline uint8_t bda_read8(uint16_t off) { return mem_read8(bda::segment, off); }
inline uint16_t bda_read16(uint16_t off) { return mem_read16(bda::segment, off); }
inline void bda_write8(uint16_t off, uint8_t v) { mem_write8(bda::segment, off, v); }
inline void bda_write16(uint16_t off, uint16_t v) { mem_write16(bda::segment, off, v); }

inline uint8_t current_mode() { return bda_read8(bda::video_mode) & 0x7F; }
inline bool mode_is_cga_graphics(uint8_t mode) { return mode >= 4 && mode <= 6; }
inline uint16_t mode_segment(uint8_t mode) {
    return mode == 7 ? video_segment_mono : video_segment_color;
}

// Mode 4/5 pixel address: even rows in the first 8 KB, odd rows in the second.
inline uint16_t mode4_byte_offset(unsigned x, unsigned y) {
    return uint16_t((y & 1) * 0x2000 + (y >> 1) * 80 + (x >> 2));
}
inline unsigned mode4_shift(unsigned x) { return 6 - 2 * (x & 3); }

// Service entry that keeps the "spinning on the clock" state (clock reads).
void pc_service_entry_clock();

// The glyph table for character c in the CGA graphics modes: 0-127 from the
// ROM at F000:FA6E, 128-255 through the vector of interrupt 1Fh.
const uint8_t* cga_glyph(uint8_t c);

// Drops the last queued copy of word from the keyboard buffer.
bool kbd_remove_word(uint16_t word);

void signals_deliver_os();
void pc_run_exit_net();

#endif
