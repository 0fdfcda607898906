// tavrek-study: many scenarios of the trainer side by side on every core,
// each through the trainer's own batch replay.
#include "rundriver/scenario_run.h"
#include "study/study_main.h"

int main(int argc, char** argv) { return study_main(argc, argv, run_scenario); }
