/*
 * Turns the environment into one front end. A host named by TAVREK_HOST is final: it is made or
 * the call fails, and no other is tried. Without a name the desktop window comes first and the
 * terminal second, and the cause of a failed window is kept so that the last message can show it.
 */
#include "app/host_select.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "hosts/headless/headless_host.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/terminal/terminal_host.h"
#include "pc/host.h"

namespace {

// A variable set to the empty string counts as unset, so DISPLAY= alone does not start a window.
bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

}  // namespace

std::unique_ptr<Host> make_host_from_env(std::string& error) {
    const char* chosen = std::getenv("TAVREK_HOST");
    if (chosen != nullptr && chosen[0] != '\0') {
        if (std::strcmp(chosen, "headless") == 0) return make_headless_host_from_env(error);
        if (std::strcmp(chosen, "sdl") == 0) {
            std::string cause;
            if (auto host = make_sdl_host(cause, true)) return host;
            error = "tavrek: TAVREK_HOST=sdl: no desktop window (" + cause +
                    "); choose another front end with TAVREK_HOST=terminal or TAVREK_HOST=headless";
            return nullptr;
        }
        if (std::strcmp(chosen, "terminal") == 0) return make_terminal_host(error);
        error = std::string("tavrek: TAVREK_HOST=") + chosen +
                ": unknown host (expected headless, sdl or terminal)";
        return nullptr;
    }
    std::string sdl_error;
    if (env_set("DISPLAY") || env_set("WAYLAND_DISPLAY")) {
        // A failure here leaves `error` alone, because the terminal may still serve.
        if (auto host = make_sdl_host(sdl_error, true)) return host;
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return make_terminal_host(error);
    error =
        "tavrek: no display and no terminal to run on; for a scripted run set "
        "TAVREK_HOST=headless and TAVREK_SCRIPT=<key script>";
    // Holds text only if a window was tried above.
    if (!sdl_error.empty()) error += " (" + sdl_error + ")";
    return nullptr;
}
