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
std::unique_ptr<Host> make_sdl_host(std::string& error);

#endif
