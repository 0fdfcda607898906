// The BIOS tick counter, the DOS time of day and the calendar clock.
#include <ctime>

#include "pc/host.h"
#include "pc/pc.h"
#include "pc/pc_internal.h"

uint64_t pc_monotonic_us() { return pc.host ? pc.host->monotonic_us() : pc.no_host_us; }

int64_t pc_calendar_seconds() {
    return pc.host ? pc.host->calendar_seconds() : int64_t(std::time(nullptr));
}

uint32_t bios_ticks() {
    pc_service_entry_clock();
    // A call that finds clock_spinning already set counts as polling. With no host, time then
    // jumps to the start of the next tick, so a wait loop such as beep's still ends.
    if (pc.clock_spinning) {
        if (pc.host) pc.host->clock_poll();
        else pc.no_host_us = pc_us_of_tick(pc_ticks_at_us(pc.no_host_us) + 1);
    }
    pc.clock_spinning = true;
    uint64_t now = pc_monotonic_us();
    uint64_t elapsed =
        now >= pc.tick_base_us ? pc_ticks_at_us(now) - pc_ticks_at_us(pc.tick_base_us) : 0;
    uint32_t value = uint32_t((pc.tick_base + elapsed) % ticks_per_day);
    uint32_t previous = mem_read32(bda::segment, bda::ticks);
    // A count below the stored one is taken as a pass over midnight, so the old value has to be
    // read before the writes below replace it.
    if (value < previous) bda_write8(bda::midnight, 1);
    mem_write16(bda::segment, bda::ticks, uint16_t(value));
    mem_write16(bda::segment, bda::ticks + 2, uint16_t(value >> 16));
    return value;
}

void dos_get_time(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& hundredths) {
    uint64_t ticks = bios_ticks();
    // For example, 1092 ticks give 5997 hundredths, which reads as 0:00:59.97.
    uint64_t cs = ticks * 6553600u / 1193182u;  // hundredths since midnight
    uint64_t h = cs / 360000u;
    // A count that works out to 24 hours or more reads as 23:59:59.99.
    if (h > 23) {
        h = 23;
        cs = 23 * 360000u + 359999u;
    }
    hours = uint8_t(h);
    minutes = uint8_t(cs / 6000u % 60u);
    seconds = uint8_t(cs / 100u % 60u);
    hundredths = uint8_t(cs % 100u);
}
