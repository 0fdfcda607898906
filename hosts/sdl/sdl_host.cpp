#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/audio/square_wave.h"
#include "hosts/kit/host_kit.h"
#include "hosts/sdl/sdl_keys.h"
#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/pc.h"
#include "pc/picture/picture.h"
#include "pc/printer/printer_sink.h"
#include "pc/render.h"

namespace {

constexpr uint64_t frame_us = 16667;  // at most 60 presents a second
// A close within this time after a wait (for a key, or on the clock while a
// note sounds) counts as closing while the program waits: it tests the
// keyboard, or reads the clock, between service calls.
constexpr uint64_t wait_grace_us = 250'000;
constexpr const char* capture_dir = "capture";
// After the program ended, the window keeps its last screen until a key or
// a close; the title says so.
constexpr const char* ended_mark = "(ended: a key closes the window)";

bool text_mode_now() { return !pc_mode_is_graphics(); }

bool is_modifier(SDL_Scancode s) {
    return (s >= SDL_SCANCODE_LCTRL && s <= SDL_SCANCODE_RGUI) || s == SDL_SCANCODE_MODE ||
           s == SDL_SCANCODE_CAPSLOCK || s == SDL_SCANCODE_NUMLOCKCLEAR;
}

class SdlHost final : public Host {
  public:
    explicit SdlHost(bool keep_last_screen) : keep_last_screen_(keep_last_screen) {}
    ~SdlHost() override { shut_down(); }

    bool start(std::string& error);

    void pump() override;
    void wait_for_key() override;
    void idle() override;
    void clock_poll() override;
    uint64_t monotonic_us() override;
    int64_t calendar_seconds() override { return static_cast<int64_t>(std::time(nullptr)); }
    // The change happens now; the time the PC read for it may be a little old.
    void speaker_changed(uint16_t divisor, bool on, uint64_t /*at_us*/) override {
        audio_.change(divisor, on, clock_us());
    }
    void printer_byte(uint8_t byte) override { printer_.byte(byte, clock_us()); }
    void status_message(const char* text) override;
    void quality_note(QualityVerdict verdict, int month) override;
    void on_exit(int status) override;

  private:
    void handle_event(const SDL_Event& ev);
    void drain_events();
    void wait_events(uint64_t timeout_us);
    void key_down(const SDL_KeyboardEvent& key);
    void text_input(const char* text);
    void flush_pending_key();
    void deliver(uint16_t word);
    void close_requested();
    void refresh(bool working);
    void keep_last_screen();
    void draw(bool full);
    void screenshot();
    void toggle_fullscreen();
    void toggle_mute();
    void update_title();
    void expire_status();
    void show_note(const std::string& text);
    uint64_t next_refresh_in_us(uint64_t now) const;
    uint64_t clock_us();
    void shut_down();

    SDL_Window* window_ = nullptr;
    SDL_Surface* shadow_surface_ = nullptr;  // wraps shadow_ for blits to the window
    std::vector<uint32_t> shadow_;           // the picture as shown, 0xAARRGGBB
    PictureRect shown_{};                    // where it lies in the window
    SharpScaler scaler_;
    uint32_t colours_[16] = {};
    bool video_started_ = false;
    uint64_t refresh_cost_us_ = 0;  // what the last present took, rendering included

    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    ScreenImage image_;  // the picture on the window now
    ScreenImage next_;
    FramePacer pacer_;
    bool window_stale_ = true;  // resized or exposed: draw again
    ExitTranscript transcript_;
    HeldKeys keys_;

    // Keys. A key that types text waits here for its character.
    uint8_t pending_scan_ = 0;
    uint16_t pending_fallback_ = 0;  // right Alt held: the Alt word, when no other character comes
    SDL_Keycode pending_sym_ = 0;    // the key's unshifted character in the layout
    bool swallow_text_ = false;      // the key was taken as a combination
    bool in_wait_ = false;           // a key wait, an idle call or a clock wait (a tune, a pause)
    uint64_t last_wait_us_ = 0;
    bool close_raised_ = false;  // a close raised the interrupt, no key since

