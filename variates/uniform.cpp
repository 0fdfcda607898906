#include "variates/variates.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "variates/modular.h"

void variates_console_stdout(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void variates_console_none(const char*) {}

int64_t variates_clock_std_time(const void*) { return static_cast<int64_t>(std::time(nullptr)); }

namespace {

// The magnitude of a 16-bit seed as a 16-bit value: -32768 has none that
// fits and counts as below 1, like 0.
int32_t seed_magnitude(int16_t seed) {
    if (seed == INT16_MIN) return 0;
    return seed < 0 ? -static_cast<int32_t>(seed) : seed;
}

// One step of each component generator, once it runs. The states stay
// between 1 and their modulus, so the products are taken unsigned (the same
// values in fewer instructions).
// The 16-bit one gives its combined value, 1 .. 32362.
inline int32_t lcg16_value(GeneratorState& g) {
    // Exact products in 32 bits give the same states as Schrage's 16-bit steps.
    g.s1 = static_cast<int16_t>(mod_small<32363>(157u * static_cast<uint32_t>(g.s1)));
    g.s2 = static_cast<int16_t>(mod_small<31727>(146u * static_cast<uint32_t>(g.s2)));
    g.s3 = static_cast<int16_t>(mod_small<31657>(142u * static_cast<uint32_t>(g.s3)));
    int32_t z = static_cast<int32_t>(g.s1) - g.s2;
    if (z > 706) z -= 32362;
    z += g.s3;
    if (z < 1) z += 32362;
    return z;
}

// The product is formed in double and only then rounded to single.
constexpr float lcg16_scaled(int32_t z) { return static_cast<float>(z * 3.0899e-05); }

inline float lcg16_step(GeneratorState& g) { return lcg16_scaled(lcg16_value(g)); }

inline float lcg32_step(GeneratorState& g) {
    g.t1 = static_cast<int32_t>(mod_below_2_31<85>(40014u * static_cast<uint64_t>(g.t1)));
    g.t2 = static_cast<int32_t>(mod_below_2_31<249>(40692u * static_cast<uint64_t>(g.t2)));
    int32_t z = g.t1 - g.t2;
    if (z < 1) z += 2147483562;
    // The decimal constant, not 1/modulus: the top z values round to 1.0.
    return static_cast<float>(z * 4.656613e-10);
}

// The table slot a 16-bit value picks.
constexpr int slot_of(float a) {
    int j = static_cast<int>(100.0 * static_cast<double>(a) - 0.5);
    if (j < 0) j = 0;
    if (j > 99) j = 99;
    return j;
}

// The slot of each combined value, worked out once: wasm checks the range
// of every conversion of a double to an int, which took a sixth of the
// shuffle's time there.
constexpr auto slots_of_values = [] {
    std::array<uint8_t, 32363> slots{};
    for (int32_t z = 0; z < 32363; ++z)
        slots[static_cast<size_t>(z)] = static_cast<uint8_t>(slot_of(lcg16_scaled(z)));
    return slots;
}();

// A state set from outside (a test's) may give any value.
inline int slot_of_value(int32_t z) {
    return static_cast<uint32_t>(z) < slots_of_values.size()
               ? slots_of_values[static_cast<size_t>(z)]
               : slot_of(lcg16_scaled(z));
}

// The shuffle once both generators run: the 16-bit value picks the slot,
// the 32-bit one refills it.
inline float shuffled(GeneratorState& g) {
    const int j = slot_of_value(lcg16_value(g));
    const float result = g.table[j];
    g.table[j] = lcg32_step(g);
    return result;
}

// With both generators running and the table filled, a seed that is not
// negative changes nothing: the deviates follow from the state alone.
bool steady(const GeneratorState& g) { return g.ready16 && g.ready32 && g.table_filled; }

void settle_draw_ahead(VariatesState& v) {
    DrawAhead& d = v.ahead;
    if (d.count == 0) return;
    v.generator = d.before;
    for (int i = 0; i < d.next; ++i) shuffled(v.generator);
    d.count = d.next = 0;
}

// Fills the next block and hands out its first deviate.
[[gnu::noinline]] float draw_block(VariatesState& v) {
    DrawAhead& d = v.ahead;
    GeneratorState& g = v.generator;
    d.before = g;
    for (float& value : d.values) value = shuffled(g);
    d.count = DrawAhead::block;
    d.next = 1;
    ++d.blocks;
    return d.values[0];
}

// a^n mod m, for the components' jumps.
uint64_t power_mod(uint64_t a, uint64_t n, uint64_t m) {
    uint64_t result = 1 % m;
    a %= m;
    while (n > 0) {
        if (n & 1u) result = result * a % m;
        a = a * a % m;
        n >>= 1;
    }
    return result;
}

void jump_components(GeneratorState& g, uint64_t steps) {
    const auto jump16 = [&](int16_t& s, uint64_t a, uint64_t m) {
        s = static_cast<int16_t>(power_mod(a, steps, m) * static_cast<uint64_t>(s) % m);
    };
    const auto jump32 = [&](int32_t& t, uint64_t a, uint64_t m) {
        t = static_cast<int32_t>(power_mod(a, steps, m) * static_cast<uint64_t>(t) % m);
    };
    jump16(g.s1, 157, 32363);
    jump16(g.s2, 146, 31727);
    jump16(g.s3, 142, 31657);
    jump32(g.t1, 40014, 2147483563);
    jump32(g.t2, 40692, 2147483399);
}

}  // namespace

void variates_draw_ahead(VariatesState& v, bool on) {
    settle_draw_ahead(v);
    v.ahead.on = on;
}

float combined_lcg16(VariatesState& v, int16_t& seed) {
    GeneratorState& g = v.generator;
    if (seed < 0 || !g.ready16) {
        int32_t start = seed_magnitude(seed);
        if (start < 1) start = 1;
        if (start > 31656) start = 31656;
        g.s1 = g.s2 = g.s3 = static_cast<int16_t>(start);
        seed = 1;
        g.ready16 = true;
    }
    return lcg16_step(g);
}

float combined_lcg32(VariatesState& v, int16_t& seed) {
    GeneratorState& g = v.generator;
    if (seed < 0 || !g.ready32) {
        int32_t start = seed_magnitude(seed);
        if (start < 1) start = 1;
        g.t1 = g.t2 = start;
        seed = 1;
        g.ready32 = true;
    }
    return lcg32_step(g);
}

float uniform_deviate(VariatesState& v, int16_t& seed) {
    DrawAhead& d = v.ahead;
    GeneratorState& g = v.generator;
    if (d.next < d.count) {
        if (seed >= 0) return d.values[d.next++];
        settle_draw_ahead(v);  // a new seed starts from where the deviates so far left off
    } else {
        d.count = d.next = 0;  // all handed out: the generator is where they leave it
        if (d.on && seed >= 0 && steady(g)) return draw_block(v);
    }
    if (!g.table_filled) {
        for (float& slot : g.table) slot = combined_lcg32(v, seed);
        g.table_filled = true;
    }
    const int j = slot_of(combined_lcg16(v, seed));
    const float result = g.table[j];
    g.table[j] = combined_lcg32(v, seed);
    return result;
}

GeneratorState generator_after(const GeneratorState& origin, uint64_t steps) {
    // The rarest slot comes up once in 200 steps: in 4,096 steps every slot
    // is refilled but for about one start in a billion, which looks further back.
    for (uint64_t window = 4096;; window *= 2) {
        GeneratorState g = origin;
        if (steps <= window) {
            for (uint64_t i = 0; i < steps; ++i) shuffled(g);
            return g;
        }
        jump_components(g, steps - window);
        bool refilled[100] = {};
        int left = 100;
        for (uint64_t i = 0; i < window; ++i) {
            const int j = slot_of_value(lcg16_value(g));
            g.table[j] = lcg32_step(g);
            if (!refilled[j]) {
                refilled[j] = true;
                --left;
            }
        }
        if (left == 0) return g;
    }
}

int16_t clock_seed(const VariatesState& v) {
    const int64_t t = v.clock(v.clock_context);
    const auto w = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(t) & 0xFFFFu));
    if (w > 0) return static_cast<int16_t>(-w);
    if (w == 0) return -13;
    return w;
}

int32_t elapsed_seconds(VariatesState& v, int32_t& now) {
    // The calendar time in a signed 32-bit count, as the stopwatch keeps it.
    const auto t = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(v.clock(v.clock_context))));
    now = t;
    StopwatchState& s = v.stopwatch;
    if (s.last_reading == 0) {
        s.last_reading = t;
        return 0;
    }
    const auto d =
        static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(s.last_reading));
    s.last_reading = t;
    return d;
}
