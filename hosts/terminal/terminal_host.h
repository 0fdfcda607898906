// The terminal front end of the emulated PC: for a plain terminal and SSH.
// Text modes cell for cell in colour, the CGA graphics screen through
// libchafa (sixel, kitty graphics or block symbols), keys through ncurses
// and terminfo, the speaker as a square wave or the terminal bell.
//
// Host settings from the environment (the emulated machine's, not the
// program's): TAVREK_TERMINAL_GRAPHICS = symbols | sixel | kitty overrides
// the detected graphics protocol; TAVREK_TERMINAL_SYMBOLS = sextant |
// quadrant | half | ascii the symbols; TAVREK_PRINTER as for every host.
#ifndef TAVREK_HOSTS_TERMINAL_TERMINAL_HOST_H
#define TAVREK_HOSTS_TERMINAL_TERMINAL_HOST_H

#include <memory>
#include <string>

#include "pc/host.h"

// Takes over the terminal on stdin/stdout (both must be terminals): the
// alternate screen, raw keys. Null with the reason in `error` when it cannot
// (no terminal, unknown TERM). The terminal is given back on every exit.
std::unique_ptr<Host> make_terminal_host(std::string& error);

#endif
