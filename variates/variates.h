// Random variates: the seeded uniform generator, the clock services, and the
// Gamma and Poisson variates drawn from it. Pure computation on a context
// that the caller owns (one per run): the only output is GAMSUM's message,
// which goes through the context's console hook.
#ifndef TAVREK_VARIATES_VARIATES_H
#define TAVREK_VARIATES_VARIATES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// The shuffle of the 32-bit generator's values, chosen by the 16-bit one.
struct GeneratorState {
    int16_t s1 = 0, s2 = 0, s3 = 0;  // 16-bit components, 1 .. modulus - 1 once ready
    bool ready16 = false;
    int32_t t1 = 0, t2 = 0;  // 32-bit components, 1 .. modulus - 1 once ready
    bool ready32 = false;
    float table[100] = {};      // values waiting to be handed out
    bool table_filled = false;  // false until the first draw of the run
};

// Kept for the whole run: refreshed only when a call's mean differs.
struct PoissonCache {
    double mean = -1.0;  // mean of the call that last refreshed the cache
    double g = 0.0;      // exp(-mean) below 12, else mean*ln(mean) - log_gamma(mean+1)
    double root = 0.0;   // sqrt(2*mean), means of 12 and more
    double log = 0.0;    // ln(mean), means of 12 and more
    // Not part of the behaviour: lets tests see how often the cache refreshed.
    uint32_t refreshes = 0;
};

// ln Gamma of the whole numbers below 2048, kept as the Poisson rejection
// asks for them: exactly log_gamma's values, computed once each.
struct LogGammaCache {
    double value[2048] = {};
    bool known[2048] = {};
};

// What a refresh of the Poisson cache computes, for the means seen lately:
// the cycles draw each row's mean in turn, so the cache refreshes at every
// call and takes its values from here. Exact: they are functions of the mean
// alone. Open addressing by the mean's bits; emptied when it fills up.
class PoissonMeanValues {
  public:
    struct Values {
        double g = 0.0, root = 0.0, log = 0.0;
    };

    // The values of `mean`, computed by `compute` the first time.
    template <typename Compute>
    const Values& of(double mean, Compute compute) {
        uint64_t bits = 0;
        std::memcpy(&bits, &mean, sizeof bits);
        for (size_t at = (bits * 0x9E3779B97F4A7C15ull) >> (64 - 6);; at = (at + 1) % slots) {
            Slot& s = slots_[at];
            if (s.used && s.bits == bits) return s.values;
            if (s.used) continue;
            if (used_ == slots / 2) {
                *this = PoissonMeanValues{};
                return of(mean, compute);
            }
            s.used = true;
            s.bits = bits;
            s.values = compute();
            ++used_;
            return s.values;
        }
    }

  private:
    static constexpr size_t slots = 64;
    struct Slot {
        bool used = false;
        uint64_t bits = 0;
        Values values;
    };
    Slot slots_[slots];
    size_t used_ = 0;
};

// Deviates drawn ahead in blocks, for a stretch in which nothing but
// uniform_deviate touches the generator (the non-graphical cycles): the
// same deviates in the same order, from one tight loop.
struct DrawAhead {
    static constexpr int block = 128;
    bool on = false;
    GeneratorState before = {};  // the generator before the block's first deviate
    float values[block] = {};
    int count = 0, next = 0;  // deviates in the block, and those handed out
    uint64_t blocks = 0;      // blocks drawn: with `next`, where in the stream the run is
};

struct StopwatchState {
    int32_t last_reading = 0;  // calendar seconds of the previous call; 0: never read
};

// Tests only: replaces the generator as the source of the deviates that
// GAMSUM and poisson_deviate consume (null: the generator).
using VariatesDeviateSource = float (*)(int16_t& seed);

// Console output of the layer (GAMSUM's message). Default: stdout.
using VariatesConsoleHook = void (*)(const char* text);
void variates_console_stdout(const char* text);

void variates_console_none(const char* text);

// Calendar clock in whole seconds since 1970, read with the context's
// clock_context. Default: std::time.
using VariatesClockHook = int64_t (*)(const void* context);
int64_t variates_clock_std_time(const void* context);

