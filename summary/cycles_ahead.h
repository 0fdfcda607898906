// The non-graphical cycles run ahead of the screen on worker threads, each
// cycle's coverage exactly as the cycles one after another give it.
//
// The cycles' deviates form one stream; a cycle only decides how many it
// takes. The stream is cut into blocks at guessed positions. Each block's
// parse of the stream into rows starts as if a cycle began at its guess, and
// meets the parse of the block before at a row start of the same place in
// the scenario's sequence of means, after which both draw the same counts:
// from there on it is the run's own parse. Each block rates its own parse
// as it goes (a trial rating) and, past the next block's guess, finds where
// the next block's parse meets it; the cycles that start in its stretch are
// then taken from it. Where the means repeat within a cycle, parses may
// meet with their cycles out of step: those blocks are parsed to meet
// first and rated after. TELSAR's variance floor, the one value that a
// rating hands to the next, is folded from block to block; where a block's
// floor turns out different, its cycles in which a rating took the floor
// are rated again.
#ifndef TAVREK_SUMMARY_CYCLES_AHEAD_H
#define TAVREK_SUMMARY_CYCLES_AHEAD_H

#include <cstdint>
#include <memory>

#include "estimators/estimators.h"
#include "scenario/records.h"

// One cycle's coverage: bit p (0-11) set when the true index of plotted
// period p lay above its interval, bit 16 + p when below.
using CycleCoverage = uint32_t;

// Adds one cycle's coverage to the counts, as count_coverage does period by
// period.
void add_cycle_coverage(CoverageCounts& counts, CycleCoverage cycle, int plotted);

// What a cycle needs of the scenario besides its period table.
struct CycleShape {
    char method = 'W';
    int16_t history = 0;  // rows before the first plotted one
    int16_t rows = 0;     // history and plotted rows
    int16_t width = 6;    // the rating window
};
CycleShape cycle_shape(const RunState& run);

// Rates the plotted rows of a cycle whose counts are drawn, into `g` as the
// cycles carry it from period to period, and gives where each true index lay.
CycleCoverage rate_cycle(EstimatorsState& e, const CycleShape& shape, const PeriodTable& t,
                         Rating& g, CycleScratch& scratch);

// TAVREK_THREADS (1 to 64), else the cores this process may use.
int cycle_threads();

struct CyclesAheadState;

class CyclesAhead {
  public:
    CyclesAhead();
    ~CyclesAhead();
    CyclesAhead(const CyclesAhead&) = delete;
    CyclesAhead& operator=(const CyclesAhead&) = delete;

    // Starts `threads` workers on cycles 1 .. max_cycles of `run` from its
    // present generator, floor and counts. False (and nothing started) when
    // the run cannot be cut into blocks: one thread, a generator not yet
    // running, or a scenario that draws nothing.
    bool start(const RunState& run, int threads, int32_t max_cycles);

    // The next cycle's coverage, in order from cycle 1; waits until it is final.
    CycleCoverage next();

    // Stops the workers (the cycles not taken are dropped).
    void stop();

  private:
    std::unique_ptr<CyclesAheadState> state_;
    int32_t taken_ = 0;
};

#endif
