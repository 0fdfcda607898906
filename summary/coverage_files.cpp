/*
 * Turns the coverage counts of a run into a CSV table and an SVG plot of stacked bars, and writes
 * both next to the output file. coverage_report gathers the settings, shares and precisions from
 * the RunState once; coverage_csv and coverage_svg read nothing but that report, so the two agree.
 * Each builds its whole text in memory, with doubles in the table and coordinates in the plot
 * going through shortest_decimal. write_coverage_files then passes the finished texts on to be
 * written line by line under a temporary name and put in place at the end.
 */
#include "summary/coverage_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

// What std::to_chars(first, last, value) writes, which the web build's C++
// library cannot: the fewest significant digits that read back as the same
// double, in fixed or scientific form, whichever is shorter (fixed on a tie).
// printf's digits are correctly rounded, so the first precision that reads
// back gives those digits; its "C" locale gives the '.'.
std::string shortest_decimal(double value) {
    // These have no digits and exponent for the steps below to take apart. signbit is needed
    // because a NaN fails every ordered comparison and -0.0 equals 0.0.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0.0) return std::signbit(value) ? "-0" : "0";
    char text[40];
    // Tries one digit more each time until the text reads back as the same value: 0.1 stops at
    // once with "1e-01". Seventeen digits always identify a double, so that count is used without
    // a test.
    int digits = 1;
    for (; digits < 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    // Needed for the case where the loop ran out, since `text` then still holds the 16-digit
    // attempt.
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    // text: [-]d[.ddd]e(+|-)XX
    const std::string_view all(text);
    const size_t e_at = all.find('e');
    const bool negative = text[0] == '-';
    std::string mantissa;
    // Keeps the bare digits, without sign and point: "-1.25e+01" leaves "125", with exponent 1
    // read below.
    for (char c : all.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0)))
        if (c != '.') mantissa += c;
    const int exponent = std::atoi(text + e_at + 1);
    const std::string sign = negative ? "-" : "";
    std::string scientific = sign + mantissa.substr(0, 1);
    if (mantissa.size() > 1) scientific += "." + mantissa.substr(1);
    char exp_text[16];
    // At least two exponent digits, and the sign in every case, as printf writes them. The text's
    // length matters, since it decides between the two forms at the end.
    std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    scientific += exp_text;
    std::string fixed = sign;
    const int count = static_cast<int>(mantissa.size());
    // The first digit stands -exponent places after the point, so one zero fewer goes before it:
    // 0.00012 has digits "12" and exponent -4, which gives "0." + "000" + "12".
    if (exponent < 0) {
        fixed += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
    } else if (count <= exponent + 1) {
        // A whole number: its exact digits are as short as the padded ones,
        // and closer.
        char whole[400];
        // The largest double has 309 digits, so 400 characters suffice. "%.0f" writes the minus
        // itself, which is why `fixed` is replaced here and not added to.
        std::snprintf(whole, sizeof whole, "%.0f", value);
        fixed = whole;
    } else {
        // The point goes after exponent + 1 digits: "125" with exponent 1 becomes "12.5".
        fixed += mantissa.substr(0, static_cast<size_t>(exponent + 1)) + "." +
                 mantissa.substr(static_cast<size_t>(exponent + 1));
    }
    // For example, 1000 stays "1000" against "1e+03", 100000 becomes "1e+05", and 0.00012 ties
    // with "1.2e-04" at seven characters and stays fixed.
    return fixed.size() <= scientific.size() ? fixed : scientific;
}

