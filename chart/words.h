// A plotted month in words for the host's text lines, beside the chart: a
// sentence to be read, and its values for a table, printed as the output
// file prints them.
#ifndef TAVREK_CHART_WORDS_H
#define TAVREK_CHART_WORDS_H

#include "scenario/records.h"

// Month p (1 to 12) from row `row` of the period table and the run's rating,
// once the month is rated.
void say_month(const RunState& run, int p, int row);

#endif
