/*
 * Turns the text of coverage tables into one class result and renders it as a fixed-width table,
 * as CSV and as an SVG plot. read_coverage_table parses and checks a single table, pool_class
 * refuses tables of differing scenarios and names each row, and the three class_table functions
 * draw from the ClassTable that pool_class fills. Cells stay the strings they were read as and
 * become numbers only where a value is drawn or formatted, so an empty or odd cell leaves a gap
 * instead of a zero. An optional truth table travels apart from the trainees' rows and comes after
 * them in the output. Failures come back through the return value and an error text that begins
 * with the table's source.
 */
#include "class/class_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "summary/coverage_files.h"

namespace {

// Always yields at least one field: an empty line gives one empty string, and a trailing separator
// gives an empty last field. Empty fields are kept, so a cell's position still matches its column.
std::vector<std::string> split(std::string_view line, char separator) {
    std::vector<std::string> fields;
    size_t from = 0;
    while (true) {
        const size_t at = line.find(separator, from);
        fields.emplace_back(line.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos) return fields;
        from = at + 1;
    }
}

// A finite number, else nan: only such cells are drawn or averaged.
double value_of(const std::string& text) {
    // strtod must consume the whole text, so "93.5" is a number while "93.5 %" or "-" gives nan.
    // The isfinite test also turns a literal "inf" away, which would otherwise wreck the plot's
    // scale.
    if (text.empty()) return NAN;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(v) ? v : NAN;
}

// An absent key and a key with an empty value look the same to callers; both give an empty string.
// Looking up with find keeps the const table unchanged.
std::string setting(const CoverageTable& t, const char* key) {
    const auto found = t.settings.find(key);
    return found == t.settings.end() ? std::string() : found->second;
}

// With no slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole path is the name.
// "a/run.csv" gives "run"; a bare ".csv" is kept, because something must stand before the suffix.
std::string file_base(const std::string& path) {
    std::string base = path.substr(path.find_last_of('/') + 1);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".csv") == 0)
        base.resize(base.size() - 4);
    return base;
}

// The name of the directory directly holding the file: "x/anna/run.csv" gives "anna". It is empty
// for a path with no directory or a file directly under the root, and pool_class then keeps the
// file's own name.
std::string folder_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "";
    const std::string folder = path.substr(0, slash);
    return folder.substr(folder.find_last_of('/') + 1);
}

// Stands in the trainee column for the truth row, in both the text table and the CSV.
constexpr const char* truth_name = "(truth)";

// A month number 1 to 12 written as such, else 0 (atoi is undefined past
// the range of int).
int month_of(const std::string& text) {
    // Comparing text with text makes the match exact: "7" is month 7, but "07", " 7" and "7.0" all
    // give 0. Callers may therefore take 0 as "no month" and use any other result minus one as an
    // array index.
    for (int k = 1; k <= class_months; ++k)
        if (text == std::to_string(k)) return k;
    return 0;
}

}  // namespace

