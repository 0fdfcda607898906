#include "summary/cycles_ahead.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "variates/variates.h"

void add_cycle_coverage(CoverageCounts& counts, CycleCoverage cycle, int plotted) {
    for (int p = 0; p < plotted; ++p) {
        const int32_t above = (cycle >> p) & 1u;
        const int32_t below = (cycle >> (16 + p)) & 1u;
        counts.total += 1;
        counts.above += above;
        counts.below += below;
        counts.period_total[p] += 1;
        counts.period_above[p] += above;
        counts.period_below[p] += below;
    }
}

int cycle_threads() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;
#else
    if (const char* setting = std::getenv("TAVREK_THREADS"); setting && *setting) {
        char* end = nullptr;
        const long n = std::strtol(setting, &end, 10);
        if (end && *end == '\0' && n >= 1) return static_cast<int>(std::min(n, 64L));
    }
#ifndef __EMSCRIPTEN__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::clamp(CPU_COUNT(&set), 1, 64);
#endif
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 64);
#endif
}

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What every worker copies of the run.
struct Setup {
    CycleShape shape;
    char distribution = 'P';
    int16_t seed = 1;
    PeriodTable table;
    double means[period_rows] = {};
    int period = 1;  // rows after which the sequence of means repeats
    MethodParams params;
    Rating carried;
    GeneratorState origin;
    int32_t max_cycles = 0;
    int32_t block_cycles = 0;
};

// A parse of the deviate stream into rows, from a known position.
struct Stream {
    VariatesState v;
    uint64_t base = 0;  // stream position of the state it was set to
    int16_t seed = 1;

    void seek(const Setup& s, uint64_t position) {
        v.generator = generator_after(s.origin, position);
        v.ahead = DrawAhead{};
        v.ahead.on = true;
        v.console = variates_console_none;
        base = position;
        seed = s.seed;
    }
    uint64_t position() const { return base + variates_drawn(v); }
    double draw(const Setup& s, double mean) {
        if (s.distribution == 'P') return static_cast<double>(poisson_count(v, mean, seed));
        return GAMSUM(v, mean, seed);
    }
};

// Where a block's parse meets the parse of the block before: rows of the
// earlier parse from its guess, rows of this one from its own, position.
struct Meeting {
    bool started = false, done = false, ok = false;
    uint64_t earlier_rows = 0, rows = 0, position = 0;
};

// A block's own parse rated from its guess as if a cycle began there: from
// its meeting with the block before on these are the run's own cycles, when
// its rows are numbered apart from the run's by whole cycles.
struct TrialRating {
    enum class State : uint8_t { Idle, Running, Done } state = State::Idle;
    std::vector<CycleCoverage> coverage;  // by own cycle
    std::vector<double> floor_before, from_zero;
    std::vector<uint8_t> took;  // a rating took the floor
    // The counts of the cycles that took the floor, rows a cycle, so that
    // those alone can be rated again with another floor; up to a few.
    std::vector<double> took_counts;
    bool counts_kept = true;
    int32_t cycles() const { return static_cast<int32_t>(coverage.size()); }
};

struct Block {
    uint64_t guess = 0;  // stream position where this block's parse starts
    Meeting meeting;     // with the block before (not for block 0)
    // The run's row and stream position where this block's stretch starts.
    bool start_known = false;
    int64_t start_row = 0;
    uint64_t start_position = 0;
    int64_t base = 0;         // the run's row of this block's own parse's first row
    uint64_t valid_from = 0;  // where this block's parse has joined the run's
    // Unsettled: to be taken from its trial rating; Waiting: to be rated.
    enum class Rating : uint8_t { Unsettled, Waiting, Running, Done } rating = Rating::Waiting;
    int32_t first_cycle = 0, end_cycle = 0;  // cycles rated: first .. end - 1 (from 0)
    double floor_used = 0.0, floor_from_zero = 0.0;
    bool floor_taken = false;
    bool rated_once = false;   // floor_from_zero is known (it is the same at any start)
    double start_floor = 0.0;  // the exact floor at its start, once floors_known > its index
    TrialRating trial;
    bool from_trial = false;  // its ratings are its trial rating's, from own cycle own_first
    int32_t own_first = 0;
};

}  // namespace

