// The files of tavrek-rate: inputs read only when they are regular files,
// and outputs written beside their place under a temporary name and renamed
// into it when whole, so that a failed write leaves the old file as it was.
#ifndef TAVREK_RATE_RATE_FILES_H
#define TAVREK_RATE_RATE_FILES_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// The most an input may hold: many times the longest record of months, and
// small enough that reading it costs little memory.
inline constexpr size_t rate_input_limit = 1 << 20;

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// Reads `path` whole into `bytes` when it is a regular file of at most
// `limit` bytes, opened without blocking (a named pipe or a device is
// refused, never waited on); `id` is the file read. False with a message
// "cannot read PATH: ..." otherwise.
bool read_regular_file(const std::string& path, size_t limit, std::string& bytes, FileId& id,
                       std::string& error);

// Whether `path` names a file that exists, and which (following links).
bool existing_file_id(const std::string& path, FileId& id);

// One output file while it is written.
struct StagedOutput {
    std::string path;     // as given, for messages
    std::string target;   // where it is renamed to: the path, or the file its link names
    std::string temp;     // the temporary name beside the target, once made
    int fd = -1;          // the temporary file, open while it is written
    bool exists = false;  // the target exists (a regular file)
    FileId id;            // the target, when it exists
    FileId dir;           // its folder, when that exists
    bool dir_exists = false;
    mode_t mode = 0644;  // given to the new file: the old one's, else as the umask allows
};

// Looks at the place of an output before anything is written: false with a
// message when it cannot hold a regular file (a device, a named pipe, a
// folder, a link to nothing). A missing folder is left for the write to
// report.
bool plan_output(const std::string& path, StagedOutput& out, std::string& error);

// Whether two planned outputs would land in the same file.
bool same_output(const StagedOutput& a, const StagedOutput& b);

// Makes the temporary file beside the target. False with the cause.
bool stage_create(StagedOutput& out, std::string& error);

// Writes the bytes to the temporary file, forces them to the disk and closes
// it. False with the cause; the temporary file is removed then.
bool stage_write(StagedOutput& out, const std::string& bytes, std::string& error);

// For a temporary file that something else wrote through its name: forces
// it to the disk and closes it. False with the cause (the file is removed).
bool stage_finish(StagedOutput& out, std::string& error);

// Renames every finished temporary file onto its target, in order. False
// with the cause of the first that fails; those not renamed are removed.
bool stage_commit(std::vector<StagedOutput>& outs, std::string& error);

// Removes the temporary file, if one was made; nothing else is touched.
void stage_discard(StagedOutput& out);

#endif
