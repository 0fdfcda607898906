// The PC speaker as a band-limited square wave. The synthesiser is plain
// arithmetic (tests run it directly); the player runs it in SDL's audio
// callback and needs only SDL's audio subsystem, never its video, so the
// terminal host uses it as well. No SDL type appears here.
#ifndef TAVREK_HOSTS_AUDIO_SQUARE_WAVE_H
#define TAVREK_HOSTS_AUDIO_SQUARE_WAVE_H

#include <cstdint>
#include <memory>
#include <string>

inline constexpr int square_wave_rate_hz = 48000;
inline constexpr int square_wave_block_frames = 512;  // about 11 ms a block
inline constexpr float square_wave_level = 0.2512f;   // -12 dBFS peak (and RMS)
inline constexpr int square_wave_fade_frames = 144;   // 3 ms ramp at each gate change
inline constexpr double square_wave_pit_hz = 1193182.0;
// Above this the speaker is inaudible and the wave could no longer be
// band-limited; such a tone is played as silence.
inline constexpr double square_wave_max_tone_hz = 18000.0;

// PIT channel 2 divisor to hertz; 0 counts as 65536, as on the timer.
double square_wave_tone_hz(uint16_t divisor);

// One mono voice. Gate changes ramp the level linearly over the fade, so a
// gate change never clicks; when the level reaches 0 the output is exactly
// 0, so no DC is left after a tone. A tone that starts from silence starts
// at phase 0, which makes the output a function of the changes alone.
class SquareWaveSynth {
  public:
    // Takes effect at the next frame rendered. A divisor change while the
    // gate is on keeps the phase, so the wave stays continuous.
    void set(uint16_t divisor, bool on);
    // Muting fades out like a gate change; the gate state is kept.
    void set_muted(bool muted);
    void render(float* out, int frames);
    float gain() const { return gain_; }

  private:
    double phase_ = 0.0;  // position in the period, 0..1
    double step_ = 0.0;   // period fraction per frame
    float gain_ = 0.0f;   // current level factor, 0..1
    bool on_ = false;
    bool muted_ = false;
};

// Plays the speaker through the default audio device. Changes come stamped
// in the host's monotonic time and are queued without waiting; the audio
// callback plays each at its frame, a little more than one block after the
// time it was stamped with, so note lengths are kept to the frame.
class SquareWavePlayer {
  public:
    SquareWavePlayer();
    ~SquareWavePlayer();
    SquareWavePlayer(const SquareWavePlayer&) = delete;
    SquareWavePlayer& operator=(const SquareWavePlayer&) = delete;

    // Opens the audio device (48 kHz mono, blocks of 512 frames). Returns
    // false with the cause in `error` when there is none; the player then
    // stays silent and every call is still safe.
    bool open(std::string& error);
    bool is_open() const;
    void close();

    void change(uint16_t divisor, bool on, uint64_t at_us);
    void set_muted(bool muted);
    bool muted() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

#endif
