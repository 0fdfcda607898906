// The chart display: the box chart frame on the graphics screen and the period
// cycle that fills it. Entered once, when the run passes its second quit
// point, with the records of scenario/records.h filled; it never returns
// (every run ends in the summary's exit).
#ifndef TAVREK_CHART_CHART_H
#define TAVREK_CHART_CHART_H

[[noreturn]] void chart_display();

#endif
