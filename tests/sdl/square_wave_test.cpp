/*
 * Checks the speaker's square-wave synthesiser by rendering samples into memory and measuring
 * them, with no audio device. Each test sets a timer divisor and a gate, renders some frames, and
 * judges the pitch, level, fades or spectrum of the result. The synthesiser keeps its state
 * between calls, so the order of setting and rendering is part of each test.
 */
#include "hosts/audio/square_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Successive calls on one synthesiser continue the same sound, which the fade tests depend on.
std::vector<float> render(SquareWaveSynth& s, int frames) {
    std::vector<float> out(static_cast<size_t>(frames));
    s.render(out.data(), frames);
    return out;
}

// Covers from up to but not including to, which must be larger, since the sum is divided by their
// difference.
double rms(const std::vector<float>& v, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Power of one frequency component (Goertzel), relative to a full-scale sine.
double tone_power(const std::vector<float>& v, double hz) {
    const double w = 2.0 * std::numbers::pi * hz / square_wave_rate_hz;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (float x : v) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = static_cast<double>(v.size());
    // A full-scale sine over n samples has magnitude n / 2 at its own frequency. Dividing the
    // squared magnitude by n * n / 4 therefore gives 1 for it.
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / (n * n / 4.0);
}

}  // namespace

TEST(SquareWaveSynth, PitchFollowsTheTimerDivisor) {
    struct Case {
        uint16_t divisor;
        double hz;
    };
    // The PC timer runs at about 1193182 Hz, and 1193182 / 2386 is 500.08. Divisor 0 counts as
    // 65536, which gives the lowest pitch, 18.2 Hz.
    static constexpr Case cases[] = {
        {2386, 500.08}, {9108, 131.0}, {1521, 784.5}, {0, 18.2}, {119, 10026.7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "divisor " << c.divisor);
        EXPECT_NEAR(square_wave_tone_hz(c.divisor), c.hz, 0.1);
        SquareWaveSynth s;
        s.set(c.divisor, true);
        // Two seconds of sound, so half the number of rising zero crossings is the frequency. The
        // tolerance of 1 Hz allows for cycles cut off at the ends.
        const auto v = render(s, 2 * square_wave_rate_hz);
        int rising = 0;
        for (size_t i = 1; i < v.size(); ++i)
            if (v[i - 1] < 0.0f && v[i] >= 0.0f) ++rising;
        EXPECT_NEAR(rising / 2.0, c.hz, 1.0);
    }
}

TEST(SquareWaveSynth, SteadyToneIsAtMinusTwelveDecibels) {
    SquareWaveSynth s;
    s.set(2386, true);
    const auto v = render(s, square_wave_rate_hz);
    // The first 1000 frames are left out, because the fade-in would lower the average.
    const double level_db = 20.0 * std::log10(rms(v, 1000, v.size()));
    EXPECT_NEAR(level_db, -12.0, 0.3);
    // The band-limited edges may overshoot the level slightly, hence the margin of 1%.
    for (float x : v) EXPECT_LE(std::fabs(x), square_wave_level * 1.01f);
}

TEST(SquareWaveSynth, GateChangesFadeAndLeaveExactSilence) {
    SquareWaveSynth s;
    s.set(2386, true);
    const auto rise = render(s, square_wave_fade_frames * 2);
    // No jump at the start: the first frames stay far below the level.
    EXPECT_LT(std::fabs(rise[0]), square_wave_level * 0.02f);
    EXPECT_LT(rms(rise, 0, 20), square_wave_level * 0.1);
    EXPECT_EQ(s.gain(), 1.0f);

    s.set(2386, false);
    const auto fall = render(s, square_wave_fade_frames * 2);
    EXPECT_GT(rms(fall, 0, 20), square_wave_level * 0.8);  // the fall takes its time
    // The comparison is exact: after the fade the output must be zero, not merely quiet.
    for (size_t i = square_wave_fade_frames; i < fall.size(); ++i) EXPECT_EQ(fall[i], 0.0f);

    // A tone's samples sum to almost nothing: no DC is left behind.
    SquareWaveSynth t;
    t.set(2386, true);
    auto tone = render(t, 4800);
    t.set(2386, false);
    // The tail is added to the sum because the fade-out could also leave an offset.
    const auto tail = render(t, 4800);
    tone.insert(tone.end(), tail.begin(), tail.end());
    double sum = 0.0;
    for (float x : tone) sum += x;
    EXPECT_LT(std::fabs(sum / 4800.0), square_wave_level * 0.01);
}

TEST(SquareWaveSynth, HighToneHasLittleAliasing) {
    // The harmonics of a naive 3 kHz square above half the sample rate fold
    // back into the audible band; the band-limited edges keep those folds
    // far below the fundamental.
    SquareWaveSynth s;
    s.set(398, true);  // 2998 Hz
    auto v = render(s, square_wave_rate_hz + square_wave_fade_frames);
    v.erase(v.begin(), v.begin() + square_wave_fade_frames);
    const double f0 = square_wave_tone_hz(398);
    const double fundamental = tone_power(v, f0);
    double worst = 0.0;
    // A square wave has only odd harmonics, so the even ones are skipped.
    for (int k = 9; k <= 63; k += 2) {
        // Finds where a harmonic lands after sampling: whole multiples of the rate drop out, and
        // the upper half is mirrored. A harmonic at 1.7 times the rate shows up at 0.3 times.
        double f = std::fmod(k * f0, square_wave_rate_hz);
        if (f > square_wave_rate_hz / 2) f = square_wave_rate_hz - f;
        worst = std::max(worst, tone_power(v, f));
    }
    EXPECT_LT(10.0 * std::log10(worst / fundamental), -25.0);  // a naive square: -19 dB
}

TEST(SquareWaveSynth, MuteFadesOutAndKeepsTheGate) {
    SquareWaveSynth s;
    s.set(2386, true);
    render(s, 1000);
    s.set_muted(true);
    const auto muted = render(s, 1000);
    EXPECT_EQ(muted.back(), 0.0f);
    // The gate is not set again here, so the tone can return only if muting left it on.
    s.set_muted(false);
    const auto back = render(s, 1000);
    EXPECT_GT(rms(back, 500, 1000), square_wave_level * 0.9);
}

TEST(SquareWaveSynth, InaudibleDivisorIsSilent) {
    SquareWaveSynth s;
    // Even the first frames must be zero, so such a tone does not start with a click.
    s.set(20, true);  // about 60 kHz
    const auto v = render(s, 1000);
    for (float x : v) EXPECT_EQ(x, 0.0f);
}
