/*
 * Draws a one-line progress display on stderr. show turns the counts so far into a rate and a time
 * left, has progress_line lay them out for the terminal's width, and writes the result over the
 * previous line; finish erases it. Both return at once unless the bar was asked for and stderr is
 * a terminal.
 */
#include "study/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string progress_line(size_t done, size_t total, double cycles_per_second, double seconds_left,
                          int width) {
    char tail[96];
    std::string left = "--:--";
    if (std::isfinite(seconds_left) && seconds_left >= 0.0) {
        const long s = std::lround(seconds_left);
        char t[32];
        if (s >= 3600) std::snprintf(t, sizeof t, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
        else std::snprintf(t, sizeof t, "%ld:%02ld", s / 60, s % 60);
        left = t;
    }
    std::snprintf(tail, sizeof tail, " %zu/%zu scenarios  %.0f cycles/s  %s left", done, total,
                  cycles_per_second, left.c_str());
    // The bar takes what the tail leaves, kept within 10 to 40 cells; the 3 covers the brackets
    // and a spare cell. At width 79 a 41-character tail leaves 35, and 5 of 20 scenarios fill 8 of
    // them (8.75 cut down).
    const int bar =
        std::max(10, std::min(40, width - static_cast<int>(std::string(tail).size()) - 3));
    const int filled = total > 0
                           ? static_cast<int>(static_cast<double>(bar) * static_cast<double>(done) /
                                              static_cast<double>(total))
                           : bar;
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(bar - filled), ' ') + "]" + tail;
}

ProgressBar::ProgressBar(bool on, size_t scenarios, int64_t cycles)
    : on_(on && isatty(STDERR_FILENO)),
      total_(scenarios),
      cycles_(cycles),
      start_(std::chrono::steady_clock::now()) {}

void ProgressBar::show(size_t done, int64_t cycles_seen) {
    if (!on_) return;
    // Short scenarios end by the thousand a second: a few lines a second do.
    const auto now = std::chrono::steady_clock::now();
    // The last count skips the throttle, so the full bar is drawn however soon it follows the line
    // before.
    if (done < total_ && now - drawn_ < std::chrono::milliseconds(100)) return;
    drawn_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0.0 ? static_cast<double>(cycles_seen) / seconds : 0.0;
    const double left_cycles = static_cast<double>(total_) * static_cast<double>(cycles_) -
                               static_cast<double>(cycles_seen);
    // Without a rate yet the time is NAN, which progress_line shows as --:--.
    const double left = rate > 0.0 ? std::max(0.0, left_cycles) / rate : NAN;
    winsize ws{};
    const int width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
    std::fprintf(stderr, "\r%s\033[K", progress_line(done, total_, rate, left, width - 1).c_str());
    std::fflush(stderr);
}

void ProgressBar::finish() {
    if (!on_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}
