// tavrek-study with the stand-in entry, for the recipes' tests where the
// trainer's entry is not built.
#include "study/study_main.h"
#include "tests/study/fake_entry.h"

int main(int argc, char** argv) { return study_main(argc, argv, fake_run_scenario); }
