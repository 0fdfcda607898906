// A stand-in for the trainer's entry: reads a .sim as the dialogue would
// (roughly), and makes up boxes from the seed, the same for the same input,
// with counts that agree with them. For the study's own plumbing.
#ifndef TAVREK_TESTS_STUDY_FAKE_ENTRY_H
#define TAVREK_TESTS_STUDY_FAKE_ENTRY_H

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "study/entry.h"

// Turns the text of a .sim into a ScenarioRunResult without the trainer: the header lines fill the
// scenario, the lines after them the periods, and a small generator then draws the boxes of each
// cycle. The observer is shown the same boxes the coverage counts are taken from, so a tally kept
// by the observer agrees with the result. The two atomics are shared by the threads that run
// scenarios, and a test reads the run counter before and after a study to see how much was run.
inline std::atomic<int> fake_runs{0};
inline std::atomic<int> fake_delay_ms{0};

inline ScenarioRunResult fake_run_scenario(const ScenarioRunInput& in) {
    fake_runs.fetch_add(1);
    if (fake_delay_ms.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fake_delay_ms.load()));
    ScenarioRunResult r;
    std::istringstream lines(in.sim);
    std::string line;
    auto next = [&](std::string& l) { return static_cast<bool>(std::getline(lines, l)); };
    Scenario& s = r.scenario;
    if (next(line) && !line.empty()) s.method = (line[0] == 'q' || line[0] == 'Q') ? 'Q' : 'W';
    if (next(line) && !line.empty())
        s.distribution = (line[0] == 'g' || line[0] == 'G') ? 'G' : 'P';
    int seed = 0;
    if (next(line)) seed = std::atoi(line.c_str());
    // A seed of 0, or a missing line, takes the input's calendar number and not the real clock, so
    // a repeated run still draws the same boxes.
    if (seed == 0) seed = static_cast<int>(in.calendar_seconds);
    s.startup_seed = static_cast<int16_t>(-std::abs(seed));
    if (next(line) && std::atoi(line.c_str()) > 0)
        s.window_width = static_cast<int16_t>(std::atoi(line.c_str()));
    if (next(line) && std::atof(line.c_str()) > 0) s.expectancy_factor = std::atof(line.c_str());
    if (next(line)) s.signal_speed = std::atof(line.c_str());
    if (next(line)) s.history_count = static_cast<int16_t>(std::atoi(line.c_str()));
    const int rows = s.history_count + plotted_period_slots;
    for (int k = 0; k < rows; ++k) {
        // "quit" or the end of the text stops the reading with status 1; the boxes are still drawn
        // below from whatever rows were read.
        if (!next(line) || line.rfind("quit", 0) == 0) {
            r.status = 1;
            break;
        }
        r.periods.expectancy[k] = std::atof(line.c_str()) * s.expectancy_factor;
        // A period without expectancy has no index line, so the next line is read only when the
        // expectancy is above zero; otherwise the two would slip out of step.
        r.periods.true_index[k] = 1.0;
        if (r.periods.expectancy[k] > 0.0 && next(line))
            r.periods.true_index[k] = std::atof(line.c_str());
        if (k >= s.history_count) ++r.plotted_entered;
    }
    // Boxes from a small generator; a larger true index pushes them up.
    uint32_t state = static_cast<uint32_t>(std::abs(seed)) * 2654435761u +
                     static_cast<uint32_t>(in.qmp_params.size());
    auto uniform = [&] {
        // Unsigned arithmetic wraps, and the top 24 bits over 2^24 give a number from 0 up to, not
        // including, 1.
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    PeriodBox boxes[plotted_period_slots];
    for (int32_t cycle = 0; cycle <= in.cycles; ++cycle) {
        for (int k = 0; k < plotted_period_slots; ++k) {
            const int row = s.history_count + k;
            PeriodBox& b = boxes[k];
            b.true_index = r.periods.true_index[row];
            b.rated = r.periods.expectancy[row] > 0.0;
            // With a true index of 1.0 the low end falls between 0.4 and 1.1, and the high end 0.2
            // to 1.2 above it. An unrated period gets -1 at both ends.
            b.q5 = b.rated ? 0.4 + uniform() * (0.3 + 0.4 * b.true_index) : -1.0;
            b.q95 = b.rated ? b.q5 + 0.2 + uniform() : -1.0;
            // Cycle 0 goes to the observer but is not counted, so the loop makes one pass more
            // than in.cycles.
            if (cycle > 0) {
                CoverageCounts& c = r.cycle_coverage;
                ++c.total;
                ++c.period_total[k];
                if (b.q5 != -1.0 && b.q5 > b.true_index) ++c.above, ++c.period_above[k];
                // Without the test for -1 an unrated period would count as below its true index.
                if (b.q95 != -1.0 && b.q95 < b.true_index) ++c.below, ++c.period_below[k];
            }
        }
        if (in.observer != nullptr)
            in.observer(in.observer_context, cycle, boxes, plotted_period_slots);
    }
    r.cycles_done = in.cycles;
    return r;
}

#endif
