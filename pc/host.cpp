#include "pc/host.h"

#include "pc/pc.h"

// A host that goes away while still attached (main returning) must not be
// called by the exit net.
Host::~Host() {
    if (pc.host == this) pc.host = nullptr;
}
