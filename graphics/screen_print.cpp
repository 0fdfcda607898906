/*
 * Holds the shared print state and its reset.
 */
#include "graphics/screen_print.h"

// Constant-initialised, so ready before any dynamic initialiser runs.
constinit ScreenPrintState screen_print{};

void screen_print_reset_for_tests() { screen_print = ScreenPrintState{}; }
