#include "app/host_select.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "pc/host.h"

#ifdef TAVREK_HAVE_HEADLESS_HOST
#include "hosts/headless/headless_host.h"
#endif
#ifdef TAVREK_HAVE_SDL_HOST
#include "hosts/sdl/sdl_host.h"
#endif
#ifdef TAVREK_HAVE_TERMINAL_HOST
#include "hosts/terminal/terminal_host.h"
#endif
#ifdef TAVREK_HAVE_WEB_HOST
#include "hosts/web/web_host.h"
#endif

namespace {

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

std::unique_ptr<Host> headless_host(std::string& error) {
#ifdef TAVREK_HAVE_HEADLESS_HOST
    return make_headless_host_from_env(error);
#else
    error = "tavrek: the headless host is not built yet";
    return nullptr;
#endif
}

std::unique_ptr<Host> sdl_host(std::string& error) {
#ifdef TAVREK_HAVE_SDL_HOST
    return make_sdl_host(error);
#else
    error = "tavrek: the sdl host is not built yet";
    return nullptr;
#endif
}

std::unique_ptr<Host> terminal_host(std::string& error) {
#ifdef TAVREK_HAVE_TERMINAL_HOST
    return make_terminal_host(error);
#else
    error = "tavrek: the terminal host is not built yet";
    return nullptr;
#endif
}

}  // namespace

std::unique_ptr<Host> make_host_from_env(std::string& error) {
    const char* chosen = std::getenv("TAVREK_HOST");
#ifdef TAVREK_HAVE_WEB_HOST
    // The web build runs in a page, or headless in node for the tests.
    if (chosen != nullptr && std::strcmp(chosen, "headless") == 0) return headless_host(error);
    return make_web_host();
#endif
    if (chosen != nullptr && chosen[0] != '\0') {
        if (std::strcmp(chosen, "headless") == 0) return headless_host(error);
        if (std::strcmp(chosen, "sdl") == 0) {
            std::string cause;
            if (auto host = sdl_host(cause)) return host;
            error = "tavrek: TAVREK_HOST=sdl: no desktop window (" + cause +
                    "); choose another front end with TAVREK_HOST=terminal or TAVREK_HOST=headless";
            return nullptr;
        }
        if (std::strcmp(chosen, "terminal") == 0) return terminal_host(error);
        error = std::string("tavrek: TAVREK_HOST=") + chosen +
                ": unknown host (expected headless, sdl or terminal)";
        return nullptr;
    }
    std::string sdl_error;
    if (env_set("DISPLAY") || env_set("WAYLAND_DISPLAY")) {
        if (auto host = sdl_host(sdl_error)) return host;
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return terminal_host(error);
    error =
        "tavrek: no display and no terminal to run on; for a scripted run set "
        "TAVREK_HOST=headless and TAVREK_SCRIPT=<key script>";
    if (!sdl_error.empty()) error += " (" + sdl_error + ")";
    return nullptr;
}
