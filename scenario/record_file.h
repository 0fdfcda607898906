// A file the program writes record by record for the user to keep: the run
// files, and any file written beside them. Each record is in the file system
// as soon as it is written; when a write fails (a full disk, a file-size
// limit, a deleted folder) the file is cut back to its last whole record and
// written no more, the run says so at once (or at its next text screen) and
// at exit, and the exit status becomes dos_status_lost_data. A file that is
// created replaces nothing: an existing file of that name is first renamed to
// a numbered backup, and a symbolic link is never followed. Runs side by side
// in one folder never share a file: each creates its own, and at exit each
// names its file where it then is (another run may have kept it as a backup).
#ifndef TAVREK_SCENARIO_RECORD_FILE_H
#define TAVREK_SCENARIO_RECORD_FILE_H

#include <sys/types.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Longest backup name made: the name, ".~", a number and "~".
inline constexpr size_t record_backup_name_size = 4096;

// One such file. `stream` and `name` point at the owner's storage (the run
// files keep theirs in the Scenario); the rest is this module's.
struct RecordFile {
    FILE** stream = nullptr;     // the open stream lives at *stream; null there: not open
    const char* name = nullptr;  // as the user sees it
    off_t whole_end = 0;         // where the last whole record ends
    int open_error = 0;          // could not be created at all (errno)
    int error = 0;               // first failure after it was open (errno), 0 while none
    bool opened = false;         // open at some time of the run
    bool lost = false;           // records written to it were lost: it is incomplete
    bool reported = false;       // the exit report has named it
    bool in_memory = false;  // a run's own unnamed file: never in the exit report, no name to lose
    dev_t device = 0;        // of the file created, to find it again at exit
    ino_t inode = 0;
    char moved_to[record_backup_name_size] = {};  // its name at exit, when no longer `name`
    // Written whole or not at all: under this temporary name until it is put
    // in place, and named at exit with the others of its kind.
    char temporary[record_backup_name_size] = {};
    char backup[record_backup_name_size] = {};  // what an earlier file of the name became
    bool whole = false;
};

// Failures of our own besides the errno values: a name that is no regular
// file (a device, a pipe, a socket), and a file no longer found at exit.
inline constexpr int record_error_not_regular = -2;
inline constexpr int record_error_gone = -3;

// The reason for a failure, errno value or one of the above, in words.
const char* record_error_text(int error);

// The name of the file as it is now: `name`, or the backup name another run
// gave it (found by record_files_locate).
const char* record_file_current_name(const RecordFile& f);

// Creates the file `f.name` for writing, as a new file of its own, and stores
// its stream at *f.stream. An existing regular file of that name is renamed
// first to the next free numbered backup beside it, NAME.~1~, NAME.~2~, ...,
// never replacing one (its name goes to `backup`, else backup is ""); a
// symbolic link of that name is not followed and fails with ELOOP, a folder
// with EISDIR, anything else that is no regular file with
// record_error_not_regular. Returns 0, or the failure (then nothing was
// created). The file is remembered for the exit.
int record_file_create(RecordFile& f, char* backup, size_t backup_size);

// Like record_file_create, for a file that is written whole or not at all
// (f.whole): it is written under a temporary name beside `f.name`, which
// record_file_put_in_place then gives it. Returns 0 or the errno value.
int record_file_create_whole(RecordFile& f);
// Closes such a file and renames it to `f.name`; an existing file of that
// name is kept as a numbered backup first (its name in f.backup). Returns
// true when the whole file is in place; else nothing of it is left, and the
// failure is remembered for the exit report. At exit, the files in place are
// named in one line on stderr, "tavrek: wrote A and B", as they are then.
bool record_file_put_in_place(RecordFile& f);

// The file could not be created under any name: remembered for the exit
// report (it lost nothing written; the run goes on without it).
void record_file_open_failed(RecordFile& f, int error);

// Writes one record if the file is open, else nothing. Returns the count
// written, or -1 when the file is not open or the record could not be
// written whole (the file then ends at its previous record and is closed).
int record_file_printf(RecordFile& f, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int record_file_vprintf(RecordFile& f, const char* format, va_list args);

// Closes the file if it is open, its records on the disk first (fsync); a
// failed close, or a file deleted while open, counts as lost records.
void record_file_close(RecordFile& f);

// True when the file was open at some time of the run and lost no record.
bool record_file_complete(const RecordFile& f);

// The reminder for a file that lost records, on the console, in place of the
// reminder that it was created: "\nTAVREK's <what> <name> is incomplete: ...".
void record_file_remind_incomplete(const RecordFile& f, const char* what);

// Shows the notes of lost data not yet shown (of these files and of the
// printer) in the current text window; nothing in a graphics mode, where
// they wait for the next text screen.
void record_files_show_notes();

// At exit, before the status is final: closes every file still open and
// finds each closed file where it is now (record_files_locate).
void record_files_close_all();
// Finds every closed file by its identity: under its name, or under a backup
// name beside it that another run gave it. One found nowhere was deleted or
// moved away: it counts as lost.
void record_files_locate();
// At exit, after the host's last screen: one line on stderr for each file
// that could not be created or lost records, naming it. Once per file.
void record_files_report();

// Opens an existing file for reading only when it is a regular file: opened
// without waiting (a named pipe would wait for a writer), then looked at.
// Null with `error` set otherwise: the errno value, or
// record_error_not_regular for a folder, a pipe, a device or a socket.
std::FILE* open_regular_for_reading(const char* path, int& error);

// Tests only: forgets every file remembered for the exit.
void record_files_reset_for_tests();

#endif
