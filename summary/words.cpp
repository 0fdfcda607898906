/*
 * Turns a finished coverage report into tab-separated text lines for the host. say_summary goes
 * through the plotted periods in order and ends with the overall shares and their precisions;
 * row() formats each line and passes it on as a SummaryRow. Nothing is computed here beyond
 * rounding to the printed decimals.
 */
#include "summary/words.h"

#include <cstdio>

#include "pc/host.h"
#include "textwin/transcript.h"

namespace {

// The percentages with two decimals, the precisions with three.
void row(const char* label, const char* expectancy, const char* true_index, int decimals,
         const CoverageShares& s) {
    char text[160];
    std::snprintf(text, sizeof text, "%s\t%s\t%s\t%.*f\t%.*f\t%.*f", label, expectancy, true_index,
                  decimals, s.below, decimals, s.within, decimals, s.above);
    transcript_line(TextLine::SummaryRow, text);
}

}  // namespace

void say_summary(const CoverageReport& report) {
    for (int k = 0; k < plotted_period_slots; ++k) {
        const CoverageRow& r = report.periods[k];
        char label[16], expectancy[32], true_index[32];
        std::snprintf(label, sizeof label, "Month %d", k + 1);
        std::snprintf(expectancy, sizeof expectancy, "%.2f", r.expectancy);
        std::snprintf(true_index, sizeof true_index, "%.2f", r.true_index);
        row(label, expectancy, true_index, 2, r.shares);
    }
    // The empty texts keep their tabs, so these lines have six fields like the months'.
    row("Overall %", "", "", 2, report.overall.shares);
    row("Precision +/-", "", "", 3, report.overall.precision);
}
