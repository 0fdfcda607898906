#include "hosts/audio/square_wave.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>

double square_wave_tone_hz(uint16_t divisor) {
    return square_wave_pit_hz / (divisor == 0 ? 65536.0 : static_cast<double>(divisor));
}

// ---------------------------------------------------------------- synthesiser

namespace {

// Polynomial band-limited step: the correction that turns the naive edge at
// phase 0 into one without the aliasing of an ideal jump.
double poly_blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

void SquareWaveSynth::set(uint16_t divisor, bool on) {
    const double hz = square_wave_tone_hz(divisor);
    const bool audible = hz <= square_wave_max_tone_hz;
    if (on && audible && !on_ && gain_ == 0.0f) phase_ = 0.0;
    // An inaudible tone fades out at the last audible pitch.
    if (audible) step_ = hz / square_wave_rate_hz;
    on_ = on && audible;
}

void SquareWaveSynth::set_muted(bool muted) { muted_ = muted; }

void SquareWaveSynth::render(float* out, int frames) {
    const float target = (on_ && !muted_) ? 1.0f : 0.0f;
    constexpr float ramp = 1.0f / square_wave_fade_frames;
    for (int i = 0; i < frames; ++i) {
        if (gain_ < target) gain_ = std::min(target, gain_ + ramp);
        else if (gain_ > target) gain_ = std::max(target, gain_ - ramp);
        if (gain_ == 0.0f) {
            out[i] = 0.0f;
            continue;
        }
        double half = phase_ + 0.5;
        if (half >= 1.0) half -= 1.0;
        double s = phase_ < 0.5 ? 1.0 : -1.0;
        s += poly_blep(phase_, step_);
        s -= poly_blep(half, step_);
        out[i] = static_cast<float>(s) * square_wave_level * gain_;
        phase_ += step_;
        if (phase_ >= 1.0) phase_ -= 1.0;
    }
}

// ---------------------------------------------------------------- player

namespace {

struct QueuedChange {
    uint64_t frame = 0;  // output frame at which it takes effect
    uint16_t divisor = 0;
    bool on = false;
};

// Frames between a change's time and its sound: more than the one block
// that the callback may run ahead of the clock, so no change comes late.
constexpr uint64_t lead_frames = square_wave_block_frames + square_wave_block_frames / 2;
// A tone that would start further ahead than this (the audio clock fell
// behind the host clock) is moved back to the lead, so the delay stays
// near 20 ms over a long run.
constexpr uint64_t max_ahead_frames = 2 * lead_frames + square_wave_block_frames;
constexpr uint32_t queue_capacity = 4096;

// Sound libraries (ALSA above all) write their failed attempts to stderr,
// line after line; the cause comes back through SDL_GetError, and the
// host says it in one line.
class QuietStderr {
  public:
    QuietStderr() {
        saved_ = dup(STDERR_FILENO);
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
        if (null_fd >= 0) ::close(null_fd);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace

struct SquareWavePlayer::Impl {
    SDL_AudioDeviceID device = 0;

    // Shared with the audio callback: a single-producer, single-consumer
    // ring, so the program never waits on the audio thread.
    QueuedChange queue[queue_capacity];
    std::atomic<uint32_t> head{0};      // next to play (callback)
    std::atomic<uint32_t> tail{0};      // next free (program)
    std::atomic<uint64_t> rendered{0};  // frames handed to the device so far
    std::atomic<bool> muted{false};

    SquareWaveSynth synth;  // audio callback only

    // Program side: how host time maps to output frames.
    bool anchored = false;
    uint64_t anchor_us = 0;
    uint64_t anchor_frame = 0;
    uint64_t last_frame = 0;
    bool last_on = false;

    static void callback(void* user, Uint8* stream, int len);
    void fill(int16_t* out, int frames);
};

void SquareWavePlayer::Impl::callback(void* user, Uint8* stream, int len) {
    static_cast<Impl*>(user)->fill(reinterpret_cast<int16_t*>(stream),
                                   len / static_cast<int>(sizeof(int16_t)));
}

void SquareWavePlayer::Impl::fill(int16_t* out, int frames) {
    const uint64_t start = rendered.load(std::memory_order_relaxed);
    synth.set_muted(muted.load(std::memory_order_relaxed));
    float chunk[square_wave_block_frames];
    int done = 0;
    while (done < frames) {
        int until = frames;
        const uint32_t h = head.load(std::memory_order_relaxed);
        if (h != tail.load(std::memory_order_acquire)) {
            const QueuedChange& c = queue[h % queue_capacity];
            if (c.frame <= start + static_cast<uint64_t>(done)) {
                synth.set(c.divisor, c.on);
                head.store(h + 1, std::memory_order_release);
                continue;
            }
            if (c.frame < start + static_cast<uint64_t>(frames))
                until = static_cast<int>(c.frame - start);
        }
        while (done < until) {
            const int n = std::min(until - done, square_wave_block_frames);
            synth.render(chunk, n);
            for (int i = 0; i < n; ++i)
                out[done + i] = static_cast<int16_t>(std::lrint(chunk[i] * 32767.0f));
            done += n;
        }
    }
    rendered.store(start + static_cast<uint64_t>(frames), std::memory_order_release);
}

SquareWavePlayer::SquareWavePlayer() : impl_(std::make_unique<Impl>()) {}

SquareWavePlayer::~SquareWavePlayer() { close(); }

bool SquareWavePlayer::open(std::string& error) {
    if (impl_->device != 0) return true;
    // Our own SIGINT and SIGTERM handlers must keep working.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = square_wave_rate_hz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = square_wave_block_frames;
    want.callback = &Impl::callback;
    want.userdata = impl_.get();
    SDL_AudioSpec have{};
    // SDL converts if the device wants another format; the callback always
    // sees 48 kHz mono 16-bit.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    impl_->device = device;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

bool SquareWavePlayer::is_open() const { return impl_->device != 0; }

void SquareWavePlayer::close() {
    if (impl_->device == 0) return;
    SDL_CloseAudioDevice(impl_->device);
    impl_->device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SquareWavePlayer::change(uint16_t divisor, bool on, uint64_t at_us) {
    Impl& p = *impl_;
    if (p.device == 0) return;
    const uint64_t now_frame = p.rendered.load(std::memory_order_acquire);
    auto frame_of = [&p](uint64_t us) {
        const uint64_t delta = us >= p.anchor_us ? us - p.anchor_us : 0;
        return p.anchor_frame + (delta * 6 + 62) / 125;  // 48 frames per ms, rounded
    };
    if (!p.anchored) {
        p.anchored = true;
        p.anchor_us = at_us;
        p.anchor_frame = now_frame + lead_frames;
    }
    uint64_t frame = frame_of(at_us);
    // Re-anchor only where a tone starts, so a sounding note keeps its length.
    if (on && !p.last_on && (frame < now_frame || frame > now_frame + max_ahead_frames)) {
        p.anchor_us = at_us;
        p.anchor_frame = now_frame + lead_frames;
        frame = p.anchor_frame;
    }
    frame = std::max(frame, p.last_frame);
    p.last_frame = frame;
    p.last_on = on;

    const uint32_t t = p.tail.load(std::memory_order_relaxed);
    if (t - p.head.load(std::memory_order_acquire) >= queue_capacity) return;  // device stalled
    p.queue[t % queue_capacity] = QueuedChange{frame, divisor, on};
    p.tail.store(t + 1, std::memory_order_release);
}

void SquareWavePlayer::set_muted(bool muted) { impl_->muted.store(muted); }

bool SquareWavePlayer::muted() const { return impl_->muted.load(); }
