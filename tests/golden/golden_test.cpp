// Whole runs compared with recorded files: for each scenario of the table,
// the run files, the tones, the text screens and a digest of every
// snapshot's pixels, gathered in one text, must equal runs/NAME.txt byte for
// byte. Only the date and time stamp of the output file is masked; the
// headless clock is virtual, so the elapsed time is part of the record.
//
// TAVREK_GOLDEN_UPDATE=1 writes the files afresh instead of comparing (for a
// change that is meant to change results; review the difference in git).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/png_read.h"
#include "tests/support/tavrek_run.h"

namespace {

struct GoldenCase {
    std::string name;
    KeyboardRun run;
    int halt_at = 0;          // cycles before a key halts them; 0: they run to the maximum
    bool quit_after = false;  // q at the period after the last of run.plotted
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

KeyboardRun shift_run(char method, char distribution, const std::string& seed) {
    KeyboardRun run = shifting_run(method, distribution);
    run.seed = seed;
    return run;
}

// The widest window with a full history: expectancies from 0.5 to 999, rows
// expected to have nothing among the history and the plotted periods, and
// true indices at both limits.
KeyboardRun wide_run(char method, char distribution, const std::string& seed) {
    KeyboardRun run;
    run.method = method;
    run.distribution = distribution;
    run.seed = seed;
    run.width = "12";
    run.history = {{"999", "1"},  {"3", "0.1"}, {"0", ""},  {"12.5", "1"}, {"0.5", "2"}, {"7", "1"},
                   {"80", "1.1"}, {"0", ""},    {"2", "6"}, {"45", "0.9"}, {"1", "1"}};
    run.plotted = {{"999", "1"},   {"999", "0.6"}, {"5", "1"},   {"0", ""},
                   {"0.5", "6"},   {"150", "1"},   {"3", "0.1"}, {"20", "1"},
                   {"600", "1.3"}, {"0", ""},      {"9", "1"},   {"999", "6"}};
    run.speed = "0";
    return run;
}

// A window of one period: no history.
KeyboardRun narrow_run(char method, char distribution, const std::string& seed) {
    KeyboardRun run = shift_run(method, distribution, seed);
    run.width = "1";
    run.history.clear();
    return run;
}

// Sample sizes entered with an expectancy factor.
KeyboardRun factor_run(char method, char distribution, const std::string& seed) {
    KeyboardRun run;
    run.method = method;
    run.distribution = distribution;
    run.seed = seed;
    run.factor = "0.05";
    run.history = {{"100", "1"}, {"250", "1"}, {"80", "0.7"}};
    run.plotted = {{"100", "1"}, {"19000", "1"}, {"40", "2"},    {"0", ""},
                   {"120", "1"}, {"333", "1.4"}, {"60", "0.5"},  {"1000", "1"},
                   {"10", "3"},  {"200", "1"},   {"500", "0.8"}, {"75", "1"}};
    run.speed = "0";
    return run;
}

GoldenCase make_case(std::string name, KeyboardRun run, const std::string& max_cycles,
                     int halt_at) {
    run.max_cycles = max_cycles;
    return GoldenCase{std::move(name), std::move(run), halt_at};
}

std::vector<GoldenCase> golden_cases() {
    std::vector<GoldenCase> cases = {
        make_case("QmpPoissonWidth6Halt777", shift_run('Q', 'P', "1"), "250000", 777),
        make_case("QmpGammaWidth6Halt2345", shift_run('Q', 'G', "2"), "250000", 2345),
        make_case("TelsarPoissonWidth6Max5000", shift_run('W', 'P', "3"), "5000", 0),
        make_case("TelsarGammaWidth6Halt1", shift_run('W', 'G', "4"), "250000", 1),
        make_case("QmpPoissonWidth12Max100", wide_run('Q', 'P', "5"), "100", 0),
        make_case("TelsarPoissonWidth12Halt2345", wide_run('W', 'P', "6"), "250000", 2345),
        make_case("QmpGammaWidth12Halt777", wide_run('Q', 'G', "7"), "250000", 777),
        make_case("TelsarGammaWidth12Max1000", wide_run('W', 'G', "8"), "1000", 0),
        make_case("QmpPoissonWidth1Halt5000", narrow_run('Q', 'P', "9"), "250000", 5000),
        make_case("TelsarPoissonWidth1Halt777", narrow_run('W', 'P', "10"), "250000", 777),
        make_case("TelsarGammaWidth1Max100", narrow_run('W', 'G', "11"), "100", 0),
        make_case("QmpPoissonFactorMax2345", factor_run('Q', 'P', "12"), "2345", 0),
        make_case("TelsarGammaFactorHalt777", factor_run('W', 'G', "13"), "250000", 777),
    };
    // Long enough for anything kept from cycle to cycle to be used again and
    // again, and for the interim blocks to scroll the window.
    cases.push_back(make_case("QmpPoissonWidth6Max30000", shift_run('Q', 'P', "16"), "30000", 0));
    cases.push_back(
        make_case("TelsarPoissonWidth12Max30000", wide_run('W', 'P', "17"), "30000", 0));
    // Tunes at full speed, and runs quit on the chart: the periods never
    // reached are drawn with mean 0 in every cycle.
    cases[0].run.speed = "1";
    cases[5].run.speed = "1";
    GoldenCase quit_gamma =
        make_case("TelsarGammaQuitMax1000", shift_run('W', 'G', "14"), "1000", 0);
    quit_gamma.run.plotted.resize(4);
    quit_gamma.run.speed = "1";
    quit_gamma.quit_after = true;
    GoldenCase quit_poisson =
        make_case("QmpPoissonQuitHalt1", shift_run('Q', 'P', "15"), "250000", 1);
    quit_poisson.run.plotted.resize(5);
    quit_poisson.quit_after = true;
    cases.push_back(quit_gamma);
    cases.push_back(quit_poisson);
    return cases;
}

std::string script_of(const GoldenCase& c) {
    std::string s = script_to_chart(c.run) + "snapshot chart\n";
    if (c.quit_after) s += "line q\nsnapshot counts\nkey Space\nkey Space\n";
    else s += "key Space\nsnapshot counts\nkey Space\n";
    s += "line " + c.run.max_cycles + "\n";
    // The halting key comes at the key test after the given cycle; the
    // snapshot before it shows the progress line as it stands.
    if (c.halt_at > 0) s += "poll " + std::to_string(c.halt_at) + "\nsnapshot halt\nkey Space\n";
    return s + "snapshot end\nkey Space\n";
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

std::string pixel_digest(const std::string& png) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    if (!png_read_rgb(png, w, h, rgb, error)) return "(no picture: " + error + ")";
    char text[64];
    std::snprintf(text, sizeof text, "%dx%d fnv1a %016llx", w, h,
                  static_cast<unsigned long long>(fnv1a(rgb)));
    return text;
}

std::string masked(std::string text) {
    const std::string stamp = "Date/Time Stamp : ";
    for (size_t at = text.find(stamp); at != std::string::npos; at = text.find(stamp, at + 1)) {
        const size_t end = text.find('\n', at);
        text.replace(at, end - at, stamp + "(masked)");
    }
    return text;
}

// Everything the run left, in one text.
std::string record_of(const std::string& dir, int status, bool halted) {
    std::ostringstream r;
    r << "=== status " << status << "\n";
    const auto section = [&](const std::string& title, const std::string& text) {
        r << "=== " << title << "\n" << text;
        if (!text.empty() && text.back() != '\n') r << "\n(no final line feed)\n";
    };
    section("tavrek.out", masked(read_file(dir + "/tavrek.out")));
    section("tavrek.win", read_file(dir + "/tavrek.win"));
    section("tavrek.sim", read_file(dir + "/tavrek.sim"));
    section("tavrek.csv", read_file(dir + "/tavrek.csv"));
    section("tones", read_file(dir + "/snap/tones.txt"));
    section("stderr", read_file(dir + "/stderr.txt"));
    r << "=== chart pixels " << pixel_digest(dir + "/snap/chart.png") << "\n";
    std::vector<std::string> shots = {"counts"};
    if (halted) shots.push_back("halt");
    shots.push_back("end");
    shots.push_back("exit");
    for (const std::string& shot : shots) {
        section(shot + " screen", read_file(dir + "/snap/" + shot + ".txt"));
        r << "=== " << shot << " pixels " << pixel_digest(dir + "/snap/" + shot + ".png") << "\n";
    }
    return r.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A line diff (longest common subsequence; the records are a few hundred
// lines): the changed lines with their numbers, recorded and now.
std::string difference(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> e = split_lines(expected), a = split_lines(actual);
    const size_t n = e.size(), m = a.size();
    std::vector<std::vector<uint32_t>> common(n + 1, std::vector<uint32_t>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = e[i] == a[j] ? common[i + 1][j + 1] + 1
                                        : std::max(common[i + 1][j], common[i][j + 1]);
    std::ostringstream d;
    size_t shown = 0, i = 0, j = 0;
    constexpr size_t limit = 60;
    while ((i < n || j < m) && shown < limit) {
        if (i < n && j < m && e[i] == a[j]) {
            ++i, ++j;
        } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
            d << "- " << (i + 1) << ": " << e[i] << "\n";
            ++i, ++shown;
        } else {
            d << "+ " << (j + 1) << ": " << a[j] << "\n";
            ++j, ++shown;
        }
    }
    if (shown == limit) d << "(more differences left out)\n";
    return d.str();
}

class Golden : public TavrekRun, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(Golden, WholeRunMatchesItsRecord) {
    const GoldenCase& c = GetParam();
    const RunResult result = run(script_of(c));
    const std::string actual = record_of(dir_, result.status, c.halt_at > 0);
    const std::string file = std::string(TAVREK_GOLDEN_DIR) + "/" + c.name + ".txt";
    const char* update = std::getenv("TAVREK_GOLDEN_UPDATE");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(file, std::ios::binary) << actual;
        GTEST_SKIP() << "recorded " << file;
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << file << " is missing";
    const std::string expected = read_file(file);
    EXPECT_TRUE(expected == actual) << "the run differs from " << file << " (- recorded, + now):\n"
                                    << difference(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, ::testing::ValuesIn(golden_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
