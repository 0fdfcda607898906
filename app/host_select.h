// The choice of the emulated PC's front end, from the environment: the
// machine's setting, not the program's (which takes no arguments).
#ifndef TAVREK_APP_HOST_SELECT_H
#define TAVREK_APP_HOST_SELECT_H

#include <memory>
#include <string>

class Host;

// TAVREK_HOST = headless | sdl | terminal. Unset or empty: sdl when DISPLAY
// or WAYLAND_DISPLAY is set and SDL video starts, else terminal when stdin and
// stdout are terminals. Null with a one-line message in `error` when no host
// can be had (the program then ends with status 2).
std::unique_ptr<Host> make_host_from_env(std::string& error);

#endif