struct CyclesAheadState {
    Setup setup;
    std::vector<Block> blocks;
    std::vector<CycleCoverage> results;
    std::mutex lock;
    std::condition_variable work, ready;
    std::atomic<int32_t> published{0};  // cycles final, from the first
    std::atomic<bool> stopping{false};
    int last = 0;          // the last block still in use
    int next_start = 1;    // the next block whose start is to be found
    int next_final = 0;    // the next block to publish
    int floors_known = 1;  // blocks whose start floor is exact (block 0's from the start)
    int next_settle = 0;   // the next block to take its ratings from its trial rating
    // Blocks rate their own parses ahead where the rows of parses that meet are numbered apart
    // by whole cycles: always, unless the means repeat within a cycle.
    bool trials = false;
    EstimatorsState refloor;  // rates again, under the lock, cycles that took the floor
    CycleScratch refloor_scratch;
    std::vector<std::thread> threads;

    void run_worker();
    void meet(int k);
    void rate(int k, double floor, Stream& stream, EstimatorsState& e);
    void rate_trial(int k, double floor, Stream& a, Stream& b, EstimatorsState& e);
    void advance();                 // under the lock
    void settle(int k);             // under the lock
    void refloor_block(Block& b);   // under the lock
    double floor_for(int k) const;  // under the lock
};

namespace {

// Advances two parses in step until one of them reaches a row start of the
// other at the same position and the same place in the sequence of means;
// the later parse is given up after `limit` rows.
bool meet_parses(const Setup& s, Stream& a, uint64_t& a_rows, Stream& b, uint64_t& b_rows,
                 uint64_t limit, const std::atomic<bool>& stopping) {
    const uint64_t rows = static_cast<uint64_t>(s.shape.rows);
    const uint64_t period = static_cast<uint64_t>(s.period);
    for (uint64_t step = 0;; ++step) {
        const uint64_t pa = a.position(), pb = b.position();
        if (pa == pb && a_rows % period == b_rows % period) return true;
        if (b_rows > limit || ((step & 1023) == 0 && stopping.load(std::memory_order_relaxed)))
            return false;
        if (pa <= pb) {
            a.draw(s, s.means[a_rows % rows]);
            ++a_rows;
        } else {
            b.draw(s, s.means[b_rows % rows]);
            ++b_rows;
        }
    }
}

}  // namespace

void CyclesAheadState::meet(int k) {
    const Setup& s = setup;
    const uint64_t rows = static_cast<uint64_t>(s.shape.rows);
    Stream a, b;
    a.seek(s, blocks[k - 1].guess);
    uint64_t a_rows = 0, b_rows = 0;
    const uint64_t until = blocks[k].guess;
    while (a.position() < until) {
        if ((a_rows & 1023) == 0 && stopping.load(std::memory_order_relaxed)) break;
        a.draw(s, s.means[a_rows % rows]);
        ++a_rows;
    }
    b.seek(s, until);
    // Parses met within a few hundred cycles where measured; parses that
    // have not met in eight blocks' worth of rows are taken not to.
    const uint64_t limit = 8 * rows * static_cast<uint64_t>(s.block_cycles);
    const bool ok = !stopping.load() && meet_parses(s, a, a_rows, b, b_rows, limit, stopping);
    std::lock_guard<std::mutex> held(lock);
    Meeting& m = blocks[k].meeting;
    m.done = true;
    m.ok = ok;
    m.earlier_rows = a_rows;
    m.rows = b_rows;
    m.position = a.position();
    advance();
}

