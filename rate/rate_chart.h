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

// One picture of the chart: up to twelve periods, from `first` in the rated
// periods on.
struct RateChartPage {
    std::string path;  // the 320 x 200 picture; shown_chart_path(path) is its 4:3 copy
    size_t first = 0, count = 0;
};

// The pictures of a chart of `periods` rated periods named by `path`
// (OUT.png): OUT.png of the last twelve (all when fewer), and when there
// are more than twelve, OUT-1.png, OUT-2.png, ... of each twelve from the
// first, the last of them with what is left. Each has its 4:3 copy.
std::vector<RateChartPage> rate_chart_pages(const std::string& path, size_t periods);

// Draws one page as the trainer's chart, with a title and the boxes'
// verdicts in the prompt strip, and writes it to raw_path (320 x 200) and
// shown_path (its 4:3 copy). False with the cause.
bool write_rate_chart(const RateData& data, const std::vector<RatedPeriod>& periods,
                      const RateChartPage& page, const std::string& title,
                      const std::string& raw_path, const std::string& shown_path,
                      std::string& error);

#endif
