// The coverage table's and plot's text, made from a report of chosen values.
#include "summary/coverage_files.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The web build's C++ library has no std::to_chars for doubles: its own
// formatting must give the native digits.
TEST(ShortestDecimal, WritesWhatToCharsWrites) {
    // std::to_chars writes the shorter of fixed and scientific notation, so 100 stays 100 but 1e5
    // becomes 1e+05. The list has values of both kinds, both zeros, the smallest and largest
    // doubles, and 9007199254740993, which no double holds and which is stored as
    // 9007199254740992.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.1,
                                  1.0 / 3.0,
                                  2.0 / 3.0,
                                  100.0,
                                  1e5,
                                  123456.0,
                                  1e15,
                                  1e16,
                                  1e17,
                                  1.5e17,
                                  1e21,
                                  1e22,
                                  123456789012345680000.0,
                                  1e-4,
                                  1e-5,
                                  5e-324,
                                  1.7976931348623157e308,
                                  96.12,
                                  0.032,
                                  99.5,
                                  2.2250738585072014e-308,
                                  9007199254740993.0,
                                  std::nan(""),
                                  INFINITY,
                                  -INFINITY};
    // A xorshift generator must not start at zero, since it would stay there. The fixed start
    // gives the same values in each run, so a failure can be repeated.
    uint64_t x = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 30000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        double v = 0.0;
        // Taking the 64 bits as a double spreads the values over the whole range of exponents,
        // which a random number scaled to a range would not do.
        std::memcpy(&v, &x, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
        values.push_back(static_cast<double>(x % 1000000) / 100.0);  // two decimals
        values.push_back(static_cast<double>(x % 100000) / 7.0);
    }
    for (const double v : values) {
        char text[400];
        const auto result = std::to_chars(text, text + sizeof text, v);
        // to_chars writes no terminating zero, so the text ends at result.ptr. Comparing text also
        // tells -0 from 0 and lets NaN match, which comparing doubles would not.
        ASSERT_EQ(shortest_decimal(v), std::string(text, result.ptr)) << v;
    }
}

// Gives one part more than there are separators: "a,,b" split at "," gives "a", "" and "b", and an
// empty text gives one empty part. The separator must not be empty, or the search would never move
// on.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos;) {
        parts.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    parts.push_back(text.substr(from));
    return parts;
}

// Values whose two printed decimals, or a short %g, would not read back.
CoverageReport awkward_report() {
    CoverageReport r;
    r.method = 'Q';
    r.distribution = 'G';
    r.seed = -32768;
    r.window_width = 12;
    r.expectancy_factor = 0.001;
    r.history_count = 11;
    r.cycles = 3;
    for (int k = 0; k < plotted_period_slots; ++k) {
        // Below and above take k and 2k of 3(k + 1) counts, which leaves 3 within in each period.
        // For k = 2 that is 2 and 4 of 9, so the shares are 22.2..., 44.4... and 33.3... %.
        r.periods[k] = coverage_row(k, 2 * k, 3 * (k + 1), r.cycles, WithinOrder::PerPeriod);
        r.periods[k].expectancy = 0.7 * (k + 3);
        // For k = 1 this is 0.30000000000000004, which needs all 17 digits to read back.
        r.periods[k].true_index = 0.1 + 0.2 * k;
    }
    r.overall = coverage_row(1, 1, 36, r.cycles, WithinOrder::Overall);
    // Set after the row is built, so the precision still belongs to the old share. With two
    // decimals this value would print as zero.
    r.overall.shares.below = 1e-300;
    return r;
}

