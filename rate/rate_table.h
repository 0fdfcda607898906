// The ratings of tavrek-rate and the two ways it writes them: a table for
// people and a CSV with every digit.
#ifndef TAVREK_RATE_RATE_TABLE_H
#define TAVREK_RATE_RATE_TABLE_H

#include <string>
#include <vector>

#include "estimators/estimators.h"
#include "rate/rate_input.h"

// One period from the first rated one on, as the chart left it.
struct RatedPeriod {
    size_t row = 0;  // in RateData
    Rating rating;   // symb 'X' rated, 'N' not (expectancy 0)
    BoxVerdict verdict = BoxVerdict::None;
};

// Rates every period after the history, in order, exactly as the trainer's
// chart does: with e.params set by the caller and the TELSAR floor running
// on from its value in e.
std::vector<RatedPeriod> rate_all(EstimatorsState& e, const RateData& data);

// What the box says of the truth against the standard index 1.0, as the
// chart shows it: "better" (the whole box at or above the standard line,
// index at most 1), "worse" (wholly below it), "cannot_tell" (the box holds
// 1); "not_rated" for a period expected to have nothing, "no_box" where the
// variances leave no box.
const char* verdict_word(const RatedPeriod& p);

// The box's place as the first versions wrote it, kept in the CSV for the
// scripts that read it: "at_or_below_1", "above_1", "contains_1", "no_box",
// "not_rated".
const char* box_word(const RatedPeriod& p);

// The longest label the table shows; a longer one is cut, ending in "...".
inline constexpr size_t rate_label_cells = 24;

// The table: a line saying what was rated and with what, the lines of
// `notes`, the column header and one line a period; the rated values to
// three decimals, the digits of the trainer's output file. Labels are shown
// with their control and invisible characters escaped.
std::string table_text(const RateData& data, const std::vector<RatedPeriod>& periods,
                       const std::string& input_name, const std::string& params_note,
                       const std::vector<std::string>& notes);

// The same as CSV with full precision; values not available are empty, and
// labels keep their bytes (quoted where they hold anything but text).
std::string csv_text(const RateData& data, const std::vector<RatedPeriod>& periods);

#endif
