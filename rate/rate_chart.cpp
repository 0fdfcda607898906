#include "rate/rate_chart.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "chart/period_chart.h"
#include "graphics/graphics.h"
#include "hosts/headless/headless_host.h"
#include "pc/pc.h"
#include "pc/picture/picture.h"
#include "pc/render.h"
#include "scenario/records.h"
#include "textwin/textwin.h"

namespace {

// OUT.png, or OUT.PNG, without its extension; any other name whole.
std::string chart_stem(const std::string& path) {
    const size_t n = path.size();
    if (n > 4 && (path.compare(n - 4, 4, ".png") == 0 || path.compare(n - 4, 4, ".PNG") == 0))
        return path.substr(0, n - 4);
    return path;
}

// The emulated PC is powered on for the first picture and stays on.
bool pc_powered = false;

}  // namespace

std::string shown_chart_path(const std::string& path) { return chart_stem(path) + "-4x3.png"; }

std::vector<RateChartPage> rate_chart_pages(const std::string& path, size_t periods) {
    const size_t twelve = static_cast<size_t>(plotted_period_slots);
    std::vector<RateChartPage> pages;
    pages.push_back({path, periods > twelve ? periods - twelve : 0, std::min(periods, twelve)});
    if (periods <= twelve) return pages;
    const std::string stem = chart_stem(path);
    for (size_t first = 0, k = 1; first < periods; first += twelve, ++k)
        pages.push_back(
            {stem + "-" + std::to_string(k) + ".png", first, std::min(twelve, periods - first)});
    return pages;
}

namespace {

// A line of the prompt strip: at most its 40 cells, and only characters the
// ROM font shows as themselves.
void strip_row(char* text, int16_t row, int16_t colour) {
    for (size_t k = 0; text[k] != '\0'; ++k) {
        if (k == 40) {
            text[k] = '\0';
            break;
        }
        if (text[k] < ' ' || text[k] > '~') text[k] = '?';
    }
    gr_write_row(row, 0, colour, text);
}

// A host with no script: the chart never waits for a key. It stays attached
// until the process ends, as the PC's exit expects.
bool power_on_once(std::string& error) {
    if (pc_powered) return true;
    HeadlessOptions options;
    options.calendar_start = 0;
    std::unique_ptr<HeadlessHost> host = make_headless_host(options, &error);
    if (!host) return false;
    pc_power_on(host.release());
    pc_powered = true;
    return true;
}

}  // namespace

bool write_rate_chart(const RateData& data, const std::vector<RatedPeriod>& periods,
                      const RateChartPage& page, const std::string& title,
                      const std::string& raw_path, const std::string& shown_path,
                      std::string& error) {
    if (!power_on_once(error)) return false;
    draw_chart_frame(plotted_period_slots);
    int counts[4] = {};
    for (size_t k = page.first; k < page.first + page.count; ++k) {
        const Rating& g = periods[k].rating;
        // Real data has no true index: 0 draws no letter for it.
        draw_period(static_cast<int16_t>(k - page.first + 1), g.pavg, g.best, g.indx, g.q5, g.q95,
                    0.0);
        if (g.symb == 'X') ++counts[static_cast<int>(periods[k].verdict)];
    }

    gr_use_world(0);
    char line[96];
    std::snprintf(line, sizeof line, "%s", title.c_str());
    strip_row(line, 0, 3);
    if (page.count == 0) std::snprintf(line, sizeof line, "No period to rate");
    else
        std::snprintf(line, sizeof line, "Periods %s to %s",
                      data.labels[periods[page.first].row].c_str(),
                      data.labels[periods[page.first + page.count - 1].row].c_str());
    strip_row(line, 1, 1);
    std::snprintf(line, sizeof line, "Better: %d  Worse: %d  Cannot tell: %d",
                  counts[static_cast<int>(BoxVerdict::AtOrBelow)],
                  counts[static_cast<int>(BoxVerdict::Above)],
                  counts[static_cast<int>(BoxVerdict::Contains)]);
    strip_row(line, 2, 2);

    ScreenImage screen;
    render_screen(screen, true, false);
    return write_picture_pair(screen, raw_path, shown_path, rate_chart_shown_width,
                              rate_chart_shown_height, error);
}