// Parses a table already loaded as text; source only labels it in messages and later in
// pool_class. Out is reset first but filled while reading, so after a false return it may hold
// part of a table and must not be used.
bool read_coverage_table(const std::string& text, const std::string& source, CoverageTable& out,
                         std::string& error) {
    out = CoverageTable{};
    out.source = source;
    std::vector<std::string> header;
    bool seen[class_months] = {};
    bool overall = false;
    // Splitting at the newline leaves the carriage return of a CRLF file at the end of each line;
    // it has to go before the cells are compared. The empty piece after the final newline is
    // dropped as a blank line.
    for (std::string line : split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.rfind("# ", 0) == 0) {
            // "# seed = 7" stores "7" under "seed". Only the first " = " divides, so a value may
            // contain another one; a repeated key keeps its last value. Lines that begin with "# "
            // but lack " = " are passed over as plain remarks.
            const size_t at = line.find(" = ");
            if (at != std::string::npos) out.settings[line.substr(2, at - 2)] = line.substr(at + 3);
            continue;
        }
        const std::vector<std::string> fields = split(line, ',');
        // The first line that is neither blank nor a "# " line is the header. Three columns are
        // demanded here; the others are looked up later and read as empty when absent.
        if (header.empty()) {
            header = fields;
            for (const char* column : {"period", "within_pct", "cycles"}) {
                if (std::find(header.begin(), header.end(), column) == header.end()) {
                    error = source +
                            ": not a coverage table as TAVREK writes it (NAME.csv beside NAME.out)";
                    return false;
                }
            }
            continue;
        }
        // Cells are found by column name, so the order of the columns is free. A missing column or
        // a row shorter than the header gives an empty string instead of reading past the end of
        // fields.
        auto cell = [&](const char* name) {
            const auto at = std::find(header.begin(), header.end(), name);
            const size_t i = static_cast<size_t>(at - header.begin());
            return at == header.end() || i >= fields.size() ? std::string() : fields[i];
        };
        const std::string period = cell("period");
        // The overall row carries the cycle count kept for the whole table, and has to be taken
        // out before month_of, which would reject its label. It may stand anywhere among the
        // months.
        if (period == "overall") {
            out.within_overall = cell("within_pct");
            out.cycles = cell("cycles");
            overall = true;
            continue;
        }
        const int month = month_of(period);
        if (month == 0) {
            error = source + ": a row of no month (" + period + ")";
            return false;
        }
        // Months are stored from index 0, so month 1 goes to element 0. If a month appears twice,
        // the later row replaces the earlier one.
        out.expectancy[month - 1] = cell("expectancy");
        out.true_index[month - 1] = cell("true_index");
        out.within[month - 1] = cell("within_pct");
        seen[month - 1] = true;
    }
    // These five keys are the ones scenario_identity and scenario_words build on, so a table
    // lacking one could not be compared or described. An empty value counts as missing. An empty
    // header means the text held no data lines at all.
    bool settings = true;
    for (const char* key :
         {"method", "distribution", "window_width", "expectancy_factor", "history_count"})
        settings = settings && !setting(out, key).empty();
    if (!settings || header.empty()) {
        error = source + ": not a coverage table as TAVREK writes it (NAME.csv beside NAME.out)";
        return false;
    }
    // Every month must have had a row, though its cells may be empty; the first gap is the one
    // reported.
    for (int k = 0; k < class_months; ++k) {
        if (!seen[k]) {
            error = source + ": month " + std::to_string(k + 1) + " is missing";
            return false;
        }
    }
    if (!overall) {
        error = source + ": the overall row is missing";
        return false;
    }
    return true;
}

// A key for equality only. It joins the five settings with each month's expectancy and true index
// as text, so "1.0" and "1.00" count as different. The separators keep neighbouring values apart:
// without them "1" then "23" would read like "12" then "3".
std::string scenario_identity(const CoverageTable& t) {
    std::string id;
    for (const char* key :
         {"method", "distribution", "window_width", "expectancy_factor", "history_count"})
        id += setting(t, key) + ";";
    for (int k = 0; k < class_months; ++k) id += t.expectancy[k] + "/" + t.true_index[k] + ";";
    return id;
}

// The readable counterpart of scenario_identity, used in titles and error messages. It leaves out
// the monthly values, so two scenarios that differ only there are described in the same words.
std::string scenario_words(const CoverageTable& t) {
    const std::string history = setting(t, "history_count");
    std::string words = setting(t, "method") + ", " + setting(t, "distribution") +
                        ", window width " + setting(t, "window_width") + ", expectancy factor " +
                        setting(t, "expectancy_factor") + ", " + history +
                        (history == "1" ? " history month" : " history months");
    const std::string name = setting(t, "scenario");
    return name.empty() ? words : name + " (" + words + ")";
}

