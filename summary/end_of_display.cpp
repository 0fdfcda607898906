// The chart's last screen: its coverage counts and an optional screen print.
#include <cstdio>

#include "graphics/graphics.h"
#include "summary/screen_print.h"
#include "summary/summary.h"
#include "textwin/textwin.h"

void end_of_display(RunState& run) {
    const bool screen = run.outside.screen;
    uint8_t scan_code = 0;
    if (screen) {
        gr_use_world(0);
        gr_fill_box(0, 0, 320, 24, 0);
        gr_write_row(0, 0, 2, "End of display...      Press Any KEY.");
        gr_write_row(1, 0, 3, "Screen Print: press E, G, O or L key.");
        // The key's scan code sits in the high byte of the word read. It is kept here and acted on
        // after the prompt is wiped and the counts are drawn, so that the print holds the counts
        // and not the prompt.
        scan_code = static_cast<uint8_t>(kbd_read() >> 8);
        gr_fill_box(0, 0, 320, 24, 0);
    }

    const CoverageCounts& c = run.coverage;
    struct CountLine {
        const char* format;
        long count;
        const char* file_format;
        int16_t row, colour;
    };
    // Within is what the other two leave of the total: 1200 counted, 60 above and 40 below give
    // 1100.
    const CountLine lines[] = {
        {"    True Index  Above I ... %ld times", static_cast<long>(c.above), "\n %s \n", 0, 2},
        {"    True Index Within I ... %ld times", static_cast<long>(c.total) - c.above - c.below,
         " %s \n", 1, 3},
        {"    True Index  Below I ... %ld times", static_cast<long>(c.below), " %s \n", 2, 1},
    };
    for (const CountLine& line : lines) {
        char text[64];
        std::snprintf(text, sizeof text, line.format, line.count);
        run_file_printf(run, RunFile::Output, line.file_format, text);
        if (screen) gr_write_row(line.row, 0, line.colour, text);
    }
    // The counts are in the output file by now; a run without a screen must leave before the key
    // waits below.
    if (!screen) return;

    print_screen_key(scan_code);

    gr_write_row(24, 0, 2, "Press Any KEY...");
    kbd_read();
    gr_set_mode(3, 0, 0);
}
