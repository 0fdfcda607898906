// The chart display: the box chart frame on the graphics screen and the period
// cycle that fills it. Entered once, when the run passes its second quit
// point, with the run's records filled; it returns how the chart ended, and
// the run goes on to the end of display.
#ifndef TAVREK_CHART_CHART_H
#define TAVREK_CHART_CHART_H

#include <cstdint>

#include "scenario/records.h"

enum class ChartEnd : uint8_t {
    Completed,  // all the plotted periods were entered
    Quit,       // q at a period's question
};

// The frame (on the screen, when the run has one) and the period cycle.
ChartEnd chart_display(RunState& run);

// The plotted periods: prompts, simulation, rating, file lines and counts,
// and on the screen the drawing and the tunes.
ChartEnd run_period_cycle(RunState& run);

#endif
