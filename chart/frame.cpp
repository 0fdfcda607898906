// The empty box chart. The plan is in world units: columns 100 apart,
// 100 units per index unit with the index growing downward.
#include "chart/period_chart.h"

#include <cstring>

#include "graphics/graphics.h"
#include "variates/variates.h"  // saturate_int16

constinit ChartLayerState chart{};

void chart_reset_for_tests() { chart = ChartLayerState{}; }

int16_t chart_height(double index) { return saturate_int16(index * 100.0); }

namespace {

void text_at(int16_t x, int16_t y, const char* text, int16_t colour) {
    gr_move_to(x, y);
    gr_text(0, text, 0, colour, 0);
}

// One character of a word drawn downward, `step` pixels per letter.
void vertical_word(const char* word, int16_t dx, int16_t dy, int16_t step) {
    for (int16_t k = 0; word[k] != '\0'; ++k) {
        int16_t wx = 0, wy = 0;
        gr_device_to_world(dx, static_cast<int16_t>(dy + step * k), wx, wy);
        const char letter[2] = {word[k], '\0'};
        text_at(wx, wy, letter, 3);
    }
}

}  // namespace

void draw_chart_frame(int16_t plotted) {
    gr_init();
    gr_set_mode(4, 2, 0);
    gr_load_font(0, "IBMROM");
    gr_set_viewport(0, 0, 319, 199);
    gr_set_aspect(800, 960);

    // Frame window: the whole screen, for the labels around the plot.
    const int16_t XR = static_cast<int16_t>(120 * (plotted + 1));
    const int16_t XL = static_cast<int16_t>(XR / -6);
    gr_set_world(XL, -190, XR, 530);
    gr_use_world(1);

    int16_t radius = 0;
    gr_scale_length(25, radius);
    if (radius < 25) radius = 25;
    if (radius > 50) radius = 50;

    // Column labels, centred on their columns above the plot.
    const char* labels = "1 2 3 4 5 6 7 8 9 0 A B";
    for (int32_t x = 100; x <= 100 * plotted; x += 100) {
        char label[5] = {};
        size_t length = 0;
        while (*labels != '\0' && *labels != ' ') {
            if (length < 4) label[length++] = *labels;
            ++labels;
        }
        if (*labels == ' ') ++labels;
        const int16_t width = gr_text_width(0, label, 0, static_cast<int16_t>(length));
        int16_t wx = 0, wy = 0;
        gr_device_to_world(static_cast<int16_t>(width / 2), 35, wx, wy);
        text_at(static_cast<int16_t>(x + XL - wx), wy, label, 3);
    }

    // Index digits 0 to 5 left of the plot.
    const char* digits = "012345";
    for (int16_t k = 0; k < 6; ++k) {
        const char digit[2] = {digits[k], '\0'};
        text_at(static_cast<int16_t>(XL / 4), static_cast<int16_t>(100 * k + 12), digit, 1);
    }

    int16_t dx = 0, dy = 0;
    gr_world_to_device(static_cast<int16_t>((2 * XL) / 3), 175, dx, dy);
    vertical_word("INDEX", dx, dy, 12);

    gr_world_to_device(static_cast<int16_t>(100 * (plotted + 1)), 100, dx, dy);
    vertical_word("Std", static_cast<int16_t>(dx + 4), static_cast<int16_t>(dy - 5), 9);

    // Plot window: the chart itself, on the device rectangle of its corners.
    const int16_t XR2 = static_cast<int16_t>(100 * (plotted + 1));
    int16_t ax = 0, ay = 0, bx = 0, by = 0;
    gr_world_to_device(0, -20, ax, ay);
    gr_world_to_device(XR2, 520, bx, by);
    gr_use_world(0);
    gr_set_viewport(ax, ay, bx, by);
    gr_set_world(0, -20, XR2, 520);
    gr_use_world(1);

    gr_set_position(0, -20);
    gr_line_to(0, 520, 1);
    gr_line_to(XR2, 520, 1);
    gr_line_to(XR2, -20, 1);
    gr_line_to(0, -20, 1);

    gr_line(0, 100, XR2, 100, 1);

    const int16_t tick = static_cast<int16_t>(XR2 / 100);
    for (int16_t y = 0; y <= 500; y = static_cast<int16_t>(y + 100)) {
        gr_line(0, y, tick, y, 1);
        gr_line(XR2, y, static_cast<int16_t>(XR2 - tick), y, 1);
    }

    chart.frame.plot_bottom = 500;
    chart.frame.plot_top = 0;
    chart.frame.column_x = 0;
    chart.frame.circle_radius = radius;
}
