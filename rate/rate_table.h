// The ratings of tavrek-rate and the two ways it writes them: a table for
// people and a CSV with every digit.
#ifndef TAVREK_RATE_RATE_TABLE_H
#define TAVREK_RATE_RATE_TABLE_H

#include <cstdio>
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

// The verdict as a word: "at_or_below_1", "above_1", "contains_1", "no_box",
// or "not_rated" for a period expected to have nothing.
const char* verdict_word(const RatedPeriod& p);

// The table on `out`: a line saying what was rated and with what, the
// column header and one line a period; the rated values to three decimals,
// the digits of the trainer's output file.
void write_table(std::FILE* out, const RateData& data, const std::vector<RatedPeriod>& periods,
                 const std::string& input_name, const std::string& params_note);

// The same as CSV with full precision; values not available are empty.
std::string csv_text(const RateData& data, const std::vector<RatedPeriod>& periods);

#endif
