// A private working folder for the fuzz targets that go through files in the
// current directory: made once per process, entered, removed at exit. It is
// made in TAVREK_FUZZ_DIR when that is set (fuzz/run_fuzzers.sh sets it to a
// folder of its own), else in /dev/shm or the temporary folder.
#ifndef TAVREK_FUZZ_FUZZ_DIR_H
#define TAVREK_FUZZ_FUZZ_DIR_H

#include <cstddef>
#include <cstdint>

// Makes the folder and changes into it the first time; later calls do nothing.
void fuzz_enter_private_dir();

// Replaces the file `name` in the current directory with these bytes.
void fuzz_write_file(const char* name, const uint8_t* data, size_t size);

#endif
