#include "graphics/graphics.h"

#include <cmath>

#include "pc/pc.h"

constinit GraphicsState graphics{};

void graphics_reset_for_tests() { graphics = GraphicsState{}; }

int16_t gr_saturate16(double v) {
    if (std::isnan(v)) return INT16_MIN;
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<int16_t>(v);
}
