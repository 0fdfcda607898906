// The web build's front ends: the page, or headless in node for the tests.
#include <cstdlib>
#include <cstring>

#include "app/host_select.h"
#include "hosts/headless/headless_host.h"
#include "hosts/web/web_host.h"

std::unique_ptr<Host> make_host_from_env(std::string& error) {
    const char* chosen = std::getenv("TAVREK_HOST");
    if (chosen != nullptr && std::strcmp(chosen, "headless") == 0)
        return make_headless_host_from_env(error);
    return make_web_host();
}
