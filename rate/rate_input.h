// The input of tavrek-rate: an analysis file as the trainer writes it, or a
// CSV of a process's own months, read into one table of periods.
#ifndef TAVREK_RATE_RATE_INPUT_H
#define TAVREK_RATE_RATE_INPUT_H

#include <string>
#include <vector>

#include "rate/rate_files.h"

// The trainer's limits of the expectancy factor.
inline constexpr double rate_factor_min = 0.001;
inline constexpr double rate_factor_max = 1.0;

// The most periods one input may hold: centuries of months, and a chart of
// them stays a few hundred pictures.
inline constexpr size_t rate_period_limit = 10000;

// What the command line sets; a negative or empty value is not given.
struct RateSettings {
    char method = 0;       // 'Q' or 'W'; 0: TELSAR, as the dialogue's default
    int width = -1;        // window width 1 to 12
    double factor = -1.0;  // expectancy factor
    int history = -1;      // leading periods that only feed the window
};

// The periods in time order, history first.
struct RateData {
    bool analysis_file = false;  // an analysis file, else a CSV
    char method = 'W';
    int width = 6;
    double factor = 1.0;
    int history = 0;
    std::vector<std::string> labels;
    std::vector<double> entered;     // as the file gives it: expectancy, or sample size
    std::vector<double> expectancy;  // entered times the factor
    std::vector<double> defects;
    std::vector<int> lines;  // each period's line in the file
    int capped = 0;          // analysis-file periods whose expectancy the trainer's limits set
    FileId source;           // the file read
};

// Reads and checks `path` with the command line's settings over the file's
// own. False with a one-line message naming the file, the line and what was
// expected; nothing is kept then. An analysis file's expectancies are held
// to 0..999 as the trainer holds them, and one that ends before its first
// rated period gives no period to rate; a CSV must hold one.
bool read_rate_input(const std::string& path, const RateSettings& settings, RateData& data,
                     std::string& error);

#endif
