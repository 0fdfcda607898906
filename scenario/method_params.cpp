#include "scenario/method_params.h"

#include <cmath>
#include <cstdio>

namespace {

// One line of the file, or a 254-character piece of a longer one. Any bytes
// are safe: fgets stops at the buffer's end and always terminates it.
// Returns false at the end of the file.
bool read_piece(std::FILE* f, char (&line)[255]) {
    return std::fgets(line, sizeof line, f) != nullptr;
}

// The value at the start of the next line; the default when the line is
// missing, holds no number, or holds one that is not finite.
double next_value(std::FILE* f, double fallback) {
    char line[255];
    if (f == nullptr || !read_piece(f, line)) return fallback;
    double v = 0.0;
    if (std::sscanf(line, "%lf", &v) != 1 || !std::isfinite(v)) return fallback;
    return v;
}

}  // namespace

void read_method_params(char method, MethodParams& params, double& signal_speed) {
    const MethodParams defaults{};
    if (method == 'Q') {
        std::FILE* f = std::fopen("QMP-PARM.SET", "r");
        params.qmp_c1 = next_value(f, defaults.qmp_c1);
        params.qmp_c2 = next_value(f, defaults.qmp_c2);
        next_value(f, 0.0);  // line 3: read past
        params.qmp_c4 = next_value(f, defaults.qmp_c4);
        params.qmp_c5 = next_value(f, defaults.qmp_c5);
        next_value(f, 0.0);  // line 6: read past
        params.qmp_c7 = next_value(f, defaults.qmp_c7);
        if (f != nullptr) std::fclose(f);
        signal_speed = params.qmp_c7;
    } else {
        std::FILE* f = std::fopen("TELSPARM.SET", "r");
        params.telsar_c1 = next_value(f, defaults.telsar_c1);
        params.telsar_c2 = next_value(f, defaults.telsar_c2);
        params.telsar_c3 = next_value(f, defaults.telsar_c3);
        params.telsar_c4 = next_value(f, defaults.telsar_c4);
        params.telsar_c5 = next_value(f, defaults.telsar_c5);
        if (f != nullptr) std::fclose(f);
        signal_speed = params.telsar_c5;
    }
}