TEST(CoverageCsv, EveryValueReadsBackToTheSameDouble) {
    const CoverageReport r = awkward_report();
    const std::string text = coverage_csv(r);
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    // The last line end is cut off first, or split would add an empty part and the count below
    // would be 21 instead of 20.
    std::vector<std::string> lines = split(text.substr(0, text.size() - 2), "\r\n");
    ASSERT_EQ(lines.size(), 6u + 1 + 12 + 1);
    const std::vector<std::string> settings(lines.begin(), lines.begin() + 6);
    EXPECT_EQ(settings,
              (std::vector<std::string>{"# method = QMP", "# distribution = Gamma",
                                        "# seed = -32768", "# window_width = 12",
                                        "# expectancy_factor = 0.001", "# history_count = 11"}));
    EXPECT_EQ(lines[6],
              "period,expectancy,true_index,below_pct,within_pct,above_pct,precision_below,"
              "precision_within,precision_above,cycles");

    // The ASSERT_EQ in here leaves only the lambda, not the test; it keeps the indexes up to f[9]
    // within the row.
    auto expect_row = [](const std::string& line, const CoverageRow& row, bool overall) {
        SCOPED_TRACE(line);
        const std::vector<std::string> f = split(line, ",");
        ASSERT_EQ(f.size(), 10u);
        auto value = [](const std::string& field) { return std::strtod(field.c_str(), nullptr); };
        if (overall) {
            EXPECT_EQ(f[0], "overall");
            EXPECT_EQ(f[1] + f[2], "");
        } else {
            EXPECT_EQ(value(f[1]), row.expectancy);
            EXPECT_EQ(value(f[2]), row.true_index);
        }
        const double shares[] = {row.shares.below,    row.shares.within,    row.shares.above,
                                 row.precision.below, row.precision.within, row.precision.above};
        // Fields 3 to 8 follow the header's order: three shares, then their three precisions. The
        // comparison is exact, with no tolerance.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(value(f[3 + i]), shares[i]) << f[3 + i];
        EXPECT_EQ(f[9], "3");
        EXPECT_TRUE(std::regex_match(line, std::regex(R"([0-9a-z.,e+-]+)"))) << "nothing to quote";
    };
    for (int k = 0; k < plotted_period_slots; ++k) {
        EXPECT_EQ(split(lines[7 + k], ",")[0], std::to_string(k + 1));
        expect_row(lines[7 + k], r.periods[k], false);
    }
    // Six settings, the header and twelve periods come first, so the overall row has index 19.
    expect_row(lines[19], r.overall, true);
}

TEST(CoverageSvg, ThePrecisionStaysOnTheScale) {
    CoverageReport r = awkward_report();
    r.cycles = 1;
    // The precision is the root of 98 * 2 / 1, which is 14. Unclipped, the bar at 98 % would reach
    // 112 %, or y 22, and the one at 2 % would go down to -12 %, or y 518.
    r.periods[0] = coverage_row(0, 1, 50, 1, WithinOrder::PerPeriod);   // within 98 %, precision 14
    r.periods[1] = coverage_row(49, 1, 50, 1, WithinOrder::PerPeriod);  // within 0 %, below 98 %
    const std::string svg = coverage_svg(r);
    EXPECT_NE(svg.find("<title>Coverage of the rated interval: QMP, Gamma, 1 cycle</title>"),
              std::string::npos);
    // The plot's share axis runs from y 470 (0 %) up to 70 (100 %).
    const std::regex line(
        R"re(<line x1="[^"]+" y1="([^"]+)" x2="[^"]+" y2="([^"]+)" class="precision")re");
    int lines = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator();
         ++it, ++lines) {
        for (int i = 1; i <= 2; ++i) {
            const double y = std::stod((*it)[i].str());
            EXPECT_GE(y, 70.0) << (*it)[0];
            EXPECT_LE(y, 470.0) << (*it)[0];
        }
    }
    // Twelve periods and the overall group make 13. The count also keeps the test from passing
    // when the pattern matches no line at all.
    EXPECT_EQ(lines, 3 * 13) << "an error bar with two caps a bar";
}

TEST(CoverageFileNames, StandBesideTheOutputFile) {
    EXPECT_EQ(coverage_csv_name("tavrek.out"), "tavrek.csv");
    EXPECT_EQ(coverage_svg_name("trial.out"), "trial-coverage.svg");
    EXPECT_EQ(coverage_csv_name("noext"), "noext.csv");
}

}  // namespace
