// What the hosts pay per frame and the program per service call.
#include <benchmark/benchmark.h>

#include "hosts/headless/headless_host.h"
#include "pc/pc.h"
#include "pc/render.h"

namespace {

void fill_text() {
    pc_reset_for_tests();
    for (uint8_t r = 0; r < 25; ++r) {
        vid_set_cursor(0, r, 0);
        vid_write_cell(0, uint8_t('A' + r), uint8_t(0x17 + r), 80);
    }
}

void fill_mode4() {
    pc_reset_for_tests();
    vid_set_mode(4);
    for (uint16_t y = 0; y < 200; ++y)
        for (uint16_t x = 0; x < 320; x += 3) vid_write_pixel(x, y, uint8_t(1 + (x + y) % 3));
}

// A host presents at most 60 frames a second; a frame must cost far less
// than its 16 ms.
void BM_RenderText(benchmark::State& state) {
    fill_text();
    ScreenImage img;
    for (auto _ : state) {
        render_screen(img, true, true);
        benchmark::DoNotOptimize(img.pixels.data());
    }
}
BENCHMARK(BM_RenderText);

void BM_RenderMode4(benchmark::State& state) {
    fill_mode4();
    ScreenImage img;
    for (auto _ : state) {
        render_screen(img, true, true);
        benchmark::DoNotOptimize(img.pixels.data());
    }
}
BENCHMARK(BM_RenderMode4);

// The headless host reads the chart back at every expect and snapshot.
void BM_ReadBackMode4(benchmark::State& state) {
    fill_mode4();
    for (auto _ : state) benchmark::DoNotOptimize(screen_text_utf8(false));
}
BENCHMARK(BM_ReadBackMode4);

// The simulation cycles test the keyboard once a cycle.
void BM_KeyTestWithHost(benchmark::State& state) {
    HeadlessOptions o;
    o.printer_path = "/dev/null";
    auto host = make_headless_host(o);
    pc_power_on(host.get());
    uint16_t w = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kbd_bios_peek(w));
    pc_reset_for_tests();
}
BENCHMARK(BM_KeyTestWithHost);

void BM_WritePixel(benchmark::State& state) {
    fill_mode4();
    uint16_t x = 0;
    for (auto _ : state) {
        vid_write_pixel(x, 100, 2);
        x = uint16_t((x + 1) % 320);
    }
}
BENCHMARK(BM_WritePixel);

}  // namespace
