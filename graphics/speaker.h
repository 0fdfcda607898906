// Speaker tone and delays on the emulated PC's timer channel 2, speaker gate,
// BIOS tick counter and DOS time of day. Both operations wait by polling.
#ifndef TAVREK_GRAPHICS_SPEAKER_H
#define TAVREK_GRAPHICS_SPEAKER_H

#include <cstdint>

// Sounds `frequency` hertz (0 or 1-18: silence; 19-65535: a square wave of
// divisor 1193180 / frequency) for `ticks` clock ticks: waits until the tick
// count has changed `ticks` times, so the tone lasts between ticks - 1 and
// ticks tick periods. Returns with the speaker off.
void spk_tone(uint16_t frequency, uint16_t ticks);

// Waits the given time by the DOS clock (correct across midnight).
// Returns 0 after the wait; -1 hours outside 0-23, -2 minutes outside 0-59,
// -3 seconds outside 0-59, -4 hundredths outside 0-99 (no wait).
int16_t time_delay(int16_t hours, int16_t minutes, int16_t seconds, int16_t hundredths);

// The divisor constant of the timer's input clock.
inline constexpr uint32_t spk_timer_hz = 1193180;

#endif
