/*
 * Turns a study's result table into a chart. study_plot picks the rows, lays everything out once
 * in pixels and returns a flat list of lines, dots and texts; plot_svg and write_plot_png each
 * walk that list and know nothing of the table. A shape carries its colour as an index, which each
 * output looks up in its own table. The list order is the drawing order, so a later shape covers
 * an earlier one.
 */
#include "study/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "pc/fonts.h"
#include "pc/png/png_write.h"
#include "study/records.h"

namespace {

// Black, the two series, the nominal lines, the background.
const PngRgb plot_colours[] = {
    {0, 0, 0}, {31, 119, 180}, {214, 95, 14}, {140, 140, 140}, {255, 255, 255}};
// Same colours in the same order as plot_colours, so that the SVG and the PNG agree.
const char* const svg_colours[] = {"#000000", "#1f77b4", "#d65f0e", "#8c8c8c", "#ffffff"};
// Indices into both colour tables; a new colour has to be added at the same place in all three.
enum { Ink, UnderQ5, UnderQ95, Nominal, Paper };

// Column names looked up in the table; their order here is the order of the factor rows from top
// to bottom.
const char* const factor_columns[] = {
    "method",     "distribution", "width",      "factor",    "history",   "expectancy",
    "true_index", "step_size",    "step_month", "qmp_c1",    "qmp_c2",    "qmp_c4",
    "qmp_c5",     "telsar_c1",    "telsar_c2",  "telsar_c3", "telsar_c4", "seed"};

// Pixels. label_gap holds the caption between the plot and the first factor row.
constexpr double left = 90, right = 20, top = 56, plot_h = 260, row_h = 30, label_gap = 34;

// True only if the whole string is a number. The test for empty is needed because strtod stops at
// the terminator there too; v is overwritten even on false.
bool numeric(const std::string& s, double& v) {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == '\0';
}

std::string percent_label(int p) { return std::to_string(p) + " %"; }

// Works in one pass, so the & of an entity just written is not escaped again.
std::string xml_escape(const std::string& s) {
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

}  // namespace

StudyPlot study_plot(const std::string& table) {
    std::vector<std::string> rows;
    size_t pos = 0;
    while (pos < table.size()) {
        size_t end = table.find('\n', pos);
        if (end == std::string::npos) end = table.size();
        const std::string line = table.substr(pos, end - pos);
        pos = end + 1;
        // One row per scenario point: those whose period is "all".
        if (row_scenario(line) >= 0 && row_field(line, "period") == "all") rows.push_back(line);
    }
    const size_t n = rows.size();
    StudyPlot plot;
    // 12 pixels a scenario within limits: 10 scenarios still get 640, 100 get 1200, and from 334
    // on the width stays 4000 and the points move closer together.
    const double plot_w = std::clamp(static_cast<double>(n) * 12.0, 640.0, 4000.0);

    // Factors that take more than one value, outermost first.
    struct Factor {
        std::string name;
        // One value per entry of rows, in the same order, blanks included.
        std::vector<std::string> values;
        // Height of each distinct value in the factor's row, counted from 0 at the bottom.
        std::map<std::string, int> rank;
    };
    std::vector<Factor> factors;
    for (const char* column : factor_columns) {
        Factor f{column, {}, {}};
        for (const std::string& r : rows) f.values.push_back(row_field(r, column));
        // A method's constants are blank on the other method's rows: only
        // values that differ count.
        std::vector<std::string> levels;
        for (const std::string& v : f.values)
            if (!v.empty()) levels.push_back(v);
        // Two numbers compare by value, so 9 comes before 10; as text it would come after.
        std::sort(levels.begin(), levels.end(), [](const std::string& a, const std::string& b) {
            double x = 0, y = 0;
            if (numeric(a, x) && numeric(b, y)) return x < y;
            return a < b;
        });
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        // With no rows every factor drops out here, so the divisions by n further down are not
        // reached.
        if (levels.size() < 2) continue;
        // Blank joins after the count, as the lowest level. It needs a rank because level_y looks
        // up every row's value with at(), which throws on a missing key.
        if (std::find(f.values.begin(), f.values.end(), "") != f.values.end())
            levels.insert(levels.begin(), "");
        for (size_t i = 0; i < levels.size(); ++i) f.rank[levels[i]] = static_cast<int>(i);
        factors.push_back(std::move(f));
    }

    plot.width = static_cast<int>(left + plot_w + right);
    // 360 pixels plus 30 for each factor, so two factors give 420; the factor loop below must
    // advance by the same row_h.
    plot.height = static_cast<int>(top + plot_h + label_gap +
                                   row_h * static_cast<double>(factors.size()) + 10);
    auto line = [&](double x1, double y1, double x2, double y2, int colour, bool dashed = false) {
        plot.shapes.push_back({PlotShape::Line, x1, y1, x2, y2, colour, dashed, 0, {}});
    };
    // anchor is -1 where x is the text's left end, 0 its middle, 1 its right end.
    auto text = [&](double x, double y, int anchor, const std::string& s, int colour = Ink) {
        plot.shapes.push_back({PlotShape::Text, x, y, 0, 0, colour, false, anchor, s});
    };
    // Percent to pixels, y growing downwards: 0 gives 316, 5 gives 303, 95 gives 69 and 100 gives
    // 56.
    auto y_of = [&](double p) { return top + plot_h * (1.0 - p / 100.0); };
    // Centre of the scenario's slot; with 100 scenarios the first lies at 90 + 0.5 * 12 = 96.
    auto x_of = [&](size_t i) {
        return left + (static_cast<double>(i) + 0.5) * plot_w / static_cast<double>(n);
    };

    text(left, 18, -1, "Coverage of the rated 5 % - 95 % boxes, scenario by scenario");
    const std::string first = "true index under the 5 % point (nominal 5 %)";
    // Allows 8 pixels a character, the cell width of the PNG font: 44 characters put the second
    // key at 490.
    const double second = left + 24 + 8.0 * static_cast<double>(first.size()) + 24;
    line(left, 34, left + 18, 34, UnderQ5);
    text(left + 24, 38, -1, first, UnderQ5);
    line(second, 34, second + 18, 34, UnderQ95);
    text(second + 24, 38, -1, "under the 95 % point (nominal 95 %)", UnderQ95);
    for (int p = 0; p <= 100; p += 25) {
        line(left - 4, y_of(p), left, y_of(p), Ink);
        text(left - 8, y_of(p) + 4, 1, percent_label(p));
    }
    line(left, top, left, top + plot_h, Ink);
    line(left, top + plot_h, left + plot_w, top + plot_h, Ink);
    // Drawn before the series so that the data lie on top.
    line(left, y_of(5), left + plot_w, y_of(5), Nominal, true);
    line(left, y_of(95), left + plot_w, y_of(95), Nominal, true);

    // Joins neighbouring scenarios with a line. A row without a usable number gets no dot and
    // breaks the line, so the gap stays visible.
    auto series = [&](int colour, auto value) {
        double px = 0, py = 0;
        bool have = false;
        for (size_t i = 0; i < n; ++i) {
            double v = 0;
            if (!value(rows[i], v)) {
                have = false;
                continue;
            }
            const double x = x_of(i), y = y_of(v);
            if (have) line(px, py, x, y, colour);
            plot.shapes.push_back({PlotShape::Dot, x, y, 0, 0, colour, false, 0, {}});
            px = x, py = y, have = true;
        }
    };
    series(UnderQ5,
           [](const std::string& r, double& v) { return numeric(row_field(r, "above"), v); });
    series(UnderQ95, [](const std::string& r, double& v) {
        if (!numeric(row_field(r, "below"), v)) return false;
        // The column counts from the other side: 4 in the table is drawn at 96.
        v = 100.0 - v;
        return true;
    });

    // The factors' steps: each level's height by its rank, its value written
    // where it starts when there is room.
    double y0 = top + plot_h + label_gap;
    for (const Factor& f : factors) {
        text(left - 8, y0 + 14, 1, f.name);
        const int levels = static_cast<int>(f.rank.size());
        // Spreads the ranks over 18 pixels: three levels lie at y0 + 20, y0 + 11 and y0 + 2. The
        // 18.0 comes first to keep the division out of integers.
        auto level_y = [&](const std::string& v) {
            return y0 + 20.0 - 18.0 * f.rank.at(v) / std::max(1, levels - 1);
        };
        const double step = plot_w / static_cast<double>(n);
        for (size_t i = 0; i < n; ++i) {
            const double xa = left + static_cast<double>(i) * step, xb = xa + step;
            const double y = level_y(f.values[i]);
            line(xa, y, xb, y, Ink);
            if (i > 0 && f.values[i] != f.values[i - 1])
                line(xa, level_y(f.values[i - 1]), xa, y, Ink);
            if (i == 0 || f.values[i] != f.values[i - 1]) {
                // Length of the run of equal values, scanned only where a run starts. With 12
                // pixels a scenario, a value of four characters needs 36 pixels and so a run of
                // three.
                size_t run = i;
                while (run < n && f.values[run] == f.values[i]) ++run;
                const double room = static_cast<double>(run - i) * step;
                if (room >= 8.0 * static_cast<double>(f.values[i].size()) + 4.0)
                    text(xa + 2, y0 + 28, -1, f.values[i], Nominal);
            }
        }
        y0 += row_h;
    }
    text(left + plot_w / 2, top + plot_h + 18, 0,
         "scenarios in study order (" + std::to_string(n) + "); the factors below");
    return plot;
}

std::string plot_svg(const StudyPlot& plot) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";
    char buf[512];
    std::snprintf(
        buf, sizeof buf,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%d\" height=\"%d\" "
        "viewBox=\"0 0 %d %d\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"12\">\n",
        plot.width, plot.height, plot.width, plot.height);
    out += buf;
    out += "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    for (const PlotShape& s : plot.shapes) {
        if (s.kind == PlotShape::Line) {
            std::snprintf(
                buf, sizeof buf,
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"%s/>\n", s.x1,
                s.y1, s.x2, s.y2, svg_colours[s.colour],
                s.dashed ? " stroke-dasharray=\"6 4\"" : "");
        } else if (s.kind == PlotShape::Dot) {
            std::snprintf(buf, sizeof buf,
                          "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\" fill=\"%s\"/>\n", s.x1, s.y1,
                          svg_colours[s.colour]);
        } else {
            // Only the opening tag goes through the fixed buffer; the text can be of any length
            // and is appended directly. The continue keeps the tag from being added twice.
            std::snprintf(buf, sizeof buf,
                          "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\" fill=\"%s\">", s.x1, s.y1,
                          s.anchor < 0   ? "start"
                          : s.anchor > 0 ? "end"
                                         : "middle",
                          svg_colours[s.colour]);
            out += buf;
            out += xml_escape(s.text) + "</text>\n";
            continue;
        }
        out += buf;
    }
    return out + "</svg>\n";
}