void CyclesAheadState::rate(int k, double floor, Stream& stream, EstimatorsState& e) {
    const Setup& s = setup;
    int64_t row = 0, end_row = 0;
    bool bounded = false;
    {
        std::lock_guard<std::mutex> held(lock);
        row = blocks[k].start_row;
        stream.seek(s, blocks[k].start_position);
        bounded = k < last;
        if (bounded) end_row = blocks[k + 1].start_row;
    }
    const int64_t rows = s.shape.rows;
    // The end of a cycle that began in the stretch before.
    while (row % rows != 0) {
        stream.draw(s, s.means[row % rows]);
        ++row;
    }
    e.pvar_floor = floor;
    e.floor_from_zero = 0.0;
    e.floor_taken = false;
    PeriodTable t = s.table;
    Rating g = s.carried;
    CycleScratch scratch;
    const auto first = static_cast<int32_t>(row / rows);
    int32_t cycle = first;
    while (cycle < s.max_cycles && !(bounded && static_cast<int64_t>(cycle) * rows >= end_row)) {
        if (stopping.load(std::memory_order_relaxed)) return;
        for (int r = 0; r < rows; ++r) t.defects[r] = stream.draw(s, s.means[r]);
        results[static_cast<size_t>(cycle)] = rate_cycle(e, s.shape, t, g, scratch);
        ++cycle;
    }
    std::lock_guard<std::mutex> held(lock);
    Block& b = blocks[k];
    b.rating = Block::Rating::Done;
    b.from_trial = false;
    b.first_cycle = first;
    b.end_cycle = cycle;
    b.floor_used = floor;
    b.floor_from_zero = e.floor_from_zero;
    b.floor_taken = e.floor_taken;
    b.rated_once = true;
    advance();
}

void CyclesAheadState::rate_trial(int k, double floor, Stream& a, Stream& b, EstimatorsState& e) {
    const Setup& s = setup;
    const int rows = s.shape.rows;
    const uint64_t period = static_cast<uint64_t>(s.period);
    // Cycles that took the floor whose counts are kept; a block with more
    // is rated again whole, side by side, rather than under the lock.
    constexpr size_t kept_limit = 64;
    bool search = false;
    uint64_t next_guess = 0;
    {
        std::lock_guard<std::mutex> held(lock);
        search = k < last;
        if (search) next_guess = blocks[k + 1].guess;
    }
    TrialRating trial;
    trial.state = TrialRating::State::Done;
    const size_t expected = static_cast<size_t>(s.block_cycles) + 256;
    trial.coverage.reserve(expected);
    trial.floor_before.reserve(expected);
    trial.from_zero.reserve(expected);
    trial.took.reserve(expected);
    a.seek(s, blocks[k].guess);
    e.pvar_floor = floor;
    PeriodTable t = s.table;
    Rating g = s.carried;
    CycleScratch scratch;
    uint64_t a_rows = 0, b_rows = 0;
    bool searching = false, met = false, failed = false;
    Meeting m;
    const uint64_t limit = 8 * static_cast<uint64_t>(rows) * static_cast<uint64_t>(s.block_cycles);
    int64_t own_end = -1;  // the last block: where its stretch ends, once its start is known
    for (int32_t c = 0;; ++c) {
        if (met && static_cast<uint64_t>(c) * rows >= m.earlier_rows) break;
        if (failed || (own_end >= 0 && c >= own_end)) break;
        if ((c & 63) == 0) {
            if (stopping.load(std::memory_order_relaxed)) return;
            if (!search) {
                std::lock_guard<std::mutex> held(lock);
                if (k > last) return;  // a meeting failed before it: nothing of it is used
                const Block& self = blocks[k];
                if (own_end < 0 && (k == 0 || self.start_known)) {
                    if (self.base % rows != 0) break;  // rated again whatever it holds
                    own_end = static_cast<int64_t>(s.max_cycles) - self.base / rows;
                    if (c >= own_end) break;
                }
            }
        }
        for (int r = 0; r < rows; ++r) {
            t.defects[r] = a.draw(s, s.means[r]);
            ++a_rows;
            if (!search || met || failed) continue;
            // Where the next block's parse meets this one: as meet_parses finds it.
            const uint64_t pa = a.position();
            if (pa < next_guess) continue;
            if (!searching) {
                b.seek(s, next_guess);
                searching = true;
            }
            while (b.position() < pa && b_rows <= limit) {
                b.draw(s, s.means[b_rows % rows]);
                ++b_rows;
            }
            if (b.position() == pa && a_rows % period == b_rows % period) {
                met = true;
                m.earlier_rows = a_rows;
                m.rows = b_rows;
                m.position = pa;
            } else if (b_rows > limit) {
                failed = true;
            }
        }
        trial.floor_before.push_back(e.pvar_floor);
        e.floor_from_zero = 0.0;
        e.floor_taken = false;
        trial.coverage.push_back(rate_cycle(e, s.shape, t, g, scratch));
        trial.from_zero.push_back(e.floor_from_zero);
        trial.took.push_back(e.floor_taken);
        if (e.floor_taken) {
            if (trial.took_counts.size() < kept_limit * rows)
                trial.took_counts.insert(trial.took_counts.end(), t.defects, t.defects + rows);
            else trial.counts_kept = false;
        }
    }
    std::lock_guard<std::mutex> held(lock);
    blocks[k].trial = std::move(trial);
    if (search) {
        Meeting& next = blocks[k + 1].meeting;
        next.started = next.done = true;
        next.ok = met;
        next.earlier_rows = m.earlier_rows;
        next.rows = m.rows;
        next.position = m.position;
    }
    advance();
}

