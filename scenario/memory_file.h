// Streams that live in memory only, with a file descriptor beneath them, so
// that the record-file writers work on them as on the run files.
#ifndef TAVREK_SCENARIO_MEMORY_FILE_H
#define TAVREK_SCENARIO_MEMORY_FILE_H

#include <cstdio>
#include <string>

// A new stream for reading and writing that holds `bytes`, positioned at
// their start; null when none can be had. With `kept`, a second descriptor
// of the same bytes goes there, so that they outlive the stream's close.
std::FILE* memory_file_open(const std::string& bytes, int* kept = nullptr);

// Everything a kept descriptor's file holds; closes the descriptor.
std::string memory_file_take(int kept);

#endif
