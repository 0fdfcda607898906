// The progress bar on a terminal: scenarios done, cycles a second, time
// left. Silent when stderr is not a terminal.
#ifndef TAVREK_STUDY_PROGRESS_H
#define TAVREK_STUDY_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// The bar's line for these counts, without its carriage return.
std::string progress_line(size_t done, size_t total, double cycles_per_second, double seconds_left,
                          int width);

class ProgressBar {
  public:
    // `on` false: never draws. `cycles` per scenario, for the time left.
    ProgressBar(bool on, size_t scenarios, int64_t cycles);
    void show(size_t done, int64_t cycles_seen);
    void finish();  // clears the line

  private:
    bool on_ = false;
    size_t total_ = 0;
    int64_t cycles_ = 0;
    std::chrono::steady_clock::time_point start_, drawn_;
};

#endif
