// One flat real-mode address space.
#include "pc/pc.h"

constinit PcState pc{};

uint32_t mem_linear(uint16_t segment, uint16_t offset) {
    return ((uint32_t(segment) << 4) + offset) & (pc_memory_size - 1);
}

namespace {
inline void touch(uint32_t addr) {
    if (addr >= 0xA0000 && addr < 0xC0000) pc.video_dirty = true;
}
}  // namespace

uint8_t mem_read8(uint16_t segment, uint16_t offset) {
    return pc.memory[mem_linear(segment, offset)];
}

// A word or dword that crosses the end of the segment wraps inside it, as a
// real-mode access does; one that crosses the 1 MiB top wraps to 0.
uint16_t mem_read16(uint16_t segment, uint16_t offset) {
    return uint16_t(mem_read8(segment, offset) | (mem_read8(segment, uint16_t(offset + 1)) << 8));
}

uint32_t mem_read32(uint16_t segment, uint16_t offset) {
    return mem_read16(segment, offset) | (uint32_t(mem_read16(segment, uint16_t(offset + 2))) << 16);
}

void mem_write8(uint16_t segment, uint16_t offset, uint8_t value) {
    uint32_t a = mem_linear(segment, offset);
    touch(a);
    pc.memory[a] = value;
}

void mem_write16(uint16_t segment, uint16_t offset, uint16_t value) {
    mem_write8(segment, offset, uint8_t(value));
    mem_write8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}

uint8_t* mem_ptr(uint16_t segment, uint16_t offset) {
    uint32_t a = mem_linear(segment, offset);
    touch(a);
    return &pc.memory[a];
}