// Returns 0 on success and 2 when a table does not belong. All checks run before any row is added,
// so on a return of 2 out is an empty ClassTable.
int pool_class(const std::vector<CoverageTable>& tables, const CoverageTable* truth,
               ClassTable& out, std::string& error) {
    out = ClassTable{};
    // The truth table sets the reference scenario when there is one, else the first trainee table
    // does. It is null only when there are no tables either, and then the loop that dereferences
    // it does not run.
    const CoverageTable* first = truth != nullptr ? truth : tables.empty() ? nullptr : &tables[0];
    std::string hash;
    for (const CoverageTable& t : tables) {
        if (scenario_identity(t) != scenario_identity(*first)) {
            error = t.source + " is of another scenario: " + scenario_words(t) + ", not " +
                    scenario_words(*first);
            return 2;
        }
        const std::string h = setting(t, "scenario_sha256");
        // The hash is compared only between trainee tables that carry one; those without pass on
        // their identity alone. Since any difference returns at once, the hash kept in the
        // variable stands for all seen so far. The message shows 12 characters of each, enough to
        // tell them apart by eye.
        if (!h.empty() && !hash.empty() && h != hash) {
            error = t.source + " is of another scenario file (its hash " + h.substr(0, 12) +
                    "... differs from " + hash.substr(0, 12) + "...)";
            return 2;
        }
        if (!h.empty()) hash = h;
    }
    // Counts how many tables share a file name, so that "anna/run.csv" and "ben/run.csv" can be
    // listed as "anna" and "ben" instead of "run" twice. A name given in the trainee setting wins
    // over both and is not checked for duplicates.
    std::map<std::string, int> bases;
    for (const CoverageTable& t : tables) ++bases[file_base(t.source)];
    for (const CoverageTable& t : tables) {
        std::string name = setting(t, "trainee");
        if (name.empty()) {
            name = file_base(t.source);
            if (bases[name] > 1 && !folder_name(t.source).empty()) name = folder_name(t.source);
        }
        out.rows.push_back({name, t});
    }
    if (truth != nullptr) {
        out.has_truth = true;
        out.truth = *truth;
    }
    return 0;
}

