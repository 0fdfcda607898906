// The largest runs the dialogue admits: window 12 with 11 history periods
// (23 rows of the table), the largest expectancies and true indices, both
// methods and both distributions, and the longest cycle run.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/tavrek_run.h"

namespace {

struct LimitCase {
    const char* name;
    char method;
    char distribution;
    const char* expectancy;  // typed; the dialogue limits it to 999
    const char* true_index;  // typed; limited to 6.0
    bool beyond;             // the answers are beyond the limits
};

constexpr LimitCase limit_cases[] = {
    {"QmpPoisson", 'Q', 'P', "999", "6.0", false},
    {"QmpGamma", 'Q', 'G', "99999999", "9", true},
    {"TelsarPoisson", 'W', 'P', "1000", "60", true},
    {"TelsarGamma", 'W', 'G', "999.0", "6.00", false},
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class Limits : public TavrekRun, public ::testing::WithParamInterface<LimitCase> {};

// The build's number of cycles; TAVREK_FAULTS_CYCLES overrides it (the
// full-length runs of longest_run.sh).
long limit_cycles() {
    const char* cycles = std::getenv("TAVREK_FAULTS_CYCLES");
    return cycles != nullptr && *cycles != '\0' ? std::atol(cycles) : TAVREK_LIMIT_CYCLES;
}

}  // namespace

TEST_P(Limits, TheLongestRunEndsWithWholeFiles) {
    const LimitCase& c = GetParam();
    KeyboardRun run;
    run.method = c.method;
    run.distribution = c.distribution;
    run.width = "12";
    run.max_cycles = std::to_string(limit_cycles());
    run.corrected_on_chart = c.beyond;
    for (int k = 0; k < 11; ++k) run.history.push_back({c.expectancy, c.true_index});
    for (int p = 0; p < 12; ++p) run.plotted.push_back({c.expectancy, c.true_index});
    ASSERT_EQ(run_script(script_to_chart(run) + script_after_chart(run)), 0) << err();
    EXPECT_EQ(err(), "tavrek: wrote tavrek.csv and tavrek-coverage.svg\n");

    const std::vector<std::string> sim = lines("tavrek.sim");
    ASSERT_EQ(sim.size(), 7u + 2 * 23);
    for (size_t k = 0; k < 23; ++k) {
        EXPECT_EQ(sim[7 + 2 * k], "999.00") << k;
        EXPECT_EQ(sim[8 + 2 * k], "  6.00") << k;
    }
    const std::vector<std::string> win = lines("tavrek.win");
    ASSERT_EQ(win.size(), 11u + 23);
    for (size_t i = 11; i < win.size(); ++i) EXPECT_EQ(win[i].substr(0, 7), "999.00 ") << win[i];
    const std::string out = read("tavrek.out");
    ASSERT_FALSE(out.empty());
    // The summary's last line has no line feed of its own.
    EXPECT_EQ(lines("tavrek.out").back().rfind(" Precision +/-", 0), 0u);
    EXPECT_EQ(out.find("nan"), std::string::npos);
    EXPECT_EQ(out.find("inf"), std::string::npos);
    const std::string cycles = "At Cycles = " + std::to_string(limit_cycles() - 1000) + ",";
    EXPECT_NE(out.find(cycles), std::string::npos) << "no block " << cycles;
    EXPECT_TRUE(shows("end", std::to_string(limit_cycles()))) << read("snap/end.txt");
}

INSTANTIATE_TEST_SUITE_P(Largest, Limits, ::testing::ValuesIn(limit_cases),
                         [](const ::testing::TestParamInfo<LimitCase>& param_info) {
                             return std::string(param_info.param.name);
                         });