    bool fullscreen_ = false;
    int windowed_w_ = 0;  // the window's size before full screen
    int windowed_h_ = 0;
    TitleLine title_;
    SquareWavePlayer audio_;
    PrinterSink printer_{PrinterSink::path_from_env()};
    bool exited_ = false;
    bool keep_last_screen_ = false;
    bool closing_ = false;  // the user closed the window: no screen is kept
};

bool SdlHost::start(std::string& error) {
    // Our own SIGINT and SIGTERM handlers must keep working.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // X11 unless SDL is told otherwise: left to itself, SDL would go on to
    // Wayland and then to an invisible off-screen window.
    const char* chosen_driver = std::getenv("SDL_VIDEODRIVER");
    const bool driver_chosen = chosen_driver != nullptr && chosen_driver[0] != '\0';
    if (!driver_chosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (driver_chosen) {
            error = std::string("SDL video driver ") + chosen_driver +
                    " did not start: " + SDL_GetError();
        } else {
            const char* display = std::getenv("DISPLAY");
            error =
                display != nullptr && display[0] != '\0'
                    ? std::string("cannot open the X display ") + display + ": " + SDL_GetError()
                    : std::string("DISPLAY is not set");
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            if (wayland != nullptr && wayland[0] != '\0')
                error += "; for Wayland set SDL_VIDEODRIVER=wayland";
        }
        return false;
    }
    // The picture is scaled here, only where it changed, and X11 gets just
    // those rows: a renderer would redraw the whole window for a cursor
    // blink, which costs a software GL several milliseconds a frame.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    video_started_ = true;
    SDL_Rect desk{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &desk) != 0) SDL_GetDisplayBounds(0, &desk);
    const int k = start_window_multiple(desk.w, desk.h);
    window_ = SDL_CreateWindow(host_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * k,
                               480 * k, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        error = std::string("SDL could not open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, 120);
    SDL_StartTextInput();

    std::string audio_error;
    if (!audio_.open(audio_error))
        std::fprintf(stderr, "tavrek: no audio device (%s); the speaker stays silent\n",
                     audio_error.c_str());
    return true;
}

uint64_t SdlHost::clock_us() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
}

uint64_t SdlHost::monotonic_us() { return clock_us(); }

// ---------------------------------------------------------------- events

void SdlHost::pump() {
    if (exited_) return;
    drain_events();
    refresh(true);
    printer_.tick(clock_us());
    expire_status();
}

void SdlHost::drain_events() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) handle_event(ev);
    // A key's character comes in the same batch as the key; a text key left
    // without one was a dead key (its character comes with the next key).
    flush_pending_key();
}

void SdlHost::wait_events(uint64_t timeout_us) {
    SDL_Event ev;
    const int ms = static_cast<int>(std::clamp<uint64_t>((timeout_us + 999) / 1000, 1, 1000));
    if (SDL_WaitEventTimeout(&ev, ms)) handle_event(ev);
    drain_events();
}

void SdlHost::wait_for_key() {
    if (exited_) return;
    in_wait_ = true;
    keys_.feed();
    if (text_mode_now()) transcript_.at_wait(trimmed_screen_text());
    drain_events();
    refresh(false);
    if (!pc_input_pending()) wait_events(next_refresh_in_us(clock_us()));
    refresh(false);
    printer_.tick(clock_us());
    expire_status();
    in_wait_ = false;
    last_wait_us_ = clock_us();
}

void SdlHost::idle() {
    if (exited_) return;
    in_wait_ = true;
    keys_.feed();
    if (text_mode_now()) transcript_.at_wait(trimmed_screen_text());
    drain_events();
    refresh(false);
    if (!pc_input_pending()) {
        const uint64_t now = clock_us();
        const uint64_t next_tick = pc_us_of_tick(pc_ticks_at_us(now) + 1);
        wait_events(std::min(next_tick - now, next_refresh_in_us(now)));
    }
    refresh(false);
    printer_.tick(clock_us());
    expire_status();
    in_wait_ = false;
    last_wait_us_ = clock_us();
}

void SdlHost::clock_poll() {
    if (exited_) return;
    // The program spins on the clock (a note, a pause). Sleep a little, not
    // to the next tick: a wait reads the clock twice a tick ("note the tick,
    // then wait for it to change"), and sleeping to the tick at both reads
    // would make every note twice as long.
    const uint64_t now = clock_us();
    const uint64_t next_tick = pc_us_of_tick(pc_ticks_at_us(now) + 1);
    // A close while a note sounds asks the leave question, as at a key wait.
    in_wait_ = true;
    wait_events(std::min<uint64_t>(next_tick - now, 1000));
    refresh(false);
    in_wait_ = false;
    last_wait_us_ = clock_us();
}