void CyclesAheadState::settle(int k) {
    Block& b = blocks[k];
    const int64_t rows = setup.shape.rows;
    const int64_t max = setup.max_cycles;
    const int64_t start_row = k == 0 ? 0 : b.start_row;
    const int64_t first = std::min((start_row + rows - 1) / rows, max);
    int64_t end = max;
    if (k < last) end = std::clamp((blocks[k + 1].start_row + rows - 1) / rows, first, max);
    const TrialRating& trial = b.trial;
    // An empty stretch (the last block's guess past the end) takes nothing.
    const int64_t own_first = first == end ? 0 : first - b.base / rows;
    const int64_t own_end = first == end ? 0 : end - b.base / rows;
    if (b.base % rows != 0 || own_first < 0 || own_end > trial.cycles()) {
        b.rating = Block::Rating::Waiting;
        return;
    }
    std::copy(trial.coverage.begin() + static_cast<std::ptrdiff_t>(own_first),
              trial.coverage.begin() + static_cast<std::ptrdiff_t>(own_end),
              results.begin() + static_cast<std::ptrdiff_t>(first));
    double from_zero = 0.0;
    bool taken = false;
    for (int64_t c = own_first; c < own_end; ++c) {
        from_zero = telsar_floor_after(from_zero, trial.from_zero[static_cast<size_t>(c)],
                                       setup.params.telsar_c4);
        taken = taken || trial.took[static_cast<size_t>(c)];
    }
    b.rating = Block::Rating::Done;
    b.from_trial = true;
    b.own_first = static_cast<int32_t>(own_first);
    b.first_cycle = static_cast<int32_t>(first);
    b.end_cycle = static_cast<int32_t>(end);
    b.floor_used = own_first < own_end ? trial.floor_before[static_cast<size_t>(own_first)] : 0.0;
    b.floor_from_zero = from_zero;
    b.floor_taken = taken;
    b.rated_once = true;
}

// The cycles of a trial rating that took the floor, rated again with the
// exact floor: a rating that does not take it does not read it.
void CyclesAheadState::refloor_block(Block& b) {
    const TrialRating& trial = b.trial;
    const int rows = setup.shape.rows;
    const double c4 = setup.params.telsar_c4;
    PeriodTable t = setup.table;
    Rating g = setup.carried;
    double floor = b.start_floor;
    size_t kept = 0;
    for (int32_t c = 0; c < b.own_first; ++c) kept += trial.took[static_cast<size_t>(c)];
    for (int32_t i = 0; i < b.end_cycle - b.first_cycle; ++i) {
        const auto c = static_cast<size_t>(b.own_first + i);
        if (trial.took[c]) {
            std::copy_n(trial.took_counts.begin() + static_cast<std::ptrdiff_t>(kept * rows), rows,
                        t.defects);
            ++kept;
            refloor.pvar_floor = floor;
            results[static_cast<size_t>(b.first_cycle + i)] =
                rate_cycle(refloor, setup.shape, t, g, refloor_scratch);
        }
        floor = telsar_floor_after(floor, trial.from_zero[c], c4);
    }
    b.floor_used = b.start_floor;
}

