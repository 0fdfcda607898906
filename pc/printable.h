// A value from outside (an environment variable, a script's text, a file
// name), fit to be written to a terminal in a message: at most `limit`
// bytes, control characters as '?'. Apart from pc.h, for files that also
// include curses.
#ifndef TAVREK_PC_PRINTABLE_H
#define TAVREK_PC_PRINTABLE_H

#include <cstddef>
#include <string>

std::string pc_printable(const char* text, size_t limit = 200);

#endif
