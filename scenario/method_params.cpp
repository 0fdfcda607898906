/*
 * Loads a method's constants from a text file with one number per line, and tests whether they
 * still allow a rating. The ways of reading meet in read_method_params_stream, where each
 * next_value call uses up one line, so the order of the calls is the file's layout. The test rates
 * a fixed series of periods and, if that fails, puts back one default at a time to find the
 * constant to blame.
 */
#include "scenario/method_params.h"

#include <cmath>
#include <cstdio>

#include "estimators/estimators.h"
#include "scenario/record_file.h"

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
    // A null stream gives the fallback for each value, so a file that could not be opened needs no
    // path of its own.
    if (f == nullptr || !read_piece(f, line)) return fallback;
    double v = 0.0;
    // Text after the number is ignored: "0.5 limit" gives 0.5.
    if (std::sscanf(line, "%lf", &v) != 1 || !std::isfinite(v)) return fallback;
    return v;
}

}  // namespace

namespace {

// Ties a constant to the file line named in the message. The line must agree with the reading
// order in read_method_params_stream.
struct Constant {
    const char* name;
    int line;
    // A pointer to member, so that one loop can reset whichever constant an entry names in a copy
    // of the parameters.
    double MethodParams::*field;
};

constexpr Constant qmp_constants[] = {{"qmp_c1", 1, &MethodParams::qmp_c1},
                                      {"qmp_c2", 2, &MethodParams::qmp_c2},
                                      {"qmp_c4", 4, &MethodParams::qmp_c4},
                                      {"qmp_c5", 5, &MethodParams::qmp_c5}};
constexpr Constant telsar_constants[] = {{"telsar_c1", 1, &MethodParams::telsar_c1},
                                         {"telsar_c2", 2, &MethodParams::telsar_c2},
                                         {"telsar_c3", 3, &MethodParams::telsar_c3},
                                         {"telsar_c4", 4, &MethodParams::telsar_c4}};

bool trial_rates(const EstimatorsState& e, char method, const MethodParams& params) {
    EstimatorsState trial;
    trial.params = params;
    // The floor is carried over so that the trial rates under the same one as the run.
    trial.pvar_floor = e.pvar_floor;
    constexpr double defects[] = {3, 5, 2, 4, 6, 9};
    constexpr double expectancy[] = {4, 4, 4, 4, 4, 4};
    Rating rating;
    // The 6 must match the length of both arrays.
    return rate_period(trial, 6, defects, expectancy, method, rating) != rating_impossible;
}

}  // namespace

bool method_params_can_rate(const EstimatorsState& e, char method, char* message, size_t size) {
    if (size > 0) message[0] = '\0';
    const MethodParams& params = e.params;
    if (trial_rates(e, method, params)) return true;
    const char* file = method_params_file_name(method);
    const MethodParams defaults{};
    // Both tables need the same number of entries: only then does the conditional yield an array
    // the loop can walk.
    for (const Constant& c : method == 'Q' ? qmp_constants : telsar_constants) {
        // Each try starts again from the file's values, so exactly one constant differs. If two
        // are bad and neither default helps alone, the loop ends and the message blames them
        // together.
        MethodParams mended = params;
        mended.*c.field = defaults.*c.field;
        if (!trial_rates(e, method, mended)) continue;
        std::snprintf(message, size,
                      "\n\t%s line %d: %s = %g makes every rating impossible;"
                      "\n\tsuch periods are shown as not rated (N).\n",
                      file, c.line, c.name, params.*c.field);
        return false;
    }
    std::snprintf(message, size,
                  "\n\tThe constants of %s together make every rating impossible;"
                  "\n\tsuch periods are shown as not rated (N).\n",
                  file);
    return false;
}

const char* method_params_file_name(char method) {
    return method == 'Q' ? "QMP-PARM.SET" : "TELSPARM.SET";
}

namespace {

// Only a regular file is read: a named pipe there would hang the run.
int read_method_params_from(const char* path, char method, MethodParams& params,
                            double& signal_speed) {
    int error = 0;
    std::FILE* f = open_regular_for_reading(path, error);
    // Called even when the open failed, so that the method's fields and signal_speed are set to
    // defaults before the error is returned.
    read_method_params_stream(f, method, params, signal_speed);
    if (f == nullptr) return error;
    std::fclose(f);
    return 0;
}

}  // namespace

bool read_method_params_file(const char* path, char method, MethodParams& params,
                             double& signal_speed) {
    return read_method_params_from(path, method, params, signal_speed) == 0;
}

void read_method_params_stream(std::FILE* f, char method, MethodParams& params,
                               double& signal_speed) {
    const MethodParams defaults{};
    if (method == 'Q') {
        params.qmp_c1 = next_value(f, defaults.qmp_c1);
        params.qmp_c2 = next_value(f, defaults.qmp_c2);
        next_value(f, 0.0);  // line 3: read past
        params.qmp_c4 = next_value(f, defaults.qmp_c4);
        params.qmp_c5 = next_value(f, defaults.qmp_c5);
        next_value(f, 0.0);  // line 6: read past
        params.qmp_c7 = next_value(f, defaults.qmp_c7);
        signal_speed = params.qmp_c7;
    } else {
        params.telsar_c1 = next_value(f, defaults.telsar_c1);
        params.telsar_c2 = next_value(f, defaults.telsar_c2);
        params.telsar_c3 = next_value(f, defaults.telsar_c3);
        params.telsar_c4 = next_value(f, defaults.telsar_c4);
        params.telsar_c5 = next_value(f, defaults.telsar_c5);
        signal_speed = params.telsar_c5;
    }
}

int read_method_params(char method, MethodParams& params, double& signal_speed) {
    return read_method_params_from(method_params_file_name(method), method, params, signal_speed);
}
