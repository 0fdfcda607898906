#include "rate/rate_chart.h"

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

std::string shown_chart_path(const std::string& path) {
    const size_t n = path.size();
    if (n > 4 && (path.compare(n - 4, 4, ".png") == 0 || path.compare(n - 4, 4, ".PNG") == 0))
        return path.substr(0, n - 4) + "-4x3.png";
    return path + "-4x3.png";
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

}  // namespace

bool save_rate_chart(const RateData& data, const std::vector<RatedPeriod>& periods,
                     const std::string& title, const std::string& path, std::string& error) {
    // A host with no script: the chart never waits for a key. It stays
    // attached until the process ends, as the PC's exit expects.
    HeadlessOptions options;
    options.calendar_start = 0;
    std::unique_ptr<HeadlessHost> host = make_headless_host(options, &error);
    if (!host) return false;
    pc_power_on(host.release());

    draw_chart_frame(plotted_period_slots);
    const size_t first = periods.size() > plotted_period_slots
                             ? periods.size() - static_cast<size_t>(plotted_period_slots)
                             : 0;
    int counts[4] = {};
    for (size_t k = first; k < periods.size(); ++k) {
        const Rating& g = periods[k].rating;
        // Real data has no true index: 0 draws no letter for it.
        draw_period(static_cast<int16_t>(k - first + 1), g.pavg, g.best, g.indx, g.q5, g.q95, 0.0);
        if (g.symb == 'X') ++counts[static_cast<int>(periods[k].verdict)];
    }

    gr_use_world(0);
    char line[96];
    std::snprintf(line, sizeof line, "%s", title.c_str());
    strip_row(line, 0, 3);
    std::snprintf(line, sizeof line, "Periods %s to %s", data.labels[periods[first].row].c_str(),
                  data.labels[periods.back().row].c_str());
    strip_row(line, 1, 1);
    std::snprintf(line, sizeof line, "Box at/below 1: %d  above: %d  holds: %d",
                  counts[static_cast<int>(BoxVerdict::AtOrBelow)],
                  counts[static_cast<int>(BoxVerdict::Above)],
                  counts[static_cast<int>(BoxVerdict::Contains)]);
    strip_row(line, 2, 2);

    ScreenImage screen;
    render_screen(screen, true, false);
    return write_picture_pair(screen, path, shown_chart_path(path), rate_chart_shown_width,
                              rate_chart_shown_height, error);
}
