// The web host. The program blocks; the browser must not: every wait and,
// while the program computes, every few milliseconds of work yields to the
// page through ASYNCIFY (web_glue.js), which delivers key events, paints and
// plays in between.
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "hosts/kit/host_kit.h"
#include "pc/keys.h"
#include "pc/pc.h"
#include "pc/printer/printer_sink.h"
#include "pc/render.h"

extern "C" {
// web_glue.js. The two waits are asynchronous: the program sleeps in them.
void web_wait_for_event(int timeout_ms, int for_key);
void web_yield();
int web_next_key(char* name, int name_size, int* code_point, int* mods);
void web_present(const uint8_t* rgba, int width, int height);
int web_steady_phase();  // tests: blink and cursor always shown
void web_speaker(double frequency_hz, int on, double at_ms);
void web_files_changed();
int web_storage_failed();  // the browser did not keep the run folder
void web_status_message(const char* text);
void web_exited(int status);
void web_text_line(int kind, const char* text);
}

namespace {

// While the program computes it gives the page a turn this often: key
// events wait at most this long, and the progress line is painted.
constexpr uint64_t work_slice_us = 50'000;
// While it computes, its progress is shown four times a second: a frame
// costs the page several milliseconds of painting.
constexpr uint64_t working_frame_us = 250'000;

// The modifier bits page.js sends with a key.
namespace mod {
constexpr int shift = 1, ctrl = 2, alt = 4, caps_lock = 8, interrupt = 16;
}

class WebHost final : public Host {
  public:
    void pump() override;
    void wait_for_key() override;
    void idle() override;
    void clock_poll() override;
    uint64_t monotonic_us() override;
    int64_t calendar_seconds() override { return int64_t(std::time(nullptr)); }
    void speaker_changed(uint16_t divisor, bool on, uint64_t at_us) override;
    void printer_byte(uint8_t byte) override { printer_.byte(byte, now_us()); }
    void status_message(const char* text) override {
        if (!exited_) web_status_message(text);
    }
    void quality_note(QualityVerdict verdict, int month) override {
        if (!exited_) web_status_message(quality_note_text(verdict, month).c_str());
    }
    void on_exit(int status) override;
    void text_line(TextLine kind, const char* text) override {
        web_text_line(static_cast<int>(kind), text);
    }

  private:
    uint64_t now_us();
    void take_keys();
    void key_event(std::string_view name, char32_t code_point, int mods);
    void refresh(bool working);
    void wait(uint64_t timeout_us, bool for_key);
    void check_storage();

    PrinterSink printer_{PrinterSink::path_from_env()};
    ScreenImage image_;
    std::vector<uint8_t> rgba_;
    FramePacer pacer_;
    uint64_t last_yield_us_ = 0;
    HeldKeys keys_;
    bool exited_ = false;
    bool storage_reported_ = false;
};

uint64_t WebHost::now_us() { return uint64_t(emscripten_get_now() * 1000.0); }

uint64_t WebHost::monotonic_us() { return now_us(); }

void WebHost::take_keys() {
    char name[24];
    int code_point = 0, mods = 0;
    while (web_next_key(name, sizeof name, &code_point, &mods) != 0)
        key_event(name, static_cast<char32_t>(code_point), mods);
}

void WebHost::key_event(std::string_view name, char32_t code_point, int mods) {
    if (mods & mod::interrupt) {
        pc_raise_interrupt();
        return;
    }
    uint8_t scan_code = 0;
    bool needs_shift = false;
    key_by_name(name, scan_code, needs_shift);
    uint16_t word = 0;
    if (code_point != 0) {
        // A character from the user's layout, with the key it came from.
        const std::optional<uint16_t> typed = key_word_for_code_point(code_point, scan_code);
        if (!typed) return;
        word = *typed;
    } else {
        const KeyMods mods_pc{(mods & mod::shift) != 0, (mods & mod::ctrl) != 0,
                              (mods & mod::alt) != 0, (mods & mod::caps_lock) != 0};
        if (scan_code == 0 || !key_word(scan_code, mods_pc, word)) return;
    }
    keys_.press(word);
}

void WebHost::refresh(bool working) {
    const uint64_t now = now_us();
    // Waiting, the screen is brought up to date at once: the user (and a
    // test) sees what the program waits on.
    if (working && !pacer_.interval_passed(now, working_frame_us)) return;
    const FramePhases phases = web_steady_phase() != 0 ? FramePhases{} : frame_phases_at(now);
    // Blink and cursor phases matter only while the program waits.
    const bool phase_changed = !working && pacer_.phases_changed(phases);
    if (!pacer_.screen_changed() && !phase_changed) return;
    render_screen(image_, phases.blink_on, phases.cursor_on);
    const size_t n = image_.pixels.size();
    rgba_.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const Rgb& rgb = image_.palette[image_.pixels[i] & 15];
        rgba_[i * 4] = rgb.r;
        rgba_[i * 4 + 1] = rgb.g;
        rgba_[i * 4 + 2] = rgb.b;
        rgba_[i * 4 + 3] = 255;
    }
    web_present(rgba_.data(), image_.width, image_.height);
    pacer_.presented(now, phases);
}

void WebHost::wait(uint64_t timeout_us, bool for_key) {
    web_wait_for_event(static_cast<int>(std::clamp<uint64_t>((timeout_us + 999) / 1000, 0, 1000)),
                       for_key ? 1 : 0);
    last_yield_us_ = now_us();
    take_keys();
}

void WebHost::pump() {
    if (exited_) return;
    take_keys();
    printer_.tick(now_us());
    if (now_us() - last_yield_us_ < work_slice_us) return;
    refresh(true);
    web_yield();
    last_yield_us_ = now_us();
    take_keys();
}

// Files the browser does not keep are lost to the user as a failed write
// is: said at the end, and the run ends with status 5.
void WebHost::check_storage() {
    if (storage_reported_ || web_storage_failed() == 0) return;
    storage_reported_ = true;
    dos_report_lost_data(
        "The browser did not keep the run files: download them from the Files panel.");
}

void WebHost::wait_for_key() {
    if (exited_) return;
    web_files_changed();
    check_storage();
    take_keys();
    keys_.feed();
    while (!pc_input_pending()) {
        refresh(false);
        printer_.tick(now_us());
        wait(std::min(until_next_phase_us(now_us()), uint64_t(500'000)), true);
        keys_.feed();
    }
    refresh(false);
}

void WebHost::idle() {
    if (exited_) return;
    check_storage();
    take_keys();
    keys_.feed();
    refresh(false);
    printer_.tick(now_us());
    if (!pc_input_pending()) {
        const uint64_t now = now_us();
        wait(pc_us_of_tick(pc_ticks_at_us(now) + 1) - now, true);
    }
}

void WebHost::clock_poll() {
    if (exited_) return;
    // A note or a pause: sleep a little, never past the next tick (a wait
    // reads the clock twice a tick).
    const uint64_t now = now_us();
    wait(std::min<uint64_t>(pc_us_of_tick(pc_ticks_at_us(now) + 1) - now, 1000), false);
    refresh(false);
}

void WebHost::speaker_changed(uint16_t divisor, bool on, uint64_t at_us) {
    const double hz = 1193182.0 / (divisor != 0 ? divisor : 65536);
    web_speaker(hz, on ? 1 : 0, double(at_us) / 1000.0);
}

void WebHost::on_exit(int status) {
    if (exited_) return;
    exited_ = true;
    printer_.finish();
    pacer_.forget();
    refresh(false);
    web_exited(status);
}

}  // namespace

std::unique_ptr<Host> make_web_host() { return std::make_unique<WebHost>(); }
