// Power-on, the service entry that every BIOS and DOS call goes through, the
// interrupt signal's dispositions, and the program's exit.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <new>

#include "pc/fonts.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "pc/pc_internal.h"

namespace {

// Host time between two pumps from service calls; waits pump on their own.
constexpr uint64_t pump_interval_us = 4000;
// The simulation cycles make tens of millions of service calls: reading the
// host's clock at each took a quarter of their time in a real host. A
// pump is due after this many calls at the most, and the clock is read
// only then; the PC's own clock reads (ticks, the speaker) stay exact.
constexpr uint32_t calls_per_clock_read = 32;

void load_rom_fonts() {
    std::memcpy(mem_ptr(rom_font_segment, rom_font_offset), font_8x8, 128 * 8);
    std::memcpy(mem_ptr(video_rom_segment, rom_font8x8_offset), font_8x8, sizeof font_8x8);
    std::memcpy(mem_ptr(video_rom_segment, rom_font8x14_offset), font_8x14, sizeof font_8x14);
    std::memcpy(mem_ptr(video_rom_segment, rom_font8x16_offset), font_8x16, sizeof font_8x16);
    // Interrupt 1Fh: the upper half of the 8x8 set for the CGA graphics
    // modes; 43h: the whole 8x8 set, as an EGA/VGA BIOS points it.
    mem_write16(0, 0x1F * 4, rom_font8x8_offset + 128 * 8);
    mem_write16(0, 0x1F * 4 + 2, video_rom_segment);
    mem_write16(0, 0x43 * 4, rom_font8x8_offset);
    mem_write16(0, 0x43 * 4 + 2, video_rom_segment);
}

void exit_net() { pc_run_exit_net(); }

void deliver_interrupt() {
    pc_write_held();
    pc.interrupt_pending = false;
    if (pc.interrupt_word_queued) {
        kbd_remove_word(pc.interrupt_word);
        pc.interrupt_word_queued = false;
    }
    switch (pc.interrupt_disposition) {
        case PcState::Disposition::Ignore:
            return;
        case PcState::Disposition::Default:
            dos_exit(1);
        case PcState::Disposition::Handler: {
            // One-shot, as a DOS C library's signal(): the handler re-arms itself.
            void (*handler)() = pc.interrupt_handler;
            pc.interrupt_disposition = PcState::Disposition::Default;
            pc.interrupt_handler = nullptr;
            ++pc.interrupt_depth;
            handler();
            --pc.interrupt_depth;
            return;
        }
    }
}

}  // namespace

void pc_power_on(Host* host) {
    static bool net_installed = false;
    if (!net_installed) {
        std::atexit(exit_net);
        net_installed = true;
    }
    // In place: the state holds the whole 1 MiB.
    new (&pc) PcState{};
    pc.host = host;

    // BIOS data area: one floppy, a coprocessor, an 80-column colour
    // adapter, one printer at 378h; a VGA that is active (bit 3 clear),
    // 256 KB.
    bda_write16(0x08, 0x378);
    bda_write16(bda::equipment, 0x4023);
    bda_write16(bda::kbd_head, bda::kbd_buffer);
    bda_write16(bda::kbd_tail, bda::kbd_buffer);
    bda_write16(0x80, bda::kbd_buffer);      // buffer start
    bda_write16(0x82, bda::kbd_buffer_end);  // buffer end
    bda_write8(bda::ega_info, 0x60);
    bda_write8(0x88, 0x09);
    bda_write8(0x89, 0x11);
    bda_write16(0x13, 640);  // KB of conventional memory
    load_rom_fonts();
    // ROM date and model byte.
    std::memcpy(mem_ptr(0xF000, 0xFFF5), "01/01/90", 8);
    mem_write8(0xF000, 0xFFFE, 0xFC);

    // The tick counter starts at the local time of day (midnight without a
    // host, so that tests are repeatable).
    if (host) {
        std::time_t now = std::time_t(host->calendar_seconds());
        std::tm local{};
        localtime_r(&now, &local);
        uint64_t seconds =
            uint64_t(local.tm_hour) * 3600 + uint64_t(local.tm_min) * 60 + uint64_t(local.tm_sec);
        pc.tick_base = uint32_t(seconds * 1193182u / 65536u % ticks_per_day);
        pc.tick_base_us = host->monotonic_us();
    }
    mem_write16(bda::segment, bda::ticks, uint16_t(pc.tick_base));
    mem_write16(bda::segment, bda::ticks + 2, uint16_t(pc.tick_base >> 16));

    vid_set_mode(3);
    pc.clock_spinning = false;
}

