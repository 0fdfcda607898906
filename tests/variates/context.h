// The numeric context that a test file's cases share, back to its start
// value before each case.
#ifndef TAVREK_TESTS_VARIATES_CONTEXT_H
#define TAVREK_TESTS_VARIATES_CONTEXT_H

#include "variates/variates.h"

inline VariatesState variates;
inline void variates_reset_for_tests() { variates = VariatesState{}; }

#endif
