// A file the program writes record by record for the user to keep: the run
// files, and any file written beside them. Each record is in the file system
// as soon as it is written; when a write fails (a full disk, a file-size
// limit, a deleted folder) the file is cut back to its last whole record and
// written no more, the run says so at once (or at its next text screen) and
// at exit, and the exit status becomes dos_status_lost_data. A file that is
// created replaces nothing: an existing file of that name is first renamed to
// a numbered backup, and a symbolic link is never followed.
#ifndef TAVREK_SCENARIO_RECORD_FILE_H
#define TAVREK_SCENARIO_RECORD_FILE_H

#include <sys/types.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>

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
};

// Longest backup name made: the name, ".~", a number and "~".
inline constexpr size_t record_backup_name_size = 4096;

// Creates the file `f.name` for writing and stores its stream at *f.stream.
// An existing regular file of that name is renamed first to the next free
// numbered backup beside it, NAME.~1~, NAME.~2~, ... (its name goes to
// `backup`, else backup is ""); a symbolic link of that name is not followed
// and fails with ELOOP. Returns 0, or the errno value of the failure (then
// nothing was renamed or created). The file is remembered for the exit.
int record_file_create(RecordFile& f, char* backup, size_t backup_size);

// The file could not be created under any name: remembered for the exit
// report (it lost nothing written; the run goes on without it).
void record_file_open_failed(RecordFile& f, int error);

// Writes one record if the file is open, else nothing. Returns the count
// written, or -1 when the file is not open or the record could not be
// written whole (the file then ends at its previous record and is closed).
int record_file_printf(RecordFile& f, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int record_file_vprintf(RecordFile& f, const char* format, va_list args);

// Closes the file if it is open; a failed close counts as lost records.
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

// At exit, before the status is final: closes every file still open.
void record_files_close_all();
// At exit, after the host's last screen: one line on stderr for each file
// that could not be created or lost records, naming it. Once per file.
void record_files_report();

// Tests only: forgets every file remembered for the exit.
void record_files_reset_for_tests();

#endif
