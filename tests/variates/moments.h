// Sample mean and variance of many draws, for the distribution checks.
#ifndef TAVREK_TESTS_VARIATES_MOMENTS_H
#define TAVREK_TESTS_VARIATES_MOMENTS_H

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

#endif
