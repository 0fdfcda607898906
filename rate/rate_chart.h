// The chart of tavrek-rate: the trainer's own box chart, drawn on the
// emulated PC without a screen and saved as pictures.
#ifndef TAVREK_RATE_RATE_CHART_H
#define TAVREK_RATE_RATE_CHART_H

#include <string>
#include <vector>

#include "rate/rate_table.h"

// The shown copy of a chart picture: the 320 x 200 screen at 4:3.
inline constexpr int rate_chart_shown_width = 1280;
inline constexpr int rate_chart_shown_height = 960;

// OUT.png -> OUT-4x3.png (any other name gets "-4x3.png" appended).
std::string shown_chart_path(const std::string& path);

// Draws the last 12 of the periods (all when fewer) as the trainer's chart,
// with a title and the boxes' verdicts in the prompt strip, and writes it
// to `path` (320 x 200) and to shown_chart_path(path). False with the cause.
bool save_rate_chart(const RateData& data, const std::vector<RatedPeriod>& periods,
                     const std::string& title, const std::string& path, std::string& error);

#endif
