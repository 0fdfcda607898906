#include <algorithm>
#include <array>
#include <cstddef>

#include "estimators/estimators.h"

namespace {

// Percentiles of the unit-scale gamma distribution at 54 shapes, exactly as
// tabulated (some differ from the exactly rounded values in the last digit
// or two). 1e-10 stands in for anything smaller.
struct PercentileRow {
    double shape, p5, p95;
};
constexpr PercentileRow table[54] = {
    {0.002, 1e-10, 1e-10},        {0.004, 1e-10, 1.51938e-06},  {0.007, 1e-10, 0.000371221},
    {0.01, 1e-10, 0.00336277},    {0.014, 1e-10, 0.0147714},    {0.023, 1e-10, 0.0655062},
    {0.034, 1e-10, 0.146382},     {0.05, 1e-10, 0.265935},      {0.08, 1e-10, 0.465204},
    {0.13, 1e-10, 0.733569},      {0.2, 2.03921e-07, 1.03053},  {0.22, 8.06822e-07, 1.10486},
    {0.24, 2.54353e-06, 1.17578}, {0.27, 1.03841e-05, 1.27678}, {0.3, 3.21103e-05, 1.37235},
    {0.33, 8.1121e-05, 1.46341},  {0.36, 0.000176096, 1.55065}, {0.39, 0.000340153, 1.63462},
    {0.42, 0.000599446, 1.71575}, {0.45, 0.000981597, 1.7944},  {0.49, 0.00172985, 1.8959},
    {0.53, 0.0028073, 1.99404},   {0.58, 0.0046997, 2.11268},   {0.64, 0.00788325, 2.24998},
    {0.72, 0.013846, 2.42592},    {0.8, 0.0218975, 2.59514},    {0.9, 0.0349594, 2.79896},
    {1, 0.0512933, 2.99573},      {1.14, 0.0793681, 3.26161},   {1.31, 0.120925, 3.5724},
    {1.54, 0.188537, 3.97648},    {1.9, 0.316012, 4.58081},     {2.4, 0.526793, 5.37978},
    {3, 0.817691, 6.29579},       {3.8, 1.25148, 7.4675},       {4.8, 1.84587, 8.87719},
    {6.3, 2.81195, 10.9147},      {8.1, 4.05147, 13.2776},      {11, 6.16901, 16.9622},
    {15, 9.24633, 21.8865},       {20, 13.2546, 27.8792},       {28, 19.9006, 37.2342},
    {39, 29.327, 49.8085},        {56, 44.2852, 68.8507},       {85, 70.4246, 100.712},
    {130, 111.831, 149.305},      {195, 172.613, 218.523},      {330, 300.699, 360.438},
    {530, 492.709, 568.427},      {900, 851.229, 949.908},      {1600, 1534.78, 1666.36},
    {3100, 3008.99, 3192.15},     {6500, 6367.96, 6633.18},     {10000, 9836.09, 10165.1},
};

// The differences of the shapes of rows k-2 .. k+1 that the cubic divides
// by. Exact: the same subtractions of the same doubles, done once.
struct Spans {
    double s10, s20, s30, s21, s31, s32;
};
constexpr std::array<Spans, 54> spans_of_rows() {
    std::array<Spans, 54> spans{};
    for (int k = 2; k < 53; ++k) {
        const double x0 = table[k - 2].shape, x1 = table[k - 1].shape;
        const double x2 = table[k].shape, x3 = table[k + 1].shape;
        spans[k] = Spans{x1 - x0, x2 - x0, x3 - x0, x2 - x1, x3 - x1, x3 - x2};
    }
    return spans;
}
constexpr std::array<Spans, 54> spans = spans_of_rows();

// Neville-Aitken cubic through rows k-2 .. k+1 of one column, at shape.
template <double PercentileRow::*column>
double interpolate(int k, double shape) {
    const double x0 = table[k - 2].shape, x1 = table[k - 1].shape;
    const double x2 = table[k].shape, x3 = table[k + 1].shape;
    const double y0 = table[k - 2].*column, y1 = table[k - 1].*column;
    const double y2 = table[k].*column, y3 = table[k + 1].*column;
    const double d0 = x0 - shape, d1 = x1 - shape, d2 = x2 - shape, d3 = x3 - shape;
    const Spans& s = spans[static_cast<size_t>(k)];
    const double P01 = (y0 * d1 - y1 * d0) / s.s10;
    const double P02 = (y0 * d2 - y2 * d0) / s.s20;
    const double P03 = (y0 * d3 - y3 * d0) / s.s30;
    const double P012 = (P01 * d2 - P02 * d1) / s.s21;
    const double P013 = (P01 * d3 - P03 * d1) / s.s31;
    return (P012 * d3 - P013 * d2) / s.s32;
}

constexpr bool shapes_increase() {
    for (int k = 1; k < 54; ++k)
        if (!(table[k - 1].shape < table[k].shape)) return false;
    return true;
}
static_assert(shapes_increase(), "the bracket search needs increasing shapes");

// The bracket row k, always 2 to 52 (rows k-2 to k+1 are used). Below row
// 32's shape: the first row from 2 on whose shape is at least the given one,
// 32 if none (the row before lies below it). Otherwise: the first row after
// 32 whose shape lies above it, 52 if none. These are what stepping down
// from 31 and up from 33 find; a binary search finds them in fewer steps.
int bracket_row(double shape) {
    if (shape < table[32].shape)
        return static_cast<int>(
            std::lower_bound(table + 2, table + 32, shape,
                             [](const PercentileRow& r, double s) { return r.shape < s; }) -
            table);
    // Not a number: no row is at most it, and nothing is interpolated.
    if (!(shape >= table[32].shape)) return 33;
    return static_cast<int>(
        std::upper_bound(table + 33, table + 52, shape,
                         [](double s, const PercentileRow& r) { return s < r.shape; }) -
        table);
}

}  // namespace

int16_t gamma_percentiles(double shape, double rate, double& q5, double& q95) {
    const int16_t result = rate < 0.00001 ? -1 : 0;
    const int k = bracket_row(shape);
    q95 = 0.0;
    q5 = 0.0;
    if (shape > 0.006) {
        q95 = interpolate<&PercentileRow::p95>(k, shape) / rate;
        if (shape > 0.2) q5 = interpolate<&PercentileRow::p5>(k, shape) / rate;
    }
    return result;
}