bool write_plot_png(const std::string& path, const StudyPlot& plot, std::string& error) {
    PngImage image;
    image.width = plot.width;
    image.height = plot.height;
    // Four bits hold 16 palette entries, enough for the five colours.
    image.bit_depth = 4;
    image.palette.assign(std::begin(plot_colours), std::end(plot_colours));
    image.indices.assign(static_cast<size_t>(plot.width) * static_cast<size_t>(plot.height), Paper);
    // Drops pixels outside the image; the test comes before the casts, which would turn a negative
    // coordinate into a huge index.
    auto set = [&](long x, long y, int colour) {
        if (x >= 0 && y >= 0 && x < plot.width && y < plot.height)
            image.indices[static_cast<size_t>(y) * static_cast<size_t>(plot.width) +
                          static_cast<size_t>(x)] = static_cast<uint8_t>(colour);
    };
    for (const PlotShape& s : plot.shapes) {
        if (s.kind == PlotShape::Line) {
            const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
            // One step per pixel along the longer axis leaves no holes in a slanted line. At least
            // 1, since a line of no length would divide by zero.
            const int steps =
                std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
            for (int i = 0; i <= steps; ++i) {
                // Six steps on, four off, matching the SVG's "6 4" dashes on level lines.
                if (s.dashed && i % 10 >= 6) continue;
                set(std::lround(s.x1 + dx * i / steps), std::lround(s.y1 + dy * i / steps),
                    s.colour);
            }
        } else if (s.kind == PlotShape::Dot) {
            // A 5 by 5 square without its four corners, where the sum is 8: 21 pixels.
            for (int y = -2; y <= 2; ++y)
                for (int x = -2; x <= 2; ++x)
                    if (x * x + y * y <= 5)
                        set(std::lround(s.x1) + x, std::lround(s.y1) + y, s.colour);
        } else {
            const long w = 8 * static_cast<long>(s.text.size());
            long x0 = std::lround(s.x1) - (s.anchor < 0 ? 0 : s.anchor > 0 ? w : w / 2);
            // y is the baseline, as in SVG: the eight glyph rows run from y - 7 to y.
            const long y0 = std::lround(s.y1) - 7;
            // Unsigned, so that a byte above 127 does not give a negative font index. Each byte
            // takes one cell of 8 pixels, its highest bit on the left.
            for (unsigned char c : s.text) {
                for (int r = 0; r < 8; ++r)
                    for (int b = 0; b < 8; ++b)
                        if (font_8x8[c * 8 + r] & (0x80 >> b)) set(x0 + b, y0 + r, s.colour);
                x0 += 8;
            }
        }
    }
    return png_write_indexed(path, image, error);
}
