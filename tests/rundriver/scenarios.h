// Scenario files for the tests of the non-interactive entry: both methods
// and distributions, parameter files, history, an expectancy of 0, a file
// that ends early and a quit on the chart.
#ifndef TAVREK_TESTS_RUNDRIVER_SCENARIOS_H
#define TAVREK_TESTS_RUNDRIVER_SCENARIOS_H

#include <string>
#include <utility>
#include <vector>

struct ScenarioCase {
    std::string name;  // base name of the .sim file and the run files
    std::string sim, qmp_params, telsar_params;
};

// A scenario file as the trainer's transcript lays it out, with a seed of
// its own; `plotted` may stop early or hold "q".
inline std::string sim_text(char method, char distribution, int seed, int width, const char* factor,
                            const char* speed,
                            const std::vector<std::pair<const char*, const char*>>& history,
                            const std::vector<std::pair<const char*, const char*>>& plotted) {
    std::string s;
    s += std::string(1, method) + "       ...Moving Aaverage Type, QMP or TELSAR\n";
    s += std::string(1, distribution) + "       ...Distribution, Gamma or Poisson\n";
    s += std::to_string(seed) + "       ...Startup SEED\n";
    s += std::to_string(width) + "       ...Window Width\n";
    s += std::string(factor) + "   ...Expectancy Factor\n";
    s += std::string(speed) + "     ...Audible Signaling\n";
    s += std::to_string(history.size()) + "       ...History Periods\n";
    for (const auto& list : {history, plotted})
        for (const auto& [expectancy, index] : list) {
            s += std::string(expectancy) + "\n";
            if (index != nullptr) s += std::string(index) + "\n";
        }
    return s;
}

inline std::vector<ScenarioCase> scenario_cases() {
    const std::vector<std::pair<const char*, const char*>> shift = {
        {"4", "1"},   {"10", "1"},   {"25", "1"}, {"40", "1.2"}, {"6", "1.2"}, {"12", "0.8"},
        {"4", "1.5"}, {"10", "1.5"}, {"25", "2"}, {"40", "2"},   {"6", "1"},   {"12", "1"}};
    std::vector<std::pair<const char*, const char*>> with_zero = shift;
    with_zero[3] = {"0", nullptr};
    // A batch expectancy the transcript would record as 0.00 is kept as given.
    std::vector<std::pair<const char*, const char*>> tiny = with_zero;
    tiny[6] = {"0.004", "1.5"};
    const std::vector<std::pair<const char*, const char*>> quit = {
        {"8", "1"}, {"8", "1.4"}, {"8", "2"}, {"q", nullptr}};
    const std::vector<std::pair<const char*, const char*>> early = {
        {"5", "1"}, {"9", "3"}, {"12", "0.5"}};
    const std::vector<std::pair<const char*, const char*>> two = {{"10", "1"}, {"20", "0.9"}};
    const std::vector<std::pair<const char*, const char*>> three = {
        {"15", "1"}, {"15", "1.1"}, {"30", "0.8"}};
    return {
        {"qmppois", sim_text('Q', 'P', 7, 6, "1.000", "1.0", two, shift), "", ""},
        {"telpois", sim_text('W', 'P', -123, 4, "1.000", "0.0", three, with_zero), "",
         "0.2\n0.3\n1.0\n0.3\n0.0\n"},
        {"qmpgam", sim_text('Q', 'G', 5, 12, "0.500", "0.0", {}, shift),
         "0.5\n0.6\n0\n0.4\n2.0\n0\n0.0\n", ""},
        {"telgam", sim_text('W', 'G', 9, 6, "1.000", "0.0", two, early), "", ""},
        {"quit", sim_text('W', 'P', 31, 6, "1.000", "0.0", {}, quit), "", ""},
        {"qzero", sim_text('Q', 'P', -2, 3, "1.000", "0.0", {{"0", nullptr}}, tiny), "", ""},
        {"short", "Q\nG\n11\n", "", ""},
        {"qmpwide", sim_text('Q', 'P', 3, 12, "0.100", "0.0", three, shift), "", ""},
    };
}

#endif