void pc_reset_for_tests() { pc_power_on(nullptr); }

void pc_service_entry_clock() {
    signals_deliver_os();
    if (pc.interrupt_pending) deliver_interrupt();
    if (pc.host && !pc.exiting && ++pc.calls_since_clock >= calls_per_clock_read) {
        pc.calls_since_clock = 0;
        uint64_t now = pc.host->monotonic_us();
        if (now - pc.last_pump_us >= pump_interval_us || now < pc.last_pump_us) {
            pc.last_pump_us = now;
            pc.host->pump();
        }
    }
}

void pc_make_held_write() {
    void (*write)(void*) = pc.held_write;
    pc.held_write = nullptr;  // its own services may look again
    write(pc.held_context);
}

void pc_service_entry() {
    pc.clock_spinning = false;
    pc_service_entry_clock();
}

void pc_interrupt_install(void (*handler)()) {
    assert(handler && "pc_interrupt_install: null handler");
    pc.interrupt_handler = handler;
    pc.interrupt_disposition = PcState::Disposition::Handler;
}

void pc_interrupt_ignore() {
    pc.interrupt_handler = nullptr;
    pc.interrupt_disposition = PcState::Disposition::Ignore;
}

void pc_interrupt_default() {
    pc.interrupt_handler = nullptr;
    pc.interrupt_disposition = PcState::Disposition::Default;
}

void pc_raise_interrupt(uint16_t key_word) {
    // A second request before delivery merges with the first, as one flag.
    if (!pc.interrupt_pending || !pc.interrupt_word_queued) {
        pc.interrupt_word = key_word;
        if (!pc.interrupt_word_queued) {
            size_t before = 0;
            uint16_t head = mem_read16(bda::segment, bda::kbd_head);
            uint16_t tail = mem_read16(bda::segment, bda::kbd_tail);
            before = size_t((tail - head + 32) % 32);
            pc_key_press(key_word);
            uint16_t new_tail = mem_read16(bda::segment, bda::kbd_tail);
            pc.interrupt_word_queued = size_t((new_tail - head + 32) % 32) != before;
        }
    }
    pc.interrupt_pending = true;
}

void pc_run_exit_net() {
    if (pc.exiting) return;
    pc_write_held();
    pc.exiting = true;
    if (pc.host) pc.host->on_exit(0);
}

void dos_report_lost_data(const char* note) {
    pc.data_lost = true;
    dos_report_note(note);
}

void dos_report_note(const char* note) {
    if (pc.lost_note_count >= std::size(pc.lost_notes)) return;
    std::snprintf(pc.lost_notes[pc.lost_note_count++], sizeof pc.lost_notes[0], "%s", note);
}

bool dos_data_lost() { return pc.data_lost; }

const char* dos_take_lost_data_note() {
    if (pc.lost_notes_taken >= pc.lost_note_count) return nullptr;
    return pc.lost_notes[pc.lost_notes_taken++];
}

void dos_set_before_exit(void (*hook)()) { pc.before_exit = hook; }

namespace {

int with_losses(int status) {
    return pc.data_lost && (status == 0 || status == 1) ? dos_status_lost_data : status;
}

}  // namespace

bool pc_exit_by_program() { return pc.exit_called && !pc.exit_on_signal; }

[[noreturn]] void dos_exit(int status) {
    if (!pc.exiting) pc_write_held();
    pc.exit_called = true;
    if (void (*hook)() = pc.before_exit) {
        pc.before_exit = nullptr;  // once, even when the hook itself exits
        hook();
    }
    status = with_losses(status);
    if (!pc.exiting) {
        pc.exiting = true;
        if (pc.host) pc.host->on_exit(status);
    }
    std::fflush(nullptr);
    std::exit(with_losses(status));  // the host's last output (the printer's pages) counts too
}
