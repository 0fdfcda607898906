// Stands in for the chart display until it is built: the run passes its
// second quit point and ends cleanly.
#include "chart/chart.h"

#include "pc/pc.h"
#include "rundriver/answers.h"

void chart_display() {
    console_write("\r\ntavrek: the chart display is not there yet; the run ends here.\r\n");
    dos_exit(0);
}
