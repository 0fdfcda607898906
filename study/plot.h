// The study's plot: a nested-loop plot of every scenario's overall
// coverage, in scenario order, with the factors that vary drawn as steps
// beneath it. One list of shapes, drawn as SVG and as PNG alike.
#ifndef TAVREK_STUDY_PLOT_H
#define TAVREK_STUDY_PLOT_H

#include <string>
#include <vector>

struct PlotShape {
    enum Kind { Line, Dot, Text } kind = Line;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // a dot's centre is x1, y1
    int colour = 0;                         // index into plot_colours
    bool dashed = false;
    int anchor = 0;  // text: -1 start, 0 middle, 1 end
    std::string text;
};

struct StudyPlot {
    int width = 0, height = 0;
    std::vector<PlotShape> shapes;
};

// The plot of a study's table text (its "all" rows).
StudyPlot study_plot(const std::string& table);

// As an SVG 1.1 document.
std::string plot_svg(const StudyPlot& plot);

// As a PNG file at `path`, its text in the 8 x 8 console font. False with
// the reason in error.
bool write_plot_png(const std::string& path, const StudyPlot& plot, std::string& error);

#endif
