// libFuzzer target: any bytes are safe for the key script reader; it either
// gives events or one message that names a line.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ScriptEvent> events;
    std::string error;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    bool ok = headless_parse_script(text, events, error);
    if (ok != error.empty()) std::abort();
    if (!ok && (error.rfind("headless: key script line ", 0) != 0 || !events.empty())) std::abort();
    for (const ScriptEvent& e : events) {
        if (e.line <= 0) std::abort();
        if (e.kind == ScriptEvent::Kind::Poll && e.count == 0) std::abort();
        if (e.kind == ScriptEvent::Kind::Snapshot &&
            (e.text.empty() || e.text[0] == '.' || e.text.find('/') != std::string::npos))
            std::abort();
    }
    return 0;
}