namespace {

std::string number(double value) { return shortest_decimal(value); }

// Any letter other than 'P' is labelled Gamma.
const char* distribution_name(char distribution) {
    return distribution == 'P' ? "Poisson" : "Gamma";
}

// The separator is empty before the first field and a comma from then on, so an empty field still
// holds its column.
void csv_row(std::string& out, std::initializer_list<std::string> fields) {
    const char* separator = "";
    for (const std::string& field : fields) {
        out += separator;
        out += csv_field(field);
        separator = ",";
    }
    out += "\r\n";
}

// The first three columns come as text so that the overall row can leave two of them blank. The
// order must match the header row in coverage_csv.
void csv_values(std::string& out, const std::string& period, const std::string& expectancy,
                const std::string& true_index, const CoverageRow& row, int32_t cycles) {
    csv_row(out,
            {period, expectancy, true_index, number(row.shares.below), number(row.shares.within),
             number(row.shares.above), number(row.precision.below), number(row.precision.within),
             number(row.precision.above), std::to_string(cycles)});
}

// `format` must take exactly one double; text beyond 63 characters is cut.
std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// ---------------------------------------------------------------- the plot

// Colour-blind-safe tones near the chart's: cyan below, white within,
// magenta above.
constexpr const char* below_colour = "#56B4E9";
constexpr const char* within_colour = "#DDDDDD";
constexpr const char* above_colour = "#CC79A7";

constexpr double svg_width = 900;
constexpr double svg_height = 540;
constexpr double plot_left = 70;
constexpr double plot_bottom = 470;
constexpr double slot_width = 42;  // 12 periods, a gap, the overall bar
constexpr double bar_width = 28;
// Slots count from 0, so the periods end at plotted_period_slots - 1 and the next slot stays empty
// as the gap. With 12 periods the overall bar is in slot 13 and plot_right comes to 70 + 42 * 14 =
// 658.
constexpr int overall_slot = plotted_period_slots + 1;
constexpr double plot_right = plot_left + slot_width * (overall_slot + 1);
constexpr double legend_left = plot_right + 24;

// SVG's y grows downwards, so a larger share gives a smaller y: 0 % lies at 470 and 100 % at 470 -
// 4 * 100 = 70.
double y_of(double percent) { return plot_bottom - coverage_svg_units_per_percent * percent; }
double bar_centre(int slot) { return plot_left + slot_width * (slot + 0.5); }

// Collects the document as text; each put returns the object so that calls can be chained. Nothing
// is escaped or closed on its own: a caller that opens an element must also close it.
struct Svg {
    std::string text;

    Svg& put(std::string_view s) {
        text += s;
        return *this;
    }
    Svg& put(double v) { return put(number(v)); }

