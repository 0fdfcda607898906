// The estimators' context that a test file's cases share, back to its start
// value before each case.
#ifndef TAVREK_TESTS_ESTIMATORS_CONTEXT_H
#define TAVREK_TESTS_ESTIMATORS_CONTEXT_H

#include "estimators/estimators.h"

inline EstimatorsState estimators;
inline void estimators_reset_for_tests() { estimators = EstimatorsState{}; }

#endif