// Everything the layer keeps for one run. A run never resets it, so the
// chart periods and every later cycle share one generator and one cache;
// another run has its own.
struct VariatesState {
    GeneratorState generator = {};
    PoissonCache poisson = {};
    LogGammaCache log_gamma_whole = {};
    PoissonMeanValues small_means, large_means;  // below 12, and 12 and more
    DrawAhead ahead = {};
    StopwatchState stopwatch = {};
    VariatesDeviateSource deviate_source = nullptr;
    // Where the layer meets the outside; the program connects both at start.
    VariatesConsoleHook console = variates_console_stdout;
    VariatesClockHook clock = variates_clock_std_time;
    const void* clock_context = nullptr;
};

// Next uniform deviate in (0, 1]. seed is the run's seed variable: a
// negative value (re)initialises the component generators, which then set it
// to 1.
float uniform_deviate(VariatesState& v, int16_t& seed);

// The deviate GAMSUM and poisson_deviate consume: the tests' source if set,
// else uniform_deviate, whose commonest path (a deviate drawn ahead, with a
// seed that changes nothing) is taken here inline.
inline float variates_draw(VariatesState& v, int16_t& seed) {
    DrawAhead& d = v.ahead;
    if (v.deviate_source != nullptr) return v.deviate_source(seed);
    if (d.next < d.count && seed >= 0) return d.values[d.next++];
    return uniform_deviate(v, seed);
}

// Draws ahead (true) or stops doing so (false). Stopping, or a negative seed
// while drawing ahead, puts the generator where the deviates handed out so
// far leave it, as if each had been drawn on its own.
void variates_draw_ahead(VariatesState& v, bool on);

// Deviates handed out through the draw-ahead blocks since they were last
// zeroed, for a stretch in which every draw goes through them.
inline uint64_t variates_drawn(const VariatesState& v) {
    return v.ahead.blocks * DrawAhead::block - static_cast<uint64_t>(v.ahead.count - v.ahead.next);
}

// The generator `steps` deviates after `origin`, exactly as drawing them one
// by one leaves it, without drawing them all: the components jump ahead
// (their steps are multiplications modulo a prime), and the shuffle table
// is rebuilt from the last few thousand steps, once each of its slots has
// been refilled in them. `origin` must be running (both components ready,
// table filled).
GeneratorState generator_after(const GeneratorState& origin, uint64_t steps);

// The component generators; only uniform_deviate calls them in a run.
float combined_lcg16(VariatesState& v, int16_t& seed);
float combined_lcg32(VariatesState& v, int16_t& seed);

// A negative seed (-32768 .. -1) from the calendar clock.
int16_t clock_seed(const VariatesState& v);

// Stores the calendar time into now and returns the whole seconds since the
// previous call (0 on the first call).
int32_t elapsed_seconds(VariatesState& v, int32_t& now);

// One standardized Gamma variate (unit scale, mean and variance = shape).
// A shape not greater than 0 prints its message and returns -1.0 without
// drawing.
double GAMSUM(VariatesState& v, double shape, int16_t& seed);

// Poisson count: poisson_deviate + 0.5 truncated to 16 bits (saturating).
// A mean not greater than 0 gives 0.
int16_t poisson_count(VariatesState& v, double mean, int16_t& seed);

// The Poisson variate as a whole-valued double, or -1.0 (no draw) for a mean
// not greater than 0.
double poisson_deviate(VariatesState& v, double mean, int16_t& seed);

// ln Gamma(x) by the six-coefficient Lanczos series; 0 for x <= 1.
double log_gamma(double x);

// The one conversion of a double to a signed 16-bit value (counts, world and
// device coordinates, heights): truncated toward zero, saturated at the
// 16-bit limits, NaN to -32768 (a height above every plot, off the screen).
inline int16_t saturate_int16(double v) {
    if (v != v) return INT16_MIN;
    if (v >= 32767.0) return INT16_MAX;
    if (v <= -32768.0) return INT16_MIN;
    return static_cast<int16_t>(v);
}

#endif
