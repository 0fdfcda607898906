// Reads the two input forms of tavrek-rate. Every fault is reported with
// the file, its line and what was expected, and rejects the whole input.
#include "rate/rate_input.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "estimators/records.h"  // expectancy_min, expectancy_max
#include "rate/rate_text.h"

namespace {

// Lines of the file header that an analysis file carries before its periods.
constexpr int analysis_header_lines = 11;

// Both members refer to read_rate_input's own arguments, so a Reader must not outlive that call.
// fail returns false so that a caller can report and give up in one return statement.
struct Reader {
    const std::string& path;
    std::string& error;

    bool fail(int line, const std::string& what) {
        error = path + " line " + std::to_string(line) + ": " + what;
        return false;
    }
    // The callers test the count before they add a period, so exactly rate_period_limit periods
    // are accepted and the line named is that of the first one too many.
    bool too_many(int line) {
        return fail(line, "more than " + std::to_string(rate_period_limit) +
                              " periods, the most that tavrek-rate rates at once");
    }
};

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::string lower(std::string s) {
    // tolower is undefined for a negative char, hence the cast, which matters for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Shown in messages: what was found, cut short, with what cannot be seen
// escaped, so that a header that looks right shows why it is not.
std::string shown(const std::string& s) { return "'" + escaped_text(s, 43) + "'"; }

// A whole field as a finite number.
bool parse_number(const std::string& field, double& value) {
    const std::string t = trim(field);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(t.c_str(), &end);
    // strtod takes "nan", "inf" and the front of "12x". The end test refuses the last, isfinite
    // the first two, and ERANGE a value such as 1e999. value may have been overwritten even when
    // the result is false.
    return end == t.c_str() + t.size() && errno != ERANGE && std::isfinite(value);
}

// The number at the start of a header line ("6       ...Window Width").
bool leading_number(const std::string& line, double& value) {
    // The example line is cut at its first blank to "6"; a line with no blank is taken whole, and
    // an empty one fails in parse_number.
    const std::string t = trim(line);
    const size_t end = t.find_first_of(" \t");
    return parse_number(t.substr(0, end), value);
}

std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

bool whole(double v) { return std::floor(v) == v; }

// One CSV line into fields; double quotes around a field keep commas, and
// "" inside them is a quote.
std::vector<std::string> csv_fields(const std::string& line) {
    // Starts with one empty field, so a line yields one field more than its unquoted commas: a,,c
    // gives three, the middle one empty. A quote left open takes the rest of the line, commas
    // included, into its field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The file's lines without their line ends, and without the byte-order mark
// that spreadsheets put before a CSV saved as UTF-8.
std::vector<std::string> split_lines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string> lines;
    // Blank lines are kept, so that index i stays line i + 1 of the file in messages. A line end
    // at the very end of the text adds no empty last line.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Takes the settings from fixed header lines and then one period from each line. The labels go to
// plotted_labels and not to d.labels because they belong to the rated periods only, and where
// those begin is not settled until the caller has applied its history setting.
bool read_analysis(Reader& r, const std::vector<std::string>& lines, RateData& d,
                   std::vector<std::string>& plotted_labels) {
    if (lines.size() < analysis_header_lines)
        return r.fail(static_cast<int>(lines.size()) + 1,
                      "expected the 11 header lines of an analysis file, found the end of the "
                      "file");
    std::istringstream labels(lines[3]);
    for (std::string label; labels >> label;) plotted_labels.push_back(label);
    double v = 0.0;
    // The whole-number and range tests come before the cast to int, so it loses nothing: 6.5 and
    // 13 are both refused.
    if (!leading_number(lines[8], v) || !whole(v) || v < 1 || v > 12)
        return r.fail(9, "expected the window width, 1 to 12, found " + shown(lines[8]));
    d.width = static_cast<int>(v);
    if (!leading_number(lines[9], v) || !(v >= rate_factor_min && v <= rate_factor_max))
        return r.fail(10, "expected the expectancy factor, 0.001 to 1, found " + shown(lines[9]));
    d.factor = v;
    if (!leading_number(lines[10], v) || !whole(v) || v < 0 || v > 11)
        return r.fail(11,
                      "expected the number of history periods, 0 to 11, found " + shown(lines[10]));
    d.history = static_cast<int>(v);

    for (size_t i = analysis_header_lines; i < lines.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const std::string t = trim(lines[i]);
        if (t.empty()) continue;
        if (lower(t) == "quit") break;  // the chart was left there
        std::istringstream words(t);
        std::string a, b, extra;
        words >> a >> b;
        double entered = 0.0, defects = 0.0;
        // Reading a third word has to fail, so "12.5 3 x" is refused.
        if (!parse_number(a, entered) || !parse_number(b, defects) || (words >> extra))
            return r.fail(
                n, "expected two numbers, the entered value and the defects, found " + shown(t));
        if (d.entered.size() == rate_period_limit) return r.too_many(n);
        d.entered.push_back(entered);
        d.defects.push_back(defects);
        // Kept because skipped blank lines make a period's line differ from its index, and the
        // later checks still have to name the line.
        d.lines.push_back(n);
    }
    return true;
}

// The header decides what the second column means, and sample_sizes hands that back for the
// caller's messages.
bool read_csv(Reader& r, const std::vector<std::string>& lines, const RateSettings& settings,
              RateData& d, bool& sample_sizes) {
    std::vector<std::string> header = csv_fields(lines[0]);
    for (std::string& h : header) h = lower(trim(h));
    const bool fits = header.size() == 3 && header[0] == "label" && header[2] == "defects";
    if (!fits || (header[1] != "expectancy" && header[1] != "sample_size"))
        return r.fail(1,
                      "expected the header label,expectancy,defects or label,sample_size,defects, "
                      "found " +
                          shown(lines[0]));
    sample_sizes = header[1] == "sample_size";
    // A negative settings.factor means that none was given.
    if (sample_sizes && settings.factor < 0.0)
        return r.fail(1, "a sample_size column needs --factor F (expectancy = F x sample size)");
    // A factor of 1 is let through, since it changes nothing.
    if (!sample_sizes && settings.factor >= 0.0 && settings.factor != 1.0)
        return r.fail(1, "--factor applies to a sample_size column; this file gives expectancies");

    for (size_t i = 1; i < lines.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        if (trim(lines[i]).empty()) continue;
        const std::vector<std::string> f = csv_fields(lines[i]);
        if (f.size() != 3)
            return r.fail(n, "expected 3 fields (label, " + header[1] + ", defects), found " +
                                 std::to_string(f.size()));
        double entered = 0.0, defects = 0.0;
        if (!parse_number(f[1], entered))
            return r.fail(n, "expected a number for " + header[1] + ", found " + shown(f[1]));
        if (!parse_number(f[2], defects))
            return r.fail(n, "expected a number for defects, found " + shown(f[2]));
        if (d.entered.size() == rate_period_limit) return r.too_many(n);
        d.labels.push_back(trim(f[0]));
        d.entered.push_back(entered);
        d.defects.push_back(defects);
        d.lines.push_back(n);
    }
    return true;
}

}  // namespace

// Runs in stages: read the bytes, split them, parse by form, apply the settings, check each
// period, then label. It works on a local RateData, so a failure leaves the caller's data as it
// was.
bool read_rate_input(const std::string& path, const RateSettings& settings, RateData& data,
                     std::string& error) {
    std::string bytes;
    FileId source;
    if (!read_regular_file(path, rate_input_limit, bytes, source, error)) return false;
    Reader r{path, error};
    // Tested before the split, because UTF-16 text would otherwise fail the first-line tests with
    // a puzzling excerpt.
    if (bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0)
        return r.fail(1,
                      "expected an analysis file or a CSV, found text in UTF-16; save it as CSV "
                      "(UTF-8)");
    const std::vector<std::string> lines = split_lines(bytes);
    bytes = std::string();
    if (lines.empty() || (lines.size() == 1 && trim(lines[0]).empty()))
        return r.fail(1, "expected an analysis file or a CSV header, found an empty file");

    RateData d;
    d.source = source;
    std::vector<std::string> plotted_labels;
    bool sample_sizes = false;
    d.analysis_file = trim(lines[0]) == "I";
    if (d.analysis_file) {
        if (!read_analysis(r, lines, d, plotted_labels)) return false;
    } else if (lines[0].find(',') != std::string::npos) {
        d.history = 0;
        if (!read_csv(r, lines, settings, d, sample_sizes)) return false;
    } else {
        return r.fail(1,
                      "expected \"I\" (an analysis file) or a CSV header such as "
                      "label,expectancy,defects, found " +
                          shown(lines[0]));
    }
    // Settings win over the file, and each has values that mean not given: 0 for the method, 0 or
    // less for width and factor, below 0 for history, so a history of 0 is a real choice. This has
    // to come before the loop below, which multiplies by d.factor.
    if (settings.method != 0) d.method = settings.method;
    if (settings.width > 0) d.width = settings.width;
    if (settings.factor > 0.0) d.factor = settings.factor;
    if (settings.history >= 0) d.history = settings.history;

    const char* entered_name = d.analysis_file ? "an entered value"
                               : sample_sizes  ? "a sample size"
                                               : "an expectancy";
    for (size_t k = 0; k < d.entered.size(); ++k) {
        const int n = d.lines[k];
        // The trainer's own mark of a period expected to have nothing: it is
        // never rated and no window counts it.
        const bool unsimulated = d.analysis_file && d.entered[k] == 0.0 && d.defects[k] == -1.0;
        // In an analysis file "0 -1" is kept, while "2 -1" is refused; in a CSV a count of -1 is
        // refused whatever stands beside it.
        if (d.defects[k] < 0.0 && !unsimulated)
            return r.fail(
                n, "expected a defect count of 0 or more, found " + number_text(d.defects[k]));
        if (d.entered[k] < 0.0)
            return r.fail(n, std::string("expected ") + entered_name + " of 0 or more, found " +
                                 number_text(d.entered[k]));
        double e = d.entered[k] * d.factor;
        // The trainer held the expectancy to 999 when it was entered; the
        // file's sample size (2 decimals) times its factor (3 decimals) can
        // come out above it again.
        if (d.analysis_file && e > expectancy_max) {
            // For example, 1249 times 0.8 is 999.2 and becomes 999. A CSV gets no such allowance
            // and is refused below.
            e = expectancy_max;
            ++d.capped;
        }
        // Written as a negated range so that a NaN would be refused too.
        if (!(e >= expectancy_min && e <= expectancy_max)) {
            std::string found = number_text(e);
            if (d.factor != 1.0)
                found += " (" + number_text(d.entered[k]) + " times the factor " +
                         number_text(d.factor) + ")";
            return r.fail(n, "expected an expectancy of 0 to 999, found " + found);
        }
        d.expectancy.push_back(e);
    }
    // With a history of 3, a CSV of three rows is refused and one of four has one period to rate.
    // An analysis file may hold history alone, or even less.
    if (d.entered.size() <= static_cast<size_t>(d.history) && !d.analysis_file) {
        const int after =
            d.entered.empty() ? static_cast<int>(lines.size()) + 1 : d.lines.back() + 1;
        return r.fail(after, "expected a period to rate after the " + std::to_string(d.history) +
                                 " history period(s), found the end of the periods");
    }

    // History rows are H1, H2, ...; the rated ones take the file's labels.
    if (d.analysis_file) {
        d.labels.clear();
        for (size_t k = 0; k < d.entered.size(); ++k) {
            // With a history of 3, rows 0 to 2 give p from -2 to 0 and become H1 to H3, and row 3
            // gives 1, the first plotted label. Past the end of those labels the number p itself
            // is used.
            const int p = static_cast<int>(k) - d.history + 1;
            if (p < 1) d.labels.push_back("H" + std::to_string(k + 1));
            else if (static_cast<size_t>(p) <= plotted_labels.size())
                d.labels.push_back(plotted_labels[static_cast<size_t>(p - 1)]);
            else d.labels.push_back(std::to_string(p));
        }
    }
    // A blank CSV label becomes the row's place among all periods, history included, so the third
    // is "3".
    for (size_t k = 0; k < d.labels.size(); ++k)
        if (d.labels[k].empty()) d.labels[k] = std::to_string(k + 1);
    data = std::move(d);
    return true;
}