namespace {

// Lists the trainees in order with the truth last. The pointers refer into t and to the caller's
// truth_row, so both must outlive the result; that is why each caller declares its own ClassRow
// first. Without a truth table truth_row is left as it was.
std::vector<const ClassRow*> all_rows(const ClassTable& t, ClassRow& truth_row) {
    std::vector<const ClassRow*> rows;
    for (const ClassRow& r : t.rows) rows.push_back(&r);
    if (t.has_truth) {
        truth_row = {truth_name, t.truth};
        rows.push_back(&truth_row);
    }
    return rows;
}

// Any table will do for describing the scenario, because pool_class has made sure that they agree.
// Null means that there is neither a truth table nor a trainee.
const CoverageTable* any_table(const ClassTable& t) {
    if (t.has_truth) return &t.truth;
    return t.rows.empty() ? nullptr : &t.rows[0].table;
}

// The result must fit in 63 characters; snprintf cuts off anything longer.
std::string printed(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Six characters wide in both cases, so that a missing value keeps the columns in line; 93.25 or
// 100 takes the same room as the dash.
std::string percent_cell(const std::string& text) {
    const double v = value_of(text);
    return std::isnan(v) ? "     -" : printed("%6.1f", v);
}

}  // namespace

std::string class_table_text(const ClassTable& t) {
    std::string out;
    const CoverageTable* any = any_table(t);
    if (any == nullptr) return "No results.\n";
    out += "Scenario: " + scenario_words(*any) + "\n";
    out += std::to_string(t.rows.size()) + (t.rows.size() == 1 ? " trainee" : " trainees") +
           "; within the rated interval, % of the cycles\n\n";
    // The name column is as wide as the longest name, but between 8 and 24. Length is counted in
    // bytes, so a name with accented letters is padded a little less than it looks.
    size_t width = 8;
    for (const ClassRow& r : t.rows) width = std::max(width, r.trainee.size());
    width = std::min<size_t>(width, 24);
    // Names are not cut: a cut could split a UTF-8 sequence.
    auto cell = [](const std::string& s, size_t w, bool left) {
        const std::string pad(s.size() < w ? w - s.size() : 0, ' ');
        return left ? s + pad : pad + s;
    };
    // The literal headings repeat the widths used for the rows below: 7 for the seed, 8 for the
    // cycles and 6 for each percentage. A change to one needs the same change to the other.
    out += cell("Trainee", width, true) + "   Seed  Cycles   All";
    for (int k = 1; k <= class_months; ++k) out += cell(std::to_string(k), 6, false);
    out += "  Predicted\n";
    ClassRow truth_row;
    for (const ClassRow* r : all_rows(t, truth_row)) {
        const CoverageTable& c = r->table;
        out += cell(r->trainee, width, true) + cell(setting(c, "seed"), 7, false) +
               cell(c.cycles, 8, false) + percent_cell(c.within_overall);
        for (int k = 0; k < class_months; ++k) out += percent_cell(c.within[k]);
        // Predictions are optional settings, so a row without them, such as one from a table that
        // records none, simply ends after the percentages.
        const std::string overall = setting(c, "prediction_overall_pct");
        const std::string month = setting(c, "prediction_period");
        if (!overall.empty()) out += "  all " + overall;
        if (!month.empty()) out += ", month " + month + " " + setting(c, "prediction_period_pct");
        out += "\n";
    }
    return out;
}

// Each row has 19 cells: four leading ones, twelve months and three for predictions. Values are
// passed on as they were read, without rounding, and missing settings become empty cells so that
// the count stays the same. Lines end in CRLF, the usual line end for CSV.
std::string class_table_csv(const ClassTable& t) {
    std::string out = "trainee,seed,cycles,within_overall_pct";
    for (int k = 1; k <= class_months; ++k) out += ",within_" + std::to_string(k) + "_pct";
    out += ",prediction_overall_pct,prediction_period,prediction_period_pct\r\n";
    ClassRow truth_row;
    for (const ClassRow* r : all_rows(t, truth_row)) {
        const CoverageTable& c = r->table;
        out += csv_field(r->trainee) + "," + csv_field(setting(c, "seed")) + "," +
               csv_field(c.cycles) + "," + csv_field(c.within_overall);
        for (int k = 0; k < class_months; ++k) out += "," + csv_field(c.within[k]);
        for (const char* key :
             {"prediction_overall_pct", "prediction_period", "prediction_period_pct"})
            out += "," + csv_field(setting(c, key));
        out += "\r\n";
    }
    return out;
}

// ---------------------------------------------------------------- the plot

namespace {

// Okabe and Ito's colour-blind-safe tones, for up to eight trainees; more
// take them again.
constexpr const char* palette[] = {"#E69F00", "#56B4E9", "#009E73", "#D55E00",
                                   "#0072B2", "#CC79A7", "#F0E442", "#999999"};

// Needed for every name or cell that comes from an input table, since a bare "&" or "<" would make
// the SVG malformed. The quote is escaped too, so the result also fits inside a double-quoted
// attribute.
std::string xml_text(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// Rounds coordinates to hundredths of a pixel to keep the SVG short: 383.337 becomes 383.34.
std::string n(double v) { return shortest_decimal(std::round(v * 100) / 100); }

constexpr double width_px = 900;
constexpr double plot_left = 70, plot_right = 700, plot_top = 70, plot_bottom = 400;
constexpr int slots = class_months + 2;  // 12 months, a gap, all

// The centre of a slot. With 14 slots over 630 pixels each is 45 wide, so slot 0 is centred at
// 92.5 and slot 13 at 677.5.
double slot_x(int slot) { return plot_left + (plot_right - plot_left) * (slot + 0.5) / slots; }

}  // namespace

// Builds the whole picture as one string. SVG paints in document order, so the sequence of the
// steps decides what covers what: background, grid, trainees' dots, truth bars, then axes and
// legend.
std::string class_table_svg(const ClassTable& t) {
    std::vector<double> values;
    ClassRow truth_row;
    const std::vector<const ClassRow*> rows = all_rows(t, truth_row);
    for (const ClassRow* r : rows) {
        for (int k = 0; k < class_months; ++k) values.push_back(value_of(r->table.within[k]));
        values.push_back(value_of(r->table.within_overall));
    }
    // The axis runs from low to 100, with low the smallest value rounded down to a ten but never
    // above 80. A smallest value of 73.4 gives 70; 85, or no values at all, gives 80. The span is
    // thus at least 20, and y_of cannot divide by zero.
    double low = 100;
    for (double v : values)
        if (!std::isnan(v)) low = std::min(low, v);
    low = std::min(80.0, std::floor(low / 10) * 10);
    // SVG's y grows downward, hence the subtraction from the bottom. With low at 80, a value of 90
    // lands at 400 - 330 * 10 / 20 = 235, halfway up.
    auto y_of = [&](double v) {
        return plot_bottom - (plot_bottom - plot_top) * (v - low) / (100 - low);
    };

    // A single overall prediction is enough to add the second plot and the taller page it needs; a
    // prediction for a month alone does not bring it up.
    bool predictions = false;
    for (const ClassRow& r : t.rows)
        predictions = predictions || !setting(r.table, "prediction_overall_pct").empty();
    const double height = predictions ? 860 : 480;

    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + n(width_px) +
         "\" height=\"" + n(height) + "\" viewBox=\"0 0 " + n(width_px) + " " + n(height) +
         "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" font-size=\"13\">\n";
    const CoverageTable* any = any_table(t);
    const std::string title = any != nullptr ? scenario_words(*any) : std::string("No results");
    s += "<title>" + xml_text(title) + "</title>\n";
    s += "<rect x=\"0\" y=\"0\" width=\"" + n(width_px) + "\" height=\"" + n(height) +
         "\" fill=\"#FFFFFF\"/>\n";
    s += "<text x=\"" + n(width_px / 2) +
         "\" y=\"28\" text-anchor=\"middle\" font-size=\"15\" "
         "font-weight=\"bold\">" +
         xml_text(title) + "</text>\n";
    s += "<text x=\"" + n(width_px / 2) +
         "\" y=\"48\" text-anchor=\"middle\" fill=\"#444444\">"
         "True index within the rated interval, % of the cycles, a dot a trainee</text>\n";
    // Lines stand every 5 % when the axis starts at 80 and every 10 % when it reaches lower, so
    // the labels do not crowd.
    for (double p = low; p <= 100.001; p += low >= 80 ? 5 : 10) {
        s += "<line x1=\"" + n(plot_left) + "\" y1=\"" + n(y_of(p)) + "\" x2=\"" + n(plot_right) +
             "\" y2=\"" + n(y_of(p)) + "\" stroke=\"#EEEEEE\"/>\n";
        s += "<text x=\"" + n(plot_left - 8) + "\" y=\"" + n(y_of(p) + 4) +
             "\" text-anchor=\"end\">" + n(p) + "</text>\n";
    }
    if (low < 90)
        s += "<line class=\"nominal\" x1=\"" + n(plot_left) + "\" y1=\"" + n(y_of(90)) +
             "\" x2=\"" + n(plot_right) + "\" y2=\"" + n(y_of(90)) +
             "\" stroke=\"#000000\" stroke-dasharray=\"6 4\"/>\n";
    // This loop and the ones below run one step past the last month; that extra step stands for
    // the overall figure. It goes to slot 13, which leaves slot 12 empty as a gap between the
    // months and "All".
    for (int k = 0; k <= class_months; ++k) {
        const int slot = k < class_months ? k : class_months + 1;
        s += "<text x=\"" + n(slot_x(slot)) + "\" y=\"" + n(plot_bottom + 18) +
             "\" text-anchor=\"middle\">" + (k < class_months ? std::to_string(k + 1) : "All") +
             "</text>\n";
    }
    s += "<text x=\"" + n(slot_x(class_months / 2)) + "\" y=\"" + n(plot_bottom + 40) +
         "\" text-anchor=\"middle\">Month</text>\n";

    const size_t count = t.rows.size();
    // Dots in one slot are set side by side so that equal results stay visible. The step is 8
    // pixels, shrinking so that the whole group spans at most 28 of the slot's 45: five trainees
    // stand 7 apart. A single trainee gets 0, which also avoids dividing by zero.
    const double spread = count > 1 ? std::min(8.0, 28.0 / static_cast<double>(count - 1)) : 0;
    for (size_t i = 0; i < count; ++i) {
        const ClassRow& r = t.rows[i];
        const char* colour = palette[i % std::size(palette)];
        s += "<g class=\"trainee\">\n";
        for (int k = 0; k <= class_months; ++k) {
            const int slot = k < class_months ? k : class_months + 1;
            const std::string& cell = k < class_months ? r.table.within[k] : r.table.within_overall;
            const double v = value_of(cell);
            if (std::isnan(v)) continue;
            // Centres the group on the slot: two trainees sit 4 pixels left and right of the
            // middle.
            const double x =
                slot_x(slot) +
                (static_cast<double>(i) - static_cast<double>(count - 1) / 2.0) * spread;
            s += "<circle cx=\"" + n(x) + "\" cy=\"" + n(y_of(v)) + "\" r=\"4\" fill=\"" + colour +
                 "\" stroke=\"#333333\" stroke-width=\"0.5\"><title>" + xml_text(r.trainee) +
                 (k < class_months ? ", month " + std::to_string(k + 1) : std::string(", all")) +
                 ": " + xml_text(cell) + " %</title></circle>\n";
        }
        s += "</g>\n";
    }
    // Drawn after the dots so that the bars lie on top of them. Each is 36 pixels wide, which
    // spans the dots of a slot and still stays clear of the next one.
    if (t.has_truth) {
        s += "<g class=\"truth\">\n";
        for (int k = 0; k <= class_months; ++k) {
            const int slot = k < class_months ? k : class_months + 1;
            const std::string& cell = k < class_months ? t.truth.within[k] : t.truth.within_overall;
            const double v = value_of(cell);
            if (std::isnan(v)) continue;
            s += "<line x1=\"" + n(slot_x(slot) - 18) + "\" y1=\"" + n(y_of(v)) + "\" x2=\"" +
                 n(slot_x(slot) + 18) + "\" y2=\"" + n(y_of(v)) +
                 "\" stroke=\"#000000\" stroke-width=\"2.5\"><title>" + t.truth.cycles +
                 " cycles: " + xml_text(cell) + " %</title></line>\n";
        }
        s += "</g>\n";
    }
    s += "<line x1=\"" + n(plot_left) + "\" y1=\"" + n(plot_bottom) + "\" x2=\"" + n(plot_right) +
         "\" y2=\"" + n(plot_bottom) + "\" stroke=\"#333333\"/>\n";
    s += "<line x1=\"" + n(plot_left) + "\" y1=\"" + n(plot_top) + "\" x2=\"" + n(plot_left) +
         "\" y2=\"" + n(plot_bottom) + "\" stroke=\"#333333\"/>\n";

    // The legend: the long run, the nominal share, the trainees.
    double y = plot_top + 10;
    // The legend fills the margin to the right of the plot, with y as a running cursor. Entries
    // that are not drawn do not advance it, so no holes appear.
    const double lx = plot_right + 24;
    if (t.has_truth) {
        s += "<line x1=\"" + n(lx) + "\" y1=\"" + n(y - 4) + "\" x2=\"" + n(lx + 18) + "\" y2=\"" +
             n(y - 4) + "\" stroke=\"#000000\" stroke-width=\"2.5\"/>\n";
        s += "<text x=\"" + n(lx + 26) + "\" y=\"" + n(y) + "\">" + xml_text(t.truth.cycles) +
             " cycles</text>\n";
        y += 22;
    }
    if (low < 90) {
        s += "<line x1=\"" + n(lx) + "\" y1=\"" + n(y - 4) + "\" x2=\"" + n(lx + 18) + "\" y2=\"" +
             n(y - 4) + "\" stroke=\"#000000\" stroke-dasharray=\"6 4\"/>\n";
        s += "<text x=\"" + n(lx + 26) + "\" y=\"" + n(y) + "\">nominal 90 %</text>\n";
        y += 22;
    }
    // Fourteen names are what fits beside the plot. With both line entries above them the names
    // start at 124 and the closing "more" line falls at 404, level with the bottom axis. The
    // palette index is the same as for the dots, so the colours agree.
    for (size_t i = 0; i < count && i < 14; ++i) {
        s += "<circle cx=\"" + n(lx + 9) + "\" cy=\"" + n(y - 4) + "\" r=\"4\" fill=\"" +
             palette[i % std::size(palette)] + "\" stroke=\"#333333\" stroke-width=\"0.5\"/>\n";
        s += "<text x=\"" + n(lx + 26) + "\" y=\"" + n(y) + "\">" + xml_text(t.rows[i].trainee) +
             "</text>\n";
        y += 20;
    }
    if (count > 14)
        s += "<text x=\"" + n(lx + 26) + "\" y=\"" + n(y) + "\">and " + std::to_string(count - 14) +
             " more</text>\n";

    if (predictions) {
        // Predictions against results: a dot a trainee overall, a square for
        // the month the teacher asked about.
        const double left = 150, right = 470, top = 520, bottom = 800;
        // Both axes always run from 0 to 100, unlike the plot above: 50 against 50 lies at (310,
        // 660).
        auto px = [&](double v) { return left + (right - left) * v / 100; };
        auto py = [&](double v) { return bottom - (bottom - top) * v / 100; };
        s += "<text x=\"" + n((left + right) / 2) + "\" y=\"" + n(top - 20) +
             "\" text-anchor=\"middle\" font-weight=\"bold\">Predicted against run, % "
             "within</text>\n";
        for (int p = 0; p <= 100; p += 20) {
            s += "<text x=\"" + n(left - 8) + "\" y=\"" + n(py(p) + 4) + "\" text-anchor=\"end\">" +
                 std::to_string(p) + "</text>\n";
            s += "<text x=\"" + n(px(p)) + "\" y=\"" + n(bottom + 18) +
                 "\" text-anchor=\"middle\">" + std::to_string(p) + "</text>\n";
        }
        s += "<rect x=\"" + n(left) + "\" y=\"" + n(top) + "\" width=\"" + n(right - left) +
             "\" height=\"" + n(bottom - top) + "\" fill=\"none\" stroke=\"#333333\"/>\n";
        // The diagonal marks predictions that came true; a point above it means that the run did
        // better than predicted.
        s += "<line x1=\"" + n(px(0)) + "\" y1=\"" + n(py(0)) + "\" x2=\"" + n(px(100)) +
             "\" y2=\"" + n(py(100)) + "\" stroke=\"#999999\" stroke-dasharray=\"4 4\"/>\n";
        s += "<text x=\"" + n((left + right) / 2) + "\" y=\"" + n(bottom + 40) +
             "\" text-anchor=\"middle\">predicted</text>\n";
        s += "<text x=\"0\" y=\"0\" transform=\"translate(" + n(left - 44) + " " +
             n((top + bottom) / 2) + ") rotate(-90)\" text-anchor=\"middle\">run</text>\n";
        s += "<g class=\"predictions\">\n";
        for (size_t i = 0; i < count; ++i) {
            const CoverageTable& c = t.rows[i].table;
            const char* colour = palette[i % std::size(palette)];
            const double predicted = value_of(setting(c, "prediction_overall_pct"));
            const double got = value_of(c.within_overall);
            // A prediction outside 0 to 100 is drawn at the edge of the frame, while its tooltip
            // still gives the number entered: 120 sits at the right border and reads 120. If
            // either number is missing there is no dot.
            if (!std::isnan(predicted) && !std::isnan(got))
                s += "<circle cx=\"" + n(px(std::clamp(predicted, 0.0, 100.0))) + "\" cy=\"" +
                     n(py(got)) + "\" r=\"5\" fill=\"" + colour + "\" stroke=\"#333333\"><title>" +
                     xml_text(t.rows[i].trainee) + ", all: predicted " + n(predicted) + " %, run " +
                     xml_text(c.within_overall) + " %</title></circle>\n";
            const int month = month_of(setting(c, "prediction_period"));
            const double predicted_month = value_of(setting(c, "prediction_period_pct"));
            // month_of gives 0 for an absent or malformed month, so this test must come before
            // within is indexed with month - 1.
            if (month >= 1 && month <= class_months && !std::isnan(predicted_month)) {
                const double got_month = value_of(c.within[month - 1]);
                if (std::isnan(got_month)) continue;
                // A rect is placed by its corner, so 4 is taken off both coordinates to centre the
                // 8-pixel square on the point.
                s += "<rect x=\"" + n(px(std::clamp(predicted_month, 0.0, 100.0)) - 4) + "\" y=\"" +
                     n(py(got_month) - 4) + "\" width=\"8\" height=\"8\" fill=\"" + colour +
                     "\" stroke=\"#333333\"><title>" + xml_text(t.rows[i].trainee) + ", month " +
                     std::to_string(month) + ": predicted " + n(predicted_month) + " %, run " +
                     xml_text(c.within[month - 1]) + " %</title></rect>\n";
            }
        }
        s += "</g>\n";
        // The key's shapes are white because colour stands for the trainee, and only the shape
        // tells the overall figure from the single month.
        s += "<circle cx=\"" + n(right + 40) + "\" cy=\"" + n(top + 10) +
             "\" r=\"5\" fill=\"#FFFFFF\" stroke=\"#333333\"/>\n";
        s += "<text x=\"" + n(right + 54) + "\" y=\"" + n(top + 14) + "\">all months</text>\n";
        s += "<rect x=\"" + n(right + 36) + "\" y=\"" + n(top + 28) +
             "\" width=\"8\" height=\"8\" fill=\"#FFFFFF\" stroke=\"#333333\"/>\n";
        s += "<text x=\"" + n(right + 54) + "\" y=\"" + n(top + 36) + "\">the month asked</text>\n";
    }
    s += "</svg>\n";
    return s;
}