void CyclesAheadState::advance() {
    // Each meeting gives the next block's start in the run's rows.
    while (next_start <= last && blocks[next_start].meeting.done) {
        Block& b = blocks[next_start];
        const Block& before = blocks[next_start - 1];
        if (!b.meeting.ok) {
            last = next_start - 1;  // the block before goes on to the end
            break;
        }
        // Two parses that meet draw alike from there on, rows numbered apart
        // by a fixed offset; the earlier one is the run's own only from its
        // own meeting on, so a meeting before that starts nothing.
        const int64_t row = before.base + static_cast<int64_t>(b.meeting.earlier_rows);
        b.base = row - static_cast<int64_t>(b.meeting.rows);
        b.valid_from = std::max(b.meeting.position, before.valid_from);
        if (b.meeting.position >= before.valid_from && row >= before.start_row) {
            b.start_row = row;
            b.start_position = b.meeting.position;
        } else {
            b.start_row = before.start_row;
            b.start_position = before.start_position;
        }
        b.start_known = true;
        ++next_start;
    }
    // A trial rating is settled once its stretch is known.
    while (trials && next_settle <= last) {
        const Block& b = blocks[next_settle];
        if (b.trial.state != TrialRating::State::Done || (next_settle > 0 && !b.start_known) ||
            (next_settle < last && !blocks[next_settle + 1].start_known))
            break;
        settle(next_settle++);
    }
    // A block's exact floor needs only the blocks before it rated once, in
    // any order and with any floor: their floors from zero do not depend on it.
    const double c4 = setup.params.telsar_c4;
    while (floors_known <= last && blocks[floors_known - 1].rated_once) {
        Block& b = blocks[floors_known];
        const Block& before = blocks[floors_known - 1];
        b.start_floor = telsar_floor_after(before.start_floor, before.floor_from_zero, c4);
        ++floors_known;
    }
    // Blocks rated with another floor than their exact one, where a rating
    // took the floor, are rated again, side by side.
    for (int k = next_final; k < floors_known; ++k) {
        Block& b = blocks[k];
        if (b.rating == Block::Rating::Done && b.floor_taken &&
            !same_bits(b.floor_used, b.start_floor)) {
            if (b.from_trial && b.trial.counts_kept) refloor_block(b);
            else b.rating = Block::Rating::Waiting;
        }
    }
    // Blocks are final in order.
    while (next_final < floors_known && blocks[next_final].rating == Block::Rating::Done) {
        published.store(blocks[next_final].end_cycle, std::memory_order_release);
        blocks[next_final].trial = TrialRating{};
        ++next_final;
        ready.notify_all();
    }
    work.notify_all();
}

// The exact floor where it is known, else the best guess: the last exact
// one with the blocks rated since folded in.
double CyclesAheadState::floor_for(int k) const {
    if (k < floors_known) return blocks[k].start_floor;
    const int from = floors_known - 1;
    double floor = blocks[from].start_floor;
    for (int j = from; j < k; ++j)
        if (blocks[j].rated_once)
            floor = telsar_floor_after(floor, blocks[j].floor_from_zero, setup.params.telsar_c4);
    return floor;
}

void CyclesAheadState::run_worker() {
    Stream stream, other;
    EstimatorsState e;
    e.params = setup.params;
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        if (stopping.load()) return;
        int rate_k = -1, meet_k = -1, trial_k = -1;
        for (int k = next_final; k <= last; ++k) {
            const Block& b = blocks[k];
            if (b.rating != Block::Rating::Waiting) continue;
            if (!(k == 0 || b.start_known)) break;
            if (k < last && !blocks[k + 1].start_known) break;
            rate_k = k;
            break;
        }
        // The earliest block ready to rate comes first: the screen waits for it.
        if (rate_k < 0 && trials) {
            for (int k = next_settle; k <= last; ++k)
                if (blocks[k].trial.state == TrialRating::State::Idle) {
                    trial_k = k;
                    break;
                }
        } else if (rate_k < 0) {
            for (int k = 1; k <= last; ++k)
                if (!blocks[k].meeting.started) {
                    meet_k = k;
                    break;
                }
        }
        if (rate_k >= 0) {
            Block& b = blocks[rate_k];
            b.rating = Block::Rating::Running;
            const double floor = floor_for(rate_k);
            held.unlock();
            rate(rate_k, floor, stream, e);
            held.lock();
        } else if (trial_k >= 0) {
            blocks[trial_k].trial.state = TrialRating::State::Running;
            const double floor = floor_for(trial_k);
            held.unlock();
            rate_trial(trial_k, floor, stream, other, e);
            held.lock();
        } else if (meet_k >= 0) {
            blocks[meet_k].meeting.started = true;
            held.unlock();
            meet(meet_k);
            held.lock();
        } else if (next_final > last) {
            return;
        } else {
            work.wait(held);
        }
    }
}

