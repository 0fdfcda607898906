// What the hosts pay per frame and the program per service call.
#include <benchmark/benchmark.h>

#include <memory>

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

std::unique_ptr<HeadlessHost> powered_headless_host() {
    HeadlessOptions o;
    o.printer_path = "/dev/null";
    auto host = make_headless_host(o);
    pc_power_on(host.get());
    return host;
}

// The simulation cycles test the keyboard once a cycle.
void BM_KeyTestWithHost(benchmark::State& state) {
    auto host = powered_headless_host();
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

// A Gamma run's warning for a period expected to have nothing, written at
// the bottom row in every cycle: a call a character, or one call.
const char gamsum_message[] = "\r\n\r\nIllegal call to GAMSUM; non-positive SHAPE.\r\n\r\n";

void BM_MessageByCharacter(benchmark::State& state) {
    auto host = powered_headless_host();
    vid_set_cursor(0, 24, 0);
    for (auto _ : state)
        for (const char* p = gamsum_message; *p; ++p) vid_teletype(uint8_t(*p), 0, 3);
    pc_reset_for_tests();
}
BENCHMARK(BM_MessageByCharacter);

void BM_MessageAsString(benchmark::State& state) {
    auto host = powered_headless_host();
    vid_set_cursor(0, 24, 0);
    for (auto _ : state) vid_teletype_string(gamsum_message, sizeof gamsum_message - 1, 0, 3);
    pc_reset_for_tests();
}
BENCHMARK(BM_MessageAsString);

}  // namespace
