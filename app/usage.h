#pragma once

// The text of `tavrek --help`, made at build time from app/usage.txt (which
// ./run prints without building).
extern const char tavrek_usage[];