    void line(double x1, double y1, double x2, double y2, const char* attributes) {
        put("<line x1=\"").put(x1).put("\" y1=\"").put(y1).put("\" x2=\"").put(x2);
        put("\" y2=\"").put(y2).put("\" ").put(attributes).put("/>\n");
    }
    // Text of our own making: no markup characters to escape.
    void label(double x, double y, const char* attributes, const std::string& words) {
        put("<text x=\"").put(x).put("\" y=\"").put(y).put("\" ").put(attributes).put(">");
        put(words).put("</text>\n");
    }
    // With a tooltip the element gets a <title> child, which browsers show when the pointer rests
    // on it; without one it closes itself.
    void rect(double x, double y, double w, double h, const char* attributes,
              const std::string& tooltip = "") {
        put("<rect x=\"").put(x).put("\" y=\"").put(y).put("\" width=\"").put(w);
        put("\" height=\"").put(h).put("\" ").put(attributes);
        if (tooltip.empty()) {
            put("/>\n");
        } else {
            put("><title>").put(tooltip).put("</title></rect>\n");
        }
    }
};

// Stacks the three shares from the axis upwards, each part starting where the one before it ends,
// and draws the precision mark last so that it lies over the colours. The <g> element keeps a
// bar's pieces together.
void svg_bar(Svg& svg, int slot, const std::string& name, const CoverageRow& row) {
    const double x = bar_centre(slot) - bar_width / 2;
    const CoverageShares& s = row.shares;
    const double u = coverage_svg_units_per_percent;
    const std::string of = name + ", ";
    svg.put("<g>\n");
    struct Part {
        const char* name;
        const char* colour;
        double base, share;
    };
    const Part parts[] = {{"below", below_colour, 0.0, s.below},
                          {"within", within_colour, s.below, s.within},
                          {"above", above_colour, s.below + s.within, s.above}};
    for (const Part& p : parts) {
        const std::string attributes =
            std::string("class=\"") + p.name + "\" fill=\"" + p.colour + "\"";
        // A rect is placed by its upper edge, hence base + share. With shares 5, 90 and 5 the
        // within part starts at y_of(95) = 90 and is 4 * 90 = 360 high, down to y_of(5) = 450.
        svg.rect(x, y_of(p.base + p.share), bar_width, u * p.share, attributes.c_str(),
                 of + p.name + " I: " + printed("%.2f %%", p.share));
    }

    // The within share's precision, about the top of its part of the bar.
    const double top = s.below + s.within;
    // Both ends are held within 0 to 100 so that the mark stays inside the plot: a top of 98 with
    // a precision of 4 is drawn from 94 to 100.
    const double high = std::min(100.0, top + row.precision.within);
    const double low = std::max(0.0, top - row.precision.within);
    const double cx = bar_centre(slot);
    const char* stroke = "class=\"precision\" stroke=\"#222222\" stroke-width=\"1.5\"";
    svg.line(cx, y_of(high), cx, y_of(low), stroke);
    svg.line(cx - 6, y_of(high), cx + 6, y_of(high), stroke);
    svg.line(cx - 6, y_of(low), cx + 6, y_of(low), stroke);
    svg.put("</g>\n");
}

void svg_legend(Svg& svg) {
    struct Entry {
        const char* colour;
        const char* words;
    };
    // Listed from top to bottom as the parts are stacked in a bar. The words carry &lt; and &gt;
    // already, since label writes them unchanged.
    const Entry parts[] = {
        {above_colour, "Above I: true index &lt; q5"},
        {within_colour, "Within I"},
        {below_colour, "Below I: true index &gt; q95"},
    };
    // The text baseline of the current entry; each entry moves it 24 units down, and the swatches
    // and sample lines are placed relative to it.
    double y = 170;
    svg.label(legend_left, y - 16, "font-weight=\"bold\"", "True index against I");
    for (const Entry& e : parts) {
        const std::string fill = std::string("fill=\"") + e.colour + "\" stroke=\"#888888\"";
        svg.rect(legend_left, y - 11, 14, 14, fill.c_str());
        svg.label(legend_left + 22, y, "", e.words);
        y += 24;
    }
    const double cx = legend_left + 7;
    const char* stroke = "stroke=\"#222222\" stroke-width=\"1.5\"";
    svg.line(cx, y - 12, cx, y + 4, stroke);
    svg.line(cx - 6, y - 12, cx + 6, y - 12, stroke);
    svg.line(cx - 6, y + 4, cx + 6, y + 4, stroke);
    svg.label(legend_left + 22, y, "", "Within +/- its precision");
    y += 24;
    svg.line(legend_left - 4, y - 4, legend_left + 18, y - 4,
             "stroke=\"#000000\" stroke-dasharray=\"6 4\"");
    svg.label(legend_left + 22, y, "", "Nominal 5 % / 90 % / 5 %");
}

}  // namespace

// Text with none of the four characters comes back as it is, so plain numbers and empty fields
// stay unquoted. Otherwise a"b becomes "a""b".
std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The precisions are computed from the shares, so the shares come first. expectancy and true_index
// stay 0 for the caller to fill in.
CoverageRow coverage_row(int32_t below, int32_t above, int32_t total, int32_t cycles,
                         WithinOrder order) {
    CoverageRow row;
    row.shares = coverage_shares(below, above, total, order);
    row.precision.below = coverage_precision(row.shares.below, cycles);
    row.precision.within = coverage_precision(row.shares.within, cycles);
    row.precision.above = coverage_precision(row.shares.above, cycles);
    return row;
}

