// One flat real-mode address space; its accessors are inline in pc.h.
#include "pc/pc.h"

constinit PcState pc{};