void SdlHost::handle_event(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_QUIT:
            close_requested();
            break;
        case SDL_KEYDOWN:
            key_down(ev.key);
            break;
        case SDL_TEXTINPUT:
            text_input(ev.text.text);
            break;
        case SDL_WINDOWEVENT:
            window_stale_ = true;
            break;
        default:
            break;
    }
}

void SdlHost::close_requested() {
    const bool waiting = in_wait_ || clock_us() - last_wait_us_ < wait_grace_us;
    if (close_raised_ || !waiting) {
        // dos_exit flushes and closes the run files, then calls on_exit.
        closing_ = true;
        dos_exit(1);
    }
    close_raised_ = true;
    pc_raise_interrupt();
}

void SdlHost::deliver(uint16_t word) {
    keys_.press(word);
    close_raised_ = false;
}

void SdlHost::key_down(const SDL_KeyboardEvent& key) {
    flush_pending_key();
    swallow_text_ = false;
    const SDL_Keysym& k = key.keysym;
    const bool ctrl = (k.mod & KMOD_CTRL) != 0;
    const bool left_alt = (k.mod & KMOD_LALT) != 0;
    const bool right_alt = (k.mod & (KMOD_RALT | KMOD_MODE)) != 0;
    const KeyMods mods{(k.mod & KMOD_SHIFT) != 0, ctrl, left_alt || right_alt,
                       (k.mod & KMOD_CAPS) != 0};

    // Host keys always carry a modifier: the program reads the plain keys.
    if ((left_alt || right_alt) && !ctrl &&
        (k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER)) {
        if (key.repeat == 0) toggle_fullscreen();
        swallow_text_ = true;
        return;
    }
    if (ctrl && k.scancode == SDL_SCANCODE_F5) {
        if (key.repeat == 0) screenshot();
        return;
    }
    if (ctrl && k.scancode == SDL_SCANCODE_F8) {
        if (key.repeat == 0) toggle_mute();
        return;
    }

    const uint8_t scan_code = sdl_pc_scan_code(k);
    if (scan_code == 0) return;
    // Many laptops have no Pause key: Ctrl+Scroll Lock and Ctrl+C also break.
    if (ctrl && (k.scancode == SDL_SCANCODE_PAUSE || key_is_interrupt(scan_code, mods))) {
        pc_raise_interrupt();
        close_raised_ = false;
        swallow_text_ = true;
        return;
    }
    const bool keypad_digit =
        k.scancode >= SDL_SCANCODE_KP_1 && k.scancode <= SDL_SCANCODE_KP_PERIOD;
    const bool types_text = sdl_key_types_text(k.scancode) && !ctrl && !left_alt &&
                            (!keypad_digit || (k.mod & KMOD_NUM) != 0);
    if (types_text) {
        pending_scan_ = scan_code;
        pending_sym_ = k.sym;
        pending_fallback_ = 0;
        uint16_t word = 0;
        if (right_alt && key_word(scan_code, mods, word)) pending_fallback_ = word;
        return;
    }
    uint16_t word = 0;
    if (!key_word(scan_code, mods, word)) return;
    deliver(word);
    // With Ctrl or Alt the system may still send the key's character.
    swallow_text_ = ctrl || left_alt || right_alt;
}

void SdlHost::text_input(const char* text) {
    if (swallow_text_) {
        swallow_text_ = false;
        pending_scan_ = 0;
        return;
    }
    const std::string_view s(text);
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const size_t n = utf8_decode(s, i, cp);
        if (n == 0) break;
        i += n;
        // Right Alt is AltGr where it gives another character (@ on a
        // German Q key) and plain Alt where the key's own letter comes.
        if (pending_fallback_ != 0) {
            const bool own = cp == static_cast<char32_t>(pending_sym_) ||
                             (pending_sym_ >= 'a' && pending_sym_ <= 'z' &&
                              cp == static_cast<char32_t>(pending_sym_ - 'a' + 'A'));
            if (own) {
                deliver(pending_fallback_);
                pending_scan_ = 0;
                pending_fallback_ = 0;
                continue;
            }
        }
        const std::optional<uint16_t> word = key_word_for_code_point(cp, pending_scan_);
        if (!word) continue;
        pending_scan_ = 0;
        pending_fallback_ = 0;
        deliver(*word);
    }
    pending_scan_ = 0;
    pending_fallback_ = 0;
}

