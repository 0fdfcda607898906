// What the estimators keep of a window's expectancies between ratings: the
// cycles rate the same windows of expectancies again and again, with new
// counts. An entry is found by everything its values depend on.
#ifndef TAVREK_ESTIMATORS_WINDOW_CACHE_H
#define TAVREK_ESTIMATORS_WINDOW_CACHE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "estimators/estimators.h"

// The expectancies an entry was computed from. Doubles compare equal only
// when they hold the same value (0.0 and -0.0 are both skipped alike), and a
// NaN never matches, so its window is computed afresh every time.
inline bool same_expectancies(const std::vector<double>& kept, int16_t n,
                              const double* expectancy) {
    if (kept.size() != static_cast<size_t>(n)) return false;
    for (int t = 0; t < n; ++t)
        if (!(kept[static_cast<size_t>(t)] == expectancy[t])) return false;
    return true;
}

// A batch's windows usually lie in one common table of rows (the cycles'
// period table): its first row in each role, for first_row.
inline RatingWindow lowest_rows(int count, const RatingWindow* windows) {
    const auto lower = [](const double* a, const double* b) { return std::less<>{}(a, b); };
    RatingWindow lowest = windows[0];
    for (int i = 1; i < count; ++i) {
        if (lower(windows[i].defects, lowest.defects)) lowest.defects = windows[i].defects;
        if (lower(windows[i].expectancy, lowest.expectancy))
            lowest.expectancy = windows[i].expectancy;
    }
    return lowest;
}

// A window's first row in the common table of `lowest`, or -1 when its
// rows lie elsewhere or beyond the table's first `rows` rows (then nothing
// of it is shared with the other windows).
inline int first_row(const RatingWindow& w, const RatingWindow& lowest, int rows) {
    const auto at = [](const double* p) { return reinterpret_cast<uintptr_t>(p); };
    const uintptr_t bytes = at(w.defects) - at(lowest.defects);
    if (at(w.defects) < at(lowest.defects) || bytes % sizeof(double) != 0 ||
        at(w.expectancy) < at(lowest.expectancy) ||
        at(w.expectancy) - at(lowest.expectancy) != bytes || w.n < 1)
        return -1;
    const uintptr_t row = bytes / sizeof(double);
    return row + static_cast<uintptr_t>(w.n) <= static_cast<uintptr_t>(rows) ? static_cast<int>(row)
                                                                             : -1;
}

// The windows seen lately, looked up from the one after the last found (the
// cycles rate their windows in the same order every time), the oldest
// replaced first.
template <typename Window, int capacity>
class WindowCache {
  public:
    // The entry that `matches`, or one made afresh by `compute`.
    template <typename Matches, typename Compute>
    Window& find(Matches matches, Compute compute) {
        for (int i = 0; i < used_; ++i) {
            const int at = (last_ + 1 + i) % used_;
            if (matches(entries_[at])) {
                last_ = at;
                return entries_[at];
            }
        }
        last_ = next_;
        next_ = (next_ + 1) % capacity;
        if (used_ < capacity) ++used_;
        compute(entries_[last_]);
        return entries_[last_];
    }

  private:
    Window entries_[capacity];
    int used_ = 0, next_ = 0, last_ = 0;
};

#endif
