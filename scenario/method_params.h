// The method parameter files: the constants of the chosen method, read once
// after the method question.
#ifndef TAVREK_SCENARIO_METHOD_PARAMS_H
#define TAVREK_SCENARIO_METHOD_PARAMS_H

#include <cstddef>
#include <cstdio>

#include "estimators/estimators.h"  // EstimatorsState, MethodParams

// Reads QMP-PARM.SET (method 'Q') or TELSPARM.SET (any other letter) from the
// current directory into that method's fields of params, and sets
// signal_speed to the file's last value. Missing lines, lines without a
// number and values that are not finite take the defaults. Never stops the
// run; returns 0, or why the file could not be read (errno, ENOENT when there
// is none, or record_error_not_regular when it is no regular file).
int read_method_params(char method, MethodParams& params, double& signal_speed);

// Whether the method's constants in e.params let a period be rated:
// a trial rating of six periods (expectancy 4, nonconformances 3 5 2 4 6 9)
// must come out finite. When it does not, `message` (a line for the
// parameter window, "" otherwise) names the constant and the file line that
// break it: the first whose default mends the trial. The trials rate in
// contexts of their own: e is left as it was.
bool method_params_can_rate(const EstimatorsState& e, char method, char* message, size_t size);

// The parameter file of a method letter: QMP-PARM.SET for 'Q', TELSPARM.SET
// for any other.
const char* method_params_file_name(char method);

// As read_method_params, from the file at `path`. False when it cannot be
// opened or is no regular file (every field of the method then takes its
// default).
bool read_method_params_file(const char* path, char method, MethodParams& params,
                             double& signal_speed);
// As read_method_params, from an open stream (null: none, every field of
// the method takes its default).
void read_method_params_stream(std::FILE* f, char method, MethodParams& params,
                               double& signal_speed);

#endif
