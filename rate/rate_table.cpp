#include "rate/rate_table.h"

#include <algorithm>

#include "chart/period_chart.h"

std::vector<RatedPeriod> rate_all(EstimatorsState& e, const RateData& data) {
    std::vector<RatedPeriod> out;
    Rating g;  // pavg starts at 1.0, as on the chart
    for (size_t r = static_cast<size_t>(data.history); r < data.expectancy.size(); ++r) {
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

const char* verdict_word(const RatedPeriod& p) {
    if (p.rating.symb == 'N') return "not_rated";
    switch (p.verdict) {
        case BoxVerdict::AtOrBelow:
            return "at_or_below_1";
        case BoxVerdict::Above:
            return "above_1";
        case BoxVerdict::Contains:
            return "contains_1";
        case BoxVerdict::None:
            break;
    }
    return "no_box";
}

namespace {

const char* method_name(char method) { return method == 'Q' ? "QMP" : "TELSAR"; }

// A value of the rating, or "-" where the trainer writes -1.0.
std::string value_text(double v, const char* format) {
    if (v == -1.0) return "-";
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

}  // namespace

void write_table(std::FILE* out, const RateData& data, const std::vector<RatedPeriod>& periods,
                 const std::string& input_name, const std::string& params_note) {
    std::fprintf(out, "%s (%c), window width %d, expectancy factor %.3f, %d history period%s: %s\n",
                 method_name(data.method), data.method, data.width, data.factor, data.history,
                 data.history == 1 ? "" : "s", input_name.c_str());
    std::fprintf(out, "Method parameters: %s\n\n", params_note.c_str());
    size_t w = 5;
    for (const RatedPeriod& p : periods) w = std::max(w, data.labels[p.row].size());
    const int lw = static_cast<int>(w);
    const bool telsar = data.method != 'Q';
    // The box column is padded only when the change point follows it.
    const int bw = telsar ? 13 : 0;
    std::fprintf(out, "%-*s %10s %9s %7s %7s %7s %7s %7s  %-*s%s\n", lw, "label", "expectancy",
                 "defects", "index", "best", "q5", "q95", "pavg", bw, "box",
                 telsar ? " Cpoint" : "");
    for (const RatedPeriod& p : periods) {
        const Rating& g = p.rating;
        std::fprintf(out, "%-*s %10.2f %9.2f %7s %7s %7s %7s %7s  %-*s", lw,
                     data.labels[p.row].c_str(), data.expectancy[p.row], data.defects[p.row],
                     value_text(g.indx, "%.3f").c_str(), value_text(g.best, "%.3f").c_str(),
                     value_text(g.q5, "%.3f").c_str(), value_text(g.q95, "%.3f").c_str(),
                     value_text(g.pavg, "%.3f").c_str(), bw, verdict_word(p));
        if (telsar)
            std::fprintf(out, " %6s", g.symb == 'N' ? "-" : std::to_string(g.Cpoint).c_str());
        std::fprintf(out, "\n");
    }
}

std::string csv_text(const RateData& data, const std::vector<RatedPeriod>& periods) {
    const bool telsar = data.method != 'Q';
    std::string s = "label,expectancy,defects,index,best,q5,q95,pavg,box";
    s += telsar ? ",cpoint\n" : "\n";
    for (const RatedPeriod& p : periods) {
        const Rating& g = p.rating;
        s += csv_field(data.labels[p.row]);
        for (double v :
             {data.expectancy[p.row], data.defects[p.row], g.indx, g.best, g.q5, g.q95, g.pavg})
            s += "," + (v == -1.0 ? std::string() : value_text(v, "%.17g"));
        s += ",";
        s += verdict_word(p);
        if (telsar) s += "," + (g.symb == 'N' ? std::string() : std::to_string(g.Cpoint));
        s += "\n";
    }
    return s;
}
