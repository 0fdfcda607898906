#include "variates/variates.h"

#include <cmath>

namespace {

// Truncation toward zero, saturating instead of overflowing.
int32_t truncate_to_int32(double v) {
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Ahrens-Dieter GS for a shape 0 < a < 1.
double fractional_part(VariatesState& v, double a, int16_t& seed) {
    const double b = 1.0 + a / std::exp(1.0);
    for (;;) {
        const double u1 = variates_draw(v, seed);
        const double p = b * u1;
        if (p <= 1.0) {
            const double x = std::pow(p, 1.0 / a);
            const double u2 = variates_draw(v, seed);
            if (std::exp(-x) > u2) return x;
        } else {
            const double x = -std::log((b - p) / a);
            const double u2 = variates_draw(v, seed);
            if (std::pow(x, a - 1.0) > u2) return x;
        }
    }
}

// Rejection with a Lorentzian comparison function, for a whole shape >= 6.
double integer_part_by_rejection(VariatesState& v, int32_t ia, int16_t& seed) {
    const double m = static_cast<double>(ia) - 1.0;
    const double s = std::sqrt(2.0 * m + 1.0);
    for (;;) {
        double w1, w2;
        // w1 == 0 (a deviate of exactly 0.5) would make t infinite; it is
        // drawn again like a pair outside the unit circle.
        do {
            w1 = 2.0 * static_cast<double>(variates_draw(v, seed)) - 1.0;
            w2 = 2.0 * static_cast<double>(variates_draw(v, seed)) - 1.0;
        } while (w1 * w1 + w2 * w2 > 1.0 || w1 == 0.0);
        const double t = w2 / w1;
        const double y = s * t + m;
        if (y <= 0.0) continue;
        const double q = (1.0 + t * t) * std::exp(m * std::log(y / m) - s * t);
        const double u = variates_draw(v, seed);
        if (u > q) continue;
        return y;
    }
}

}  // namespace

double GAMSUM(VariatesState& v, double shape, int16_t& seed) {
    if (!(shape > 0.0)) {
        v.console("\n\nIllegal call to GAMSUM; non-positive SHAPE.\n\n");
        return -1.0;
    }
    const int32_t ia = truncate_to_int32(shape);
    const double a = shape - ia;
    double x = 0.0;
    if (a > 0.0) x = fractional_part(v, a, seed);
    double y = 0.0;
    if (ia >= 1 && ia <= 5) {
        double product = 1.0;
        for (int32_t i = 0; i < ia; ++i) product *= variates_draw(v, seed);
        y = -std::log(product);
    } else if (ia >= 6) {
        y = integer_part_by_rejection(v, ia, seed);
    }
    return y + x;
}
