// The summary's coverage as a table and a plot beside the output file:
// NAME.csv for R, pandas or a spreadsheet, NAME-coverage.svg for a browser.
// They hold the very values the summary prints, at full precision.
#ifndef TAVREK_SUMMARY_COVERAGE_FILES_H
#define TAVREK_SUMMARY_COVERAGE_FILES_H

#include <cstdint>
#include <string>
#include <string_view>

#include "scenario/records.h"
#include "summary/summary.h"

// One line of the summary: a plotted period or the overall figures.
struct CoverageRow {
    double expectancy = 0.0;  // the overall row has none
    double true_index = 0.0;
    CoverageShares shares;
    CoverageShares precision;  // of each share, after `cycles` cycles
};

// What the summary reports, with the scenario it came from.
struct CoverageReport {
    char method = 'W';
    char distribution = 'P';
    int16_t seed = 0;  // the startup seed the output file records
    int16_t window_width = 6;
    double expectancy_factor = 1.0;
    int16_t history_count = 0;
    int32_t cycles = 0;
    CoverageRow periods[plotted_period_slots];
    CoverageRow overall;
};

// The shortest text that reads back as the same double, with a '.' in any
// locale: what std::to_chars writes, in both builds.
std::string shortest_decimal(double value);

// A CSV field as RFC 4180 has it: quoted, its quotes doubled, when it holds
// a separator, a quote or a line end.
std::string csv_field(std::string_view text);

// A row's shares of the counts and their precisions after `cycles` cycles.
CoverageRow coverage_row(int32_t below, int32_t above, int32_t total, int32_t cycles,
                         WithinOrder order);

// The report of this run: its counts, cycles, periods and scenario.
CoverageReport coverage_report(const RunState& run);

// The table: `# key = value` lines for the scenario, a header row, one row a
// plotted period and an overall row; CRLF line ends, shortest round-trip
// numbers with a '.' whatever the locale.
std::string coverage_csv(const CoverageReport& report);

// The plot: one stacked bar a period and one for the overall shares, as an
// SVG 1.1 document. Each bar's parts are <rect class="below|within|above">,
// 4 user units high for every percent.
std::string coverage_svg(const CoverageReport& report);
inline constexpr double coverage_svg_units_per_percent = 4.0;

// The two files' names for an output file's name: its name without ".out",
// then ".csv" and "-coverage.svg".
std::string coverage_csv_name(const char* output_name);
std::string coverage_svg_name(const char* output_name);

// Writes both files beside the output file, when that file is open, each
// whole or not at all; the exit names them in one line on stderr.
void write_coverage_files(RunState& run, const CoverageReport& report);

#endif