CyclesAhead::CyclesAhead() = default;

CyclesAhead::~CyclesAhead() { stop(); }

bool CyclesAhead::start(const RunState& run, int threads, int32_t max_cycles) {
    stop();
    const VariatesState& v = run.numerics.variates;
    const GeneratorState& g = v.generator;
    if (threads < 2 || max_cycles < 1 || !g.ready16 || !g.ready32 || !g.table_filled ||
        run.scenario.seed < 0 || v.deviate_source != nullptr)
        return false;
    auto state = std::make_unique<CyclesAheadState>();
    Setup& s = state->setup;
    s.shape = cycle_shape(run);
    s.distribution = run.scenario.distribution;
    s.seed = run.scenario.seed;
    s.table = run.periods;
    s.params = run.numerics.estimators.params;
    s.carried = run.rating;
    s.origin = g;
    s.max_cycles = max_cycles;
    const int rows = s.shape.rows;
    if (rows < 1) return false;
    for (int r = 0; r < rows; ++r) s.means[r] = s.table.true_index[r] * s.table.expectancy[r];
    s.period = rows;
    for (int q = 1; q < rows; ++q) {
        if (rows % q != 0) continue;
        bool repeats = true;
        for (int r = 0; r < rows && repeats; ++r)
            repeats = same_bits(s.means[r], s.means[(r + q) % rows]);
        if (repeats) {
            s.period = q;
            break;
        }
    }

    // A pilot parse: how many deviates a cycle takes, and by what step.
    Stream pilot;
    pilot.seek(s, 0);
    uint64_t step = 0;
    const int pilot_cycles = std::min<int32_t>(max_cycles, 256);
    for (int c = 0; c < pilot_cycles; ++c) {
        const uint64_t before = pilot.position();
        for (int r = 0; r < rows; ++r) pilot.draw(s, s.means[r]);
        step = std::gcd(step, pilot.position() - before);
    }
    const uint64_t drawn = pilot.position();
    if (drawn == 0 || step == 0) return false;
    const double per_cycle = static_cast<double>(drawn) / pilot_cycles;

    const int32_t block_cycles = std::clamp<int32_t>(max_cycles / (4 * threads), 256, 2048);
    s.block_cycles = block_cycles;
    const int count = std::max<int32_t>(1, (max_cycles + block_cycles - 1) / block_cycles);
    state->blocks.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const auto at =
            static_cast<uint64_t>(per_cycle * block_cycles * k / static_cast<double>(step) + 0.5);
        state->blocks[static_cast<size_t>(k)].guess = at * step;
    }
    state->blocks[0].start_known = true;
    state->trials = s.period == rows;
    if (state->trials)
        for (Block& b : state->blocks) b.rating = Block::Rating::Unsettled;
    state->refloor.params = s.params;
    state->last = count - 1;
    state->results.assign(static_cast<size_t>(max_cycles), 0);
    state->blocks[0].start_floor = run.numerics.estimators.pvar_floor;
    state->floors_known = 1;
    state_ = std::move(state);
    CyclesAheadState* st = state_.get();
    const int workers = std::min(threads, 64);
    // Where no thread can be had (a process limit), the cycles run one by one.
    try {
        for (int i = 0; i < workers; ++i) st->threads.emplace_back([st] { st->run_worker(); });
    } catch (const std::system_error&) {
        stop();
        return false;
    }
    taken_ = 0;
    return true;
}

CycleCoverage CyclesAhead::next() {
    CyclesAheadState& st = *state_;
    const int32_t want = taken_ + 1;
    if (st.published.load(std::memory_order_acquire) < want) {
        std::unique_lock<std::mutex> held(st.lock);
        st.ready.wait(held, [&] { return st.published.load(std::memory_order_acquire) >= want; });
    }
    return st.results[static_cast<size_t>(taken_++)];
}

void CyclesAhead::stop() {
    if (!state_) return;
    {
        std::lock_guard<std::mutex> held(state_->lock);
        state_->stopping.store(true);
        state_->work.notify_all();
    }
    for (std::thread& t : state_->threads) t.join();
    state_.reset();
}
