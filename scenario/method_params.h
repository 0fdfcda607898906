// The method parameter files: the constants of the chosen method, read once
// after the method question.
#ifndef TAVREK_SCENARIO_METHOD_PARAMS_H
#define TAVREK_SCENARIO_METHOD_PARAMS_H

#include "estimators/records.h"  // MethodParams

// Reads QMP-PARM.SET (method 'Q') or TELSPARM.SET (any other letter) from the
// current directory into that method's fields of params, and sets
// signal_speed to the file's last value. Missing lines, lines without a
// number and values that are not finite take the defaults. Cannot fail.
void read_method_params(char method, MethodParams& params, double& signal_speed);

#endif