CoverageReport coverage_report(const RunState& run) {
    const Scenario& sc = run.scenario;
    const CoverageCounts& c = run.coverage;
    const PeriodTable& t = run.periods;
    CoverageReport r;
    r.method = sc.method;
    r.distribution = sc.distribution;
    r.seed = sc.startup_seed;
    r.window_width = sc.window_width;
    r.expectancy_factor = sc.expectancy_factor;
    r.history_count = sc.history_count;
    r.cycles = run.cycles;
    for (int k = 0; k < plotted_period_slots; ++k) {
        CoverageRow& row = r.periods[k];
        // Replaces the whole row, so expectancy and true_index have to be set after it or they
        // would fall back to 0.
        row = coverage_row(c.period_below[k], c.period_above[k], c.period_total[k], r.cycles,
                           WithinOrder::PerPeriod);
        // The period table begins with the history periods: with a history_count of 3, the first
        // plotted period reads entry 3. The table must therefore hold history_count +
        // plotted_period_slots entries.
        row.expectancy = t.expectancy[sc.history_count + k];
        row.true_index = t.true_index[sc.history_count + k];
    }
    r.overall = coverage_row(c.below, c.above, c.total, r.cycles, WithinOrder::Overall);
    return r;
}

std::string coverage_csv(const CoverageReport& r) {
    std::string out;
    auto setting = [&out](const char* key, const std::string& value) {
        out += std::string("# ") + key + " = " + value + "\r\n";
    };
    setting("method", method_name(r.method));
    setting("distribution", distribution_name(r.distribution));
    setting("seed", std::to_string(r.seed));
    setting("window_width", std::to_string(r.window_width));
    setting("expectancy_factor", number(r.expectancy_factor));
    setting("history_count", std::to_string(r.history_count));
    csv_row(out, {"period", "expectancy", "true_index", "below_pct", "within_pct", "above_pct",
                  "precision_below", "precision_within", "precision_above", "cycles"});
    for (int k = 0; k < plotted_period_slots; ++k) {
        const CoverageRow& row = r.periods[k];
        // Periods are numbered from 1 in the table, though the array counts from 0.
        csv_values(out, std::to_string(k + 1), number(row.expectancy), number(row.true_index), row,
                   r.cycles);
    }
    // The two empty texts keep the row at ten columns; the zeros that the overall row holds there
    // are not figures to print.
    csv_values(out, "overall", "", "", r.overall, r.cycles);
    return out;
}

