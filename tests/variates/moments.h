// Sample mean and variance of many draws, for the distribution checks.
#pragma once

#include <cmath>
#include <functional>

struct Moments {
    double mean = 0.0;
    double variance = 0.0;
};

inline Moments sample_moments(int count, const std::function<double()>& draw) {
    double sum = 0.0, sum_sq = 0.0;
    for (int i = 0; i < count; ++i) {
        const double v = draw();
        sum += v;
        sum_sq += v * v;
    }
    const double mean = sum / count;
    return Moments{mean, (sum_sq - count * mean * mean) / (count - 1)};
}
