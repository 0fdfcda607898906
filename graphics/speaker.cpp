#include "graphics/speaker.h"

#include "pc/pc.h"

namespace {

constexpr uint16_t port_pit2 = 0x42;
constexpr uint16_t port_pit_command = 0x43;
constexpr uint16_t port_speaker_gate = 0x61;
constexpr uint8_t pit2_square_wave = 0xB6;  // channel 2, low then high byte, mode 3

void speaker_off() {
    port_out(port_speaker_gate, static_cast<uint8_t>(port_in(port_speaker_gate) & ~0x03));
}

struct DosTime {
    int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

DosTime read_dos_time() {
    uint8_t h = 0, m = 0, s = 0, c = 0;
    dos_get_time(h, m, s, c);
    return {h, m, s, c};
}

// Field by field with a borrow, so that a wait across midnight comes out
// right (hours wrap modulo 24).
double elapsed_seconds(const DosTime& start, const DosTime& now) {
    int borrow = 0;
    int c = now.hundredths - start.hundredths;
    if (c < 0) {
        c += 100;
        borrow = 1;
    }
    int s = now.seconds - start.seconds - borrow;
    borrow = 0;
    if (s < 0) {
        s += 60;
        borrow = 1;
    }
    int m = now.minutes - start.minutes - borrow;
    borrow = 0;
    if (m < 0) {
        m += 60;
        borrow = 1;
    }
    int h = now.hours - start.hours - borrow;
    if (h < 0) h += 24;
    return h * 3600.0 + m * 60.0 + s + c / 100.0;
}

}  // namespace

void spk_tone(uint16_t frequency, uint16_t ticks) {
    // Below 19 Hz the divisor does not fit the 16-bit counter: silence.
    if (frequency >= 19) {
        const uint32_t divisor = spk_timer_hz / frequency;
        speaker_off();
        port_out(port_pit_command, pit2_square_wave);
        port_out(port_pit2, static_cast<uint8_t>(divisor & 0xFF));
        port_out(port_pit2, static_cast<uint8_t>(divisor >> 8));
        port_out(port_speaker_gate, static_cast<uint8_t>(port_in(port_speaker_gate) | 0x03));
    }
    // Each wait starts from the count that ended the previous one, so that
    // back-to-back reads never skip a tick.
    if (ticks != 0) {
        uint32_t last = bios_ticks();
        for (uint16_t i = 0; i < ticks; ++i) {
            uint32_t now = bios_ticks();
            while (now == last) now = bios_ticks();
            last = now;
        }
    }
    speaker_off();
    port_out(port_pit_command, pit2_square_wave);
}

int16_t time_delay(int16_t hours, int16_t minutes, int16_t seconds, int16_t hundredths) {
    if (hours < 0 || hours > 23) return -1;
    if (minutes < 0 || minutes > 59) return -2;
    if (seconds < 0 || seconds > 59) return -3;
    if (hundredths < 0 || hundredths > 99) return -4;
    const double wait = hours * 3600.0 + minutes * 60.0 + seconds + hundredths / 100.0;
    const DosTime start = read_dos_time();
    for (;;) {
        if (elapsed_seconds(start, read_dos_time()) >= wait) return 0;
    }
}
