/*
 * Rates the periods after the history one by one through a shared estimator state, then renders
 * the result as an aligned table or as CSV. Each rated period keeps only its row number, so both
 * writers must be given the same RateData that rate_all was given. Verdict and box words come from
 * one mapping, which keeps the two CSV columns in step. A rating value of -1.0 stands for "not
 * available" and becomes a dash in the table and an empty field in the CSV.
 */
#include "rate/rate_table.h"

#include <algorithm>
#include <cstdio>

#include "chart/period_chart.h"
#include "rate/rate_text.h"

std::vector<RatedPeriod> rate_all(EstimatorsState& e, const RateData& data) {
    std::vector<RatedPeriod> out;
    Rating g;  // pavg starts at 1.0, as on the chart
    for (size_t r = static_cast<size_t>(data.history); r < data.expectancy.size(); ++r) {
        // The same g goes into each call, so a period finds what the one before left in it, pavg
        // included; the rows must therefore run in time order. With 2 history periods out of 5, r
        // takes 2, 3 and 4, and three ratings come back. A history as long as the data gives an
        // empty result.
        rate_chart_row(e, static_cast<int>(r), data.width, data.defects.data(),
                       data.expectancy.data(), data.method, g);
        RatedPeriod p;
        p.row = r;
        p.rating = g;
        p.verdict = box_verdict(g.q5, g.q95);
        out.push_back(p);
    }
    return out;
}

namespace {

struct PeriodWords {
    const char* verdict;
    const char* box;
};

PeriodWords words_of(const RatedPeriod& p) {
    // This test comes before the switch because rate_all stores a box verdict for unrated periods
    // too; without it they would be reported by that verdict.
    if (p.rating.symb == 'N') return {"not_rated", "not_rated"};
    switch (p.verdict) {
        case BoxVerdict::AtOrBelow:
            return {"better", "at_or_below_1"};
        case BoxVerdict::Above:
            return {"worse", "above_1"};
        case BoxVerdict::Contains:
            return {"cannot_tell", "contains_1"};
        case BoxVerdict::None:
            break;
    }
    // Reached through BoxVerdict::None: the period was rated, but there is no box to compare with
    // 1.
    return {"no_box", "no_box"};
}

}  // namespace

const char* verdict_word(const RatedPeriod& p) { return words_of(p).verdict; }

const char* box_word(const RatedPeriod& p) { return words_of(p).box; }

namespace {

std::string format(const char* f, double v) {
    char text[48];
    // The longest result of "%.17g" is 24 characters, such as a negative number with a three-digit
    // exponent, so it fits.
    std::snprintf(text, sizeof text, f, v);
    return text;
}

// A value of the rating, or "-" where the trainer writes -1.0.
std::string value_text(double v, const char* f) { return v == -1.0 ? "-" : format(f, v); }

// The factor as the trainer's header gives it, or with every digit it needs
// when that would round it.
std::string factor_text(double factor) {
    // Reading the short form back shows whether it lost anything: 0.25 gives "0.250", which is
    // equal and is kept, while 0.0126 gives "0.013", which differs, so "0.0126" is returned.
    const std::string three = format("%.3f", factor);
    return std::stod(three) == factor ? three : format("%.10g", factor);
}

// A CSV field: quoted when it holds a comma, a quote or any control byte.
std::string csv_field(const std::string& s) {
    const bool plain = std::none_of(s.begin(), s.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes;
        // the cast keeps UTF-8 labels unquoted.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F || c == ',' || c == '"';
    });
    if (plain) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// Padded to `cells` characters on the right.
std::string padded(const std::string& text, size_t cells) {
    // The width is counted in code points because printf pads by bytes, which would shift the
    // columns after a label with accented letters.
    const size_t n = text_cells(text);
    return n >= cells ? text : text + std::string(cells - n, ' ');
}

}  // namespace

std::string table_text(const RateData& data, const std::vector<RatedPeriod>& periods,
                       const std::string& input_name, const std::string& params_note,
                       const std::vector<std::string>& notes) {
    char line[512];
    std::string s;
    std::snprintf(line, sizeof line, "%s (%c), window width %d, expectancy factor %s, ",
                  method_name(data.method), data.method, data.width,
                  factor_text(data.factor).c_str());
    s += line;
    // The names are appended directly, since they can be longer than the 511 characters that line
    // can hold.
    s += std::to_string(data.history) + " history period" + (data.history == 1 ? "" : "s") + ": " +
         escaped_text(input_name) + "\n";
    s += "Method parameters: " + escaped_text(params_note) + "\n";
    for (const std::string& n : notes) s += n + "\n";
    s += "\n";

    std::vector<std::string> labels;
    // Starts at the length of "label", so the heading fits even when the labels are shorter.
    size_t w = 5;
    for (const RatedPeriod& p : periods) {
        labels.push_back(escaped_text(data.labels[p.row], rate_label_cells));
        w = std::max(w, text_cells(labels.back()));
    }
    const bool telsar = data.method != 'Q';
    // The verdict column is padded only when the change point follows it.
    const int vw = telsar ? 11 : 0;
    // 11 is the length of "cannot_tell", the longest verdict. A width of 0 pads nothing, so QMP
    // lines end without blanks.
    std::snprintf(line, sizeof line, " %10s %9s %7s %7s %7s %7s %7s  %-*s%s\n", "expectancy",
                  "defects", "index", "best", "q5", "q95", "pavg", vw, "verdict",
                  telsar ? " Cpoint" : "");
    s += padded("label", w) + line;
    for (size_t k = 0; k < periods.size(); ++k) {
        const RatedPeriod& p = periods[k];
        const Rating& g = p.rating;
        // The data is indexed by p.row, which counts the history, but labels by k, which does not.
        std::snprintf(line, sizeof line, " %10.2f %9.2f %7s %7s %7s %7s %7s  %-*s",
                      data.expectancy[p.row], data.defects[p.row],
                      value_text(g.indx, "%.3f").c_str(), value_text(g.best, "%.3f").c_str(),
                      value_text(g.q5, "%.3f").c_str(), value_text(g.q95, "%.3f").c_str(),
                      value_text(g.pavg, "%.3f").c_str(), vw, verdict_word(p));
        s += padded(labels[k], w) + line;
        if (telsar) {
            std::snprintf(line, sizeof line, " %6s",
                          g.symb == 'N' ? "-" : std::to_string(g.Cpoint).c_str());
            s += line;
        }
        s += "\n";
    }
    return s;
}

std::string csv_text(const RateData& data, const std::vector<RatedPeriod>& periods) {
    const bool telsar = data.method != 'Q';
    // New columns go last, so that scripts that count columns still read
    // the old ones where they were.
    std::string s = "label,expectancy,defects,index,best,q5,q95,pavg,box";
    s += telsar ? ",cpoint,verdict\n" : ",verdict\n";
    for (const RatedPeriod& p : periods) {
        const Rating& g = p.rating;
        s += csv_field(data.labels[p.row]);
        // Seventeen significant digits let a double be read back unchanged; 0.1 is written as
        // 0.10000000000000001.
        for (double v :
             {data.expectancy[p.row], data.defects[p.row], g.indx, g.best, g.q5, g.q95, g.pavg})
            s += "," + (v == -1.0 ? std::string() : format("%.17g", v));
        s += ",";
        s += box_word(p);
        // An unrated period leaves the field empty but keeps its comma, so the verdict stays in
        // its column.
        if (telsar) s += "," + (g.symb == 'N' ? std::string() : std::to_string(g.Cpoint));
        s += ",";
        s += verdict_word(p);
        s += "\n";
    }
    return s;
}
