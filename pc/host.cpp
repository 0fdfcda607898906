#include "pc/host.h"

#include "pc/pc.h"

// A host that goes away while still attached (main returning) must not be
// called by the exit net.
Host::~Host() {
    if (pc.host == this) pc.host = nullptr;
}

void pc_status_message(const char* text) {
    if (pc.host != nullptr) pc.host->status_message(text);
}
