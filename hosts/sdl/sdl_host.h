// The desktop window: the emulated PC's screen, keyboard, speaker and
// printer on SDL2. No SDL type leaves hosts/sdl/.
#ifndef TAVREK_HOSTS_SDL_SDL_HOST_H
#define TAVREK_HOSTS_SDL_SDL_HOST_H

#include <memory>
#include <string>

#include "pc/host.h"

// Opens the window. Returns null with the cause in `error` (one line, no
// program name) when SDL's video cannot start. A missing audio device is
// not an error: the host says so on stderr and stays silent.
// `keep_last_screen`: after the program ended, the window shows its last
// screen until a key or a close (the program's own window, not a test's).
std::unique_ptr<Host> make_sdl_host(std::string& error, bool keep_last_screen = false);

#endif
