// The audible quality signal: a rising tune for an interval at or below the
// standard index, a slow low one for an interval wholly above it.
#include <cmath>

#include "chart/period_chart.h"
#include "estimators/estimators.h"
#include "graphics/speaker.h"
#include "pc/host.h"
#include "pc/pc.h"

namespace {

struct Note {
    uint16_t frequency;
    uint16_t units;
};

constexpr Note low_index_tune[] = {{392, 2}, {523, 1}, {659, 1}, {784, 5}, {659, 1}, {784, 25}};
constexpr Note high_index_tune[] = {{131, 10}, {131, 10}, {131, 4}, {131, 8}, {156, 8}, {147, 4},
                                    {147, 8},  {131, 4},  {131, 8}, {125, 4}, {131, 12}};

template <size_t N>
void play(double speed, const Note (&tune)[N]) {
    for (const Note& n : tune) signal_note(speed, n.frequency, n.units);
}

}  // namespace

void signal_note(double speed, uint16_t frequency, uint16_t units) {
    // Truncated, then taken as 16 bits; the speed never exceeds 2.0, so the
    // product fits, and a very low speed still sounds every note.
    const double length = std::trunc(speed * units);
    uint16_t ticks = length >= 1.0 && length < 65536.0 ? static_cast<uint16_t>(length) : 0;
    if (ticks < 1) ticks = 1;
    spk_tone(frequency, ticks);
    time_delay(0, 0, 0, 8);
}

void signal_low_index(double speed) { play(speed, low_index_tune); }
void signal_high_index(double speed) { play(speed, high_index_tune); }

void signal_rated_period(double speed, int month, double q5, double q95) {
    // No interval, no verdict: such a period counts as within, so it must not
    // sound like a good one.
    switch (box_verdict(q5, q95)) {
        case BoxVerdict::AtOrBelow:
            pc_quality_note(QualityVerdict::GoodMonth, month);
            signal_low_index(speed);
            break;
        case BoxVerdict::Above:
            pc_quality_note(QualityVerdict::BadMonth, month);
            signal_high_index(speed);
            break;
        case BoxVerdict::None:
        case BoxVerdict::Contains:
            break;
    }
}
