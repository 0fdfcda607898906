// The text of `tavrek --help`, made at build time from app/usage.txt (which
// ./run prints without building).
#ifndef TAVREK_APP_USAGE_H
#define TAVREK_APP_USAGE_H

extern const char tavrek_usage[];

#endif
