#include "chart/words.h"

#include <cstdio>
#include <string>

#include "estimators/estimators.h"
#include "pc/host.h"
#include "scenario/records.h"
#include "textwin/transcript.h"

namespace {

constexpr double not_available = -1.0;

// Where the true index lies, as the chart shows it and the counts count it:
// the index axis grows downward, so a smaller true index stands above.
const char* place(double true_index, double q5, double q95) {
    if (q5 != not_available && q5 > true_index) return "above";
    if (q95 != not_available && q95 < true_index) return "below";
    return "within";
}

// The tune's verdict, in the words the page shows and says.
const char* verdict(double q5, double q95) {
    switch (box_verdict(q5, q95)) {
        case BoxVerdict::AtOrBelow:
            return "good month";
        case BoxVerdict::Above:
            return "bad month";
        case BoxVerdict::None:
        case BoxVerdict::Contains:
            break;
    }
    return "";
}

std::string format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

void say_month(const RunState& run, int p, int row) {
    const Rating& g = run.rating;
    const PeriodTable& t = run.periods;
    const double truth = t.true_index[row];
    const bool rated = g.symb == 'X';
    const bool box = rated && g.q5 != not_available && g.q95 != not_available;
    const char* where = rated ? place(truth, g.q5, g.q95) : "";
    const char* judged = rated ? verdict(g.q5, g.q95) : "";

    std::string words = "Month " + std::to_string(p) + ": ";
    if (!rated) {
        words += "not rated, expectancy " + format("%.2f", t.expectancy[row]);
    } else {
        words += box ? "box " + format("%.3f", g.q5) + " to " + format("%.3f", g.q95) : "no box";
        words += ", best estimate " + format("%.3f", g.best);
        words += ", true index " + format("%.2f", truth);
        words += std::string(", ") + where + " the box";
        if (*judged != '\0') words += std::string(": ") + judged;
    }
    transcript_line(TextLine::Month, words.c_str());

    // The columns of the output file's line, in its order and conversions.
    const bool qmp = run.scenario.method == 'Q';
    std::string values = std::to_string(p);
    for (const std::string& v :
         {format("%.2f", truth), format("%.2f", t.defects[row]), format("%.2f", t.expectancy[row]),
          format("%.3f", g.q95), format("%.3f", g.q5), format("%.3f", g.best),
          format("%.3f", g.pavg), format("%.3f", g.indx), std::string(1, g.symb),
          format("%.3f", g.pvar), format("%.3f", g.bvar),
          qmp ? format("%.3f", g.pfac) : std::to_string(g.Cpoint),
          std::string(qmp ? "pfac" : "Cpoint"), std::string(where), std::string(judged)})
        values += "\t" + v;
    transcript_line(TextLine::MonthRow, values.c_str());
}