void SdlHost::flush_pending_key() {
    if (pending_scan_ != 0 && pending_fallback_ != 0) deliver(pending_fallback_);
    pending_scan_ = 0;
    pending_fallback_ = 0;
}

// ---------------------------------------------------------------- picture

uint64_t SdlHost::next_refresh_in_us(uint64_t now) const {
    if (pacer_.screen_changed())
        return std::max<uint64_t>(pacer_.until_interval_us(now, frame_us), 1);
    return std::min<uint64_t>(until_next_phase_us(now), 500'000);
}

void SdlHost::refresh(bool working) {
    if (window_ == nullptr) return;
    const uint64_t now = clock_us();
    // While the program computes, showing its progress takes at most a
    // fortieth of its time, however slow the display is.
    const uint64_t interval = working ? std::max(frame_us, refresh_cost_us_ * 40) : frame_us;
    if (!pacer_.interval_passed(now, interval)) return;
    const FramePhases phases = frame_phases_at(now);
    const bool changed = pacer_.screen_changed() || pacer_.phases_changed(phases);
    if (!changed && !window_stale_) return;
    const bool full = window_stale_ || !pacer_.have_frame();
    if (changed) {
        render_screen(next_, phases.blink_on, phases.cursor_on);
        std::swap(image_, next_);
        if (!image_.graphics) transcript_.shown(trimmed_screen_text());
    }
    draw(full);
    refresh_cost_us_ = clock_us() - now;
    pacer_.presented(now, phases);
    window_stale_ = false;
}

void SdlHost::draw(bool full) {
    SDL_Surface* win = SDL_GetWindowSurface(window_);
    if (win == nullptr) return;
    const PictureRect r = picture_rect_4_3(win->w, win->h);
    if (r.w <= 0 || r.h <= 0) return;
    const bool same_shape = next_.width == image_.width && next_.height == image_.height;
    if (!scaler_.configured_for(image_.width, image_.height, r.w, r.h) ||
        shadow_surface_ == nullptr || r.x != shown_.x || r.y != shown_.y) {
        scaler_.configure(image_.width, image_.height, r.w, r.h);
        shown_ = r;
        shadow_.assign(static_cast<size_t>(r.w) * static_cast<size_t>(r.h), 0xFF000000u);
        if (shadow_surface_ != nullptr) SDL_FreeSurface(shadow_surface_);
        shadow_surface_ = SDL_CreateRGBSurfaceWithFormatFrom(shadow_.data(), r.w, r.h, 32, r.w * 4,
                                                             SDL_PIXELFORMAT_ARGB8888);
        if (shadow_surface_ == nullptr) return;
        full = true;
    }
    uint32_t colours[16];
    argb_palette(image_, colours);
    if (std::memcmp(colours, colours_, sizeof colours) != 0) full = true;
    std::memcpy(colours_, colours, sizeof colours);

    // Native rows that differ from the picture shown before.
    std::vector<bool> dirty(static_cast<size_t>(image_.height), full || !same_shape);
    if (!full && same_shape) {
        const size_t w = static_cast<size_t>(image_.width);
        for (size_t y = 0; y < dirty.size(); ++y)
            dirty[y] = std::memcmp(&image_.pixels[y * w], &next_.pixels[y * w], w) != 0;
    }
    std::vector<SDL_Rect> rects;
    int y = 0;
    while (y < r.h) {
        auto needs = [&](int oy) {
            return dirty[static_cast<size_t>(scaler_.first_row(oy))] ||
                   dirty[static_cast<size_t>(scaler_.second_row(oy))];
        };
        if (!needs(y)) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < r.h && needs(end)) ++end;
        scaler_.scale_rows(image_, colours, y, end, &shadow_[static_cast<size_t>(y) * r.w],
                           static_cast<size_t>(r.w));
        SDL_Rect src{0, y, r.w, end - y};
        SDL_Rect dst{r.x, r.y + y, r.w, end - y};
        SDL_BlitSurface(shadow_surface_, &src, win, &dst);
        rects.push_back(dst);
        y = end;
    }
    if (full) {
        // The bars, then the whole window at once.
        const SDL_Rect bars[] = {{0, 0, win->w, r.y},
                                 {0, r.y + r.h, win->w, win->h - r.y - r.h},
                                 {0, r.y, r.x, r.h},
                                 {r.x + r.w, r.y, win->w - r.x - r.w, r.h}};
        for (const SDL_Rect& b : bars)
            if (b.w > 0 && b.h > 0) SDL_FillRect(win, &b, SDL_MapRGB(win->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window_);
    } else if (!rects.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
}

// ---------------------------------------------------------------- host keys

void SdlHost::screenshot() {
    // Blink and cursor as in their visible phase, so the file shows every
    // character whatever the moment of the key.
    ScreenImage shot;
    render_screen(shot, true, true);
    int out_w = 640, out_h = 480;
    SDL_GetWindowSizeInPixels(window_, &out_w, &out_h);
    const PictureRect r = picture_rect_4_3(out_w, out_h);
    std::string raw_path, shown_path, error;
    if (write_screenshot(capture_dir, shot, std::max(r.w, 4), std::max(r.h, 3), raw_path,
                         shown_path, error))
        std::fprintf(stderr, "tavrek: screenshot %s and %s\n", raw_path.c_str(),
                     shown_path.c_str());
    else std::fprintf(stderr, "tavrek: screenshot not written: %s\n", error.c_str());
}

void SdlHost::toggle_fullscreen() {
    if (!fullscreen_) SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Back in a window, SDL may keep the full screen's size as the window's
    // (without a window manager, or when it answers late): the picture would
    // be laid out for the full screen and cut off until the next resize.
    // Setting the size the window had makes SDL, X and the layout agree.
    if (!fullscreen_ && windowed_w_ > 0 && windowed_h_ > 0)
        SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
    window_stale_ = true;
}

void SdlHost::toggle_mute() {
    audio_.set_muted(!audio_.muted());
    title_.set_mark(audio_.muted() ? "[MUTED]" : "");
    update_title();
}

void SdlHost::show_note(const std::string& text) {
    if (exited_ || window_ == nullptr) return;
    title_.note(text, clock_us());
    update_title();
}

void SdlHost::status_message(const char* text) { show_note(text); }

// Shown with sound or without: a muted window, or one without a sound
// device, has no other sign of the month's verdict.
void SdlHost::quality_note(QualityVerdict verdict, int month) {
    show_note(quality_note_text(verdict, month));
}

void SdlHost::expire_status() {
    if (title_.expire(clock_us())) update_title();
}

void SdlHost::update_title() { SDL_SetWindowTitle(window_, title_.text().c_str()); }

// ---------------------------------------------------------------- exit

void SdlHost::on_exit(int /*status*/) {
    if (exited_) return;
    printer_.finish();
    // The screen the user last answered (the summary, at the end of a run)
    // and, when the program wrote more after it, the final one.
    if (text_mode_now()) transcript_.shown(trimmed_screen_text());
    audio_.close();
    std::fputs(transcript_.text("\n").c_str(), stdout);
    std::fflush(stdout);
    if (keep_last_screen_ && !closing_ && pc_exit_by_program() && !pc_terminate_requested())
        keep_last_screen();
    exited_ = true;
}

// A trainee who started the program from a launcher has no terminal to read
// the summary and the reminders in: the window shows them until a key or a
// close (or SIGINT, SIGTERM or SIGHUP from the terminal it was started from).
void SdlHost::keep_last_screen() {
    if (window_ == nullptr) return;
    title_.set_mark(ended_mark);
    title_.expire(UINT64_MAX);
    update_title();
    refresh(false);
    while (!pc_terminate_requested() && !pc_os_interrupt_requested()) {
        SDL_Event ev;
        if (!SDL_WaitEventTimeout(&ev, 100)) {
            refresh(false);
            continue;
        }
        if (ev.type == SDL_QUIT) return;
        if (ev.type == SDL_KEYDOWN && ev.key.repeat == 0 && !is_modifier(ev.key.keysym.scancode))
            return;
        if (ev.type == SDL_WINDOWEVENT) window_stale_ = true;
        refresh(false);
    }
}

void SdlHost::shut_down() {
    audio_.close();
    if (shadow_surface_ != nullptr) SDL_FreeSurface(shadow_surface_);
    shadow_surface_ = nullptr;
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_started_ = false;
}

}  // namespace

std::unique_ptr<Host> make_sdl_host(std::string& error, bool keep_last_screen) {
    auto host = std::make_unique<SdlHost>(keep_last_screen);
    if (!host->start(error)) return nullptr;
    return host;
}
