// tavrek-study's command line, with the entry that runs a scenario given,
// so that tests can run the program's whole logic with a stand-in.
#ifndef TAVREK_STUDY_STUDY_MAIN_H
#define TAVREK_STUDY_STUDY_MAIN_H

#include "study/entry.h"

// Exit status: 0 done; 1 an output could not be written; 2 a bad command
// line or input, with nothing written.
int study_main(int argc, char** argv, ScenarioRunner runner);

#endif