// SVG paints elements in the order they are written, so the order here sets what covers what:
// background, grid, bars, then the nominal lines and axes over the bars, and the legend last.
// Moving the grid after the bars would draw it across them.
std::string coverage_svg(const CoverageReport& r) {
    Svg svg;
    svg.put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
    svg.put("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" ");
    svg.put("\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n");
    svg.put("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"").put(svg_width);
    svg.put("\" height=\"").put(svg_height).put("\" viewBox=\"0 0 ").put(svg_width).put(" ");
    svg.put(svg_height).put("\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" ");
    svg.put("font-size=\"13\">\n");

    const std::string title = std::string("Coverage of the rated interval: ") +
                              method_name(r.method) + ", " + distribution_name(r.distribution) +
                              ", " + std::to_string(r.cycles) +
                              (r.cycles == 1 ? " cycle" : " cycles");
    svg.put("<title>").put(title).put("</title>\n");
    svg.rect(0, 0, svg_width, svg_height, "fill=\"#FFFFFF\"");
    svg.label(svg_width / 2, 28, "text-anchor=\"middle\" font-size=\"18\" font-weight=\"bold\"",
              title);
    svg.label(svg_width / 2, 50, "text-anchor=\"middle\" fill=\"#444444\"",
              "seed " + std::to_string(r.seed) + ", window width " +
                  std::to_string(r.window_width) + ", expectancy factor " +
                  number(r.expectancy_factor) + ", " + std::to_string(r.history_count) +
                  (r.history_count == 1 ? " history period" : " history periods"));

    // The share axis with its grid.
    for (int p = 0; p <= 100; p += 10) {
        svg.line(plot_left, y_of(p), plot_right, y_of(p), "stroke=\"#EEEEEE\"");
        svg.label(plot_left - 8, y_of(p) + 4, "text-anchor=\"end\"", std::to_string(p));
    }
    // The rotation acts first and the shift second, so the text turns about its own origin, reads
    // upwards and is centred on the 50 % line.
    svg.put("<text x=\"0\" y=\"0\" transform=\"translate(24 ").put(y_of(50));
    svg.put(") rotate(-90)\" text-anchor=\"middle\">Share of periods (%)</text>\n");

    for (int k = 0; k < plotted_period_slots; ++k) {
        svg_bar(svg, k, "Period " + std::to_string(k + 1), r.periods[k]);
        svg.label(bar_centre(k), plot_bottom + 18, "text-anchor=\"middle\"", std::to_string(k + 1));
    }
    svg_bar(svg, overall_slot, "Overall", r.overall);
    svg.label(bar_centre(overall_slot), plot_bottom + 18, "text-anchor=\"middle\"", "All");
    // The middle of the empty slot between the periods and the overall bar: with 12 periods, 70 +
    // 504 + 21 = 595.
    const double gap = plot_left + slot_width * plotted_period_slots + slot_width / 2;
    svg.line(gap, y_of(100), gap, plot_bottom, "stroke=\"#BBBBBB\" stroke-dasharray=\"2 3\"");
    // Half a slot left of the middle bar's centre is the middle of an even number of periods: with
    // 12, 70 + 42 * 6 = 322.
    svg.label(bar_centre(plotted_period_slots / 2) - slot_width / 2, plot_bottom + 44,
              "text-anchor=\"middle\"", "Plotted period");

    // The nominal shares: 5 % below the interval, 5 % above it.
    for (double p : {5.0, 95.0})
        svg.line(plot_left, y_of(p), plot_right, y_of(p),
                 "class=\"nominal\" stroke=\"#000000\" stroke-dasharray=\"6 4\"");
    svg.line(plot_left, y_of(0), plot_right, y_of(0), "stroke=\"#333333\"");
    svg.line(plot_left, y_of(0), plot_left, y_of(100), "stroke=\"#333333\"");

    svg_legend(svg);
    svg.put("</svg>\n");
    return svg.text;
}

namespace {

// Only a final ".out" in lower case is dropped: "run.out" gives "run", while "run.txt" stays whole
// and leads to "run.txt.csv". The size test keeps the subtraction from wrapping on a short name.
std::string output_base(const char* output_name) {
    std::string base = output_name;
    if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".out") == 0)
        base.resize(base.size() - 4);
    return base;
}

// Writes the text a line a record under a temporary name, then puts the
// file in place (one of that name is kept as a numbered backup): whole or
// not at all.
void write_by_lines(SummaryFile& f, const std::string& name, const std::string& text) {
    // The record points at the stream and name inside `f`, so both are set before the file is
    // created, and `f` must stay in place as long as the record is used.
    std::snprintf(f.name, sizeof f.name, "%s", name.c_str());
    f.record.stream = &f.stream;
    f.record.name = f.name;
    if (const int error = record_file_create_whole(f.record); error != 0) {
        record_file_open_failed(f.record, error);  // said at exit
        return;
    }
    for (size_t from = 0; from < text.size();) {
        // The end falls just after the next line feed, or after the last character when there is
        // none: "ab\ncd" is written as "ab\n" and then "cd". The loop does not run for an empty
        // text, so size() - 1 cannot wrap.
        const size_t end = std::min(text.find('\n', from), text.size() - 1) + 1;
        const int size = static_cast<int>(end - from);
        // The precision limits the output to this one line, and passing the text as an argument
        // keeps its percent signs from being read as formats. A failed write returns before the
        // file is put in place, so a partial text does not take the final name.
        if (record_file_printf(f.record, "%.*s", size, text.data() + from) < 0) return;
        from = end;
    }
    record_file_put_in_place(f.record);
}

}  // namespace

std::string coverage_csv_name(const char* output_name) { return output_base(output_name) + ".csv"; }
std::string coverage_svg_name(const char* output_name) {
    return output_base(output_name) + "-coverage.svg";
}

// Does nothing unless the output file was opened, since both names are built from its name. Table
// and plot use separate SummaryFile objects, and a failure with the table does not keep the plot
// from being tried.
void write_coverage_files(RunState& run, const CoverageReport& report) {
    if (!run_file_record(run, RunFile::Output).opened) return;
    const char* output = run_file_name(run, RunFile::Output);
    write_by_lines(summary.table, coverage_csv_name(output), coverage_csv(report));
    write_by_lines(summary.plot, coverage_svg_name(output), coverage_svg(report));
}
