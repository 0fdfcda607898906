// The trainer's non-interactive entry as the study calls it: one scenario,
// replayed from its .sim bytes, on the calling thread.
#ifndef TAVREK_STUDY_ENTRY_H
#define TAVREK_STUDY_ENTRY_H

#include "rundriver/scenario_run.h"

// The entry itself (run_scenario), or a stand-in in tests.
using ScenarioRunner = ScenarioRunResult (*)(const ScenarioRunInput& input);

#endif
