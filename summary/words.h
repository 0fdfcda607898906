// The summary as rows of values for the host's text lines (a table beside
// the screen), printed as the summary prints them.
#ifndef TAVREK_SUMMARY_WORDS_H
#define TAVREK_SUMMARY_WORDS_H

#include "summary/coverage_files.h"

void say_summary(const CoverageReport& report);

#endif
