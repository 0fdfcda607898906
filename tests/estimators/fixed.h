// Values printed as C's printf prints them, to compare with known figures.
#ifndef TAVREK_TESTS_ESTIMATORS_FIXED_H
#define TAVREK_TESTS_ESTIMATORS_FIXED_H

#include <cstdio>
#include <string>

inline std::string fixed(double v, int decimals = 6) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

#endif
