#include "scenario/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "scenario/answers.h"
#include "textwin/textwin.h"

namespace {

// Files remembered for the exit; more than this many are not reported.
constexpr int max_files = 8;
// Holds addresses, not copies, so a remembered RecordFile must stay in place until the exit report
// or the reset.
RecordFile* files[max_files] = {};
int file_count = 0;

void remember(RecordFile& f) {
    if (f.in_memory) return;
    for (int i = 0; i < file_count; ++i)
        if (files[i] == &f) return;
    if (file_count < max_files) files[file_count++] = &f;
}

// A write that fails with ENOENT cannot happen; it stands for a file whose
// name is gone (its folder was deleted during the run).
constexpr int error_unlinked = ENOENT;

// Whether the file that `fd` writes has lost its name (its folder deleted
// during the run). The browser's file system finds an open file by its name
// at each stat, a cost that tells in the cycles' output lines, and a file
// without a name is not found there: nothing to ask.
bool name_lost(const RecordFile& f, int fd) {
#ifdef __EMSCRIPTEN__
    (void)f;
    (void)fd;
    return false;
#else
    struct stat st {};
    return !f.in_memory && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
#endif
}

// The folder part of `path` ("." when none) and the backups' prefix NAME.~
void split_backup_prefix(const std::string& path, std::string& dir, std::string& prefix) {
    const size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".~";
}

// The N of a backup name NAME.~N~ with the given prefix, 0 when it is none.
long backup_number(const char* entry, const std::string& prefix) {
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return 0;
    const char* digits = entry + prefix.size();
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(digits, &end, 10);
    if (end == digits || *digits < '1' || *digits > '9' || std::strcmp(end, "~") != 0 || errno != 0)
        return 0;
    return number;
}

// The highest N of the backups NAME.~N~ beside `path`, 0 when none.
long highest_backup(const std::string& path) {
    std::string dir, prefix;
    split_backup_prefix(path, dir, prefix);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return 0;
    long highest = 0;
    while (const dirent* e = readdir(d))
        highest = std::max(highest, backup_number(e->d_name, prefix));
    closedir(d);
    return highest;
}

// Renames `name` to `kept` only when no file of that name exists, in one
// step where the file system can (so that nothing another run made at
// either name is ever replaced or removed); else by a link and an unlink of
// the name only while it is still the file linked; on a file system without
// links (the web page's, where no other run shares the folder), by a rename
// after a test.
int keep_as(const char* name, const char* kept) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, name, AT_FDCWD, kept, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (link(name, kept) == 0) {
        struct stat at_name {
        }, at_kept{};
        if (lstat(name, &at_name) == 0 && lstat(kept, &at_kept) == 0 &&
            at_name.st_ino == at_kept.st_ino && at_name.st_dev == at_kept.st_dev &&
            unlink(name) == 0)
            return 0;
        const int error = errno != 0 ? errno : EEXIST;
        unlink(kept);
        return error;
    }
    if (errno == EEXIST || errno == ENOENT) return errno;
    struct stat st {};
    if (lstat(kept, &st) == 0) return EEXIST;
    return rename(name, kept) == 0 ? 0 : errno;
}

// Renames the regular file at `name` to the next free numbered backup,
// whose name goes to `kept`. ENOENT: the name was gone already.
int keep_as_backup(const char* name, char* kept, size_t kept_size) {
    long number = highest_backup(name);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (number >= LONG_MAX - 1) return EEXIST;
        ++number;
        std::snprintf(kept, kept_size, "%s.~%ld~", name, number);
        const int error = keep_as(name, kept);
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

void say_lost(const RecordFile& f) {
    char note[160];
    if (f.error == error_unlinked || f.error == record_error_gone)
        std::snprintf(note, sizeof note, "%s is lost: %s.", f.name, record_error_text(f.error));
    else if (f.whole)
        std::snprintf(note, sizeof note, "Writing %s failed: %s; it was not written.", f.name,
                      record_error_text(f.error));
    else
        std::snprintf(note, sizeof note, "Writing %s failed: %s; it ends at its last whole record.",
                      f.name, record_error_text(f.error));
    dos_report_lost_data(note);
    record_files_show_notes();
}

bool same_file(const struct stat& st, const RecordFile& f) {
    return S_ISREG(st.st_mode) && st.st_ino == f.inode && st.st_dev == f.device;
}

// The backup name beside f.name that the file now has, into f.moved_to.
bool find_as_backup(RecordFile& f) {
    std::string dir, prefix;
    split_backup_prefix(f.name, dir, prefix);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    bool found = false;
    while (const dirent* e = readdir(d)) {
        if (backup_number(e->d_name, prefix) == 0) continue;
        const std::string candidate = (dir == "." ? "" : dir) + e->d_name;
        struct stat st {};
        if (lstat(candidate.c_str(), &st) != 0 || !same_file(st, f)) continue;
        std::snprintf(f.moved_to, sizeof f.moved_to, "%s", candidate.c_str());
        found = true;
        break;
    }
    closedir(d);
    return found;
}

// Ends the file at its last whole record and writes it no more.
void lose(RecordFile& f, int error) {
    FILE*& stream = *f.stream;
    f.error = error != 0 ? error : EIO;
    f.lost = true;
    if (stream != nullptr) {
        const int fd = fileno(stream);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            // Best effort: a file that cannot be cut keeps its partial record.
            if (ftruncate(fd, f.whole_end) != 0) {
            }
        }
        __fpurge(stream);  // what stdio still holds must not reach the file at close
        std::fclose(stream);
        stream = nullptr;
    }
    if (f.whole && f.temporary[0] != '\0') {
        unlink(f.temporary);  // ours alone: nothing of the file is left
        f.temporary[0] = '\0';
    }
    say_lost(f);
}

bool write_all(int fd, const char* text, size_t size, int& error) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, text + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 is treated as an I/O error, otherwise the loop could repeat
        // without progress.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Why the existing `name` may not be moved aside for a new file: 0 for a
// regular file, ENOENT when it is gone already, else the failure to report.
int why_not_replaceable(const char* name) {
    struct stat st {};
    if (lstat(name, &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return S_ISREG(st.st_mode) ? 0 : record_error_not_regular;
}

// Makes the new file's descriptor the record file's stream. 0 or errno (the
// descriptor is closed then).
int attach(RecordFile& f, int fd) {
    struct stat st {};
    FILE* stream = fstat(fd, &st) == 0 ? fdopen(fd, "w") : nullptr;
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        return error;
    }
    *f.stream = stream;
    f.opened = true;
    f.whole_end = 0;
    f.device = st.st_dev;
    f.inode = st.st_ino;
    f.moved_to[0] = '\0';
    return 0;
}

}  // namespace

int record_file_create(RecordFile& f, char* backup, size_t backup_size) {
    remember(f);
    if (backup_size > 0) backup[0] = '\0';
    // A new file of our own, never one that another run has open: an
    // existing one is moved aside, and the name tried again.
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        fd = open(f.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) break;
        if (errno != EEXIST) return errno;
        if (attempt >= 100) return EEXIST;
        char kept[record_backup_name_size];
        int error = why_not_replaceable(f.name);
        if (error == 0) error = keep_as_backup(f.name, kept, sizeof kept);
        if (error == ENOENT) continue;
        if (error != 0) return error;
        if (backup_size > 0 && backup[0] == '\0') std::snprintf(backup, backup_size, "%s", kept);
    }
    return attach(f, fd);
}

int record_file_create_whole(RecordFile& f) {
    remember(f);
    f.whole = true;
    f.backup[0] = '\0';
    int fd = -1;
    for (int n = 0; fd < 0; ++n) {
        std::snprintf(f.temporary, sizeof f.temporary, "%s.~%ld-%d.tmp~", f.name,
                      static_cast<long>(getpid()), n);
        fd = open(f.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || n >= 100)) {
            f.temporary[0] = '\0';
            return errno;
        }
    }
    const int error = attach(f, fd);
    if (error != 0) {
        unlink(f.temporary);
        f.temporary[0] = '\0';
    }
    return error;
}

bool record_file_put_in_place(RecordFile& f) {
    record_file_close(f);
    if (f.lost || f.temporary[0] == '\0') return false;
    // Renamed only to a free name; a file there is moved aside first, and
    // the rename tried again.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        error = keep_as(f.temporary, f.name);
        if (error != EEXIST) break;
        char kept[record_backup_name_size];
        char* backup = f.backup[0] == '\0' ? f.backup : kept;
        error = why_not_replaceable(f.name);
        if (error == 0) error = keep_as_backup(f.name, backup, sizeof kept);
        if (error == 0 || error == ENOENT) error = EEXIST;
    }
    if (error != 0) {
        unlink(f.temporary);
        f.temporary[0] = '\0';
        f.opened = false;
        record_file_open_failed(f, error);
        return false;
    }
    f.temporary[0] = '\0';
    return true;
}

void record_file_open_failed(RecordFile& f, int error) {
    remember(f);
    // Only the first failure is kept for the report.
    if (f.open_error == 0) f.open_error = error != 0 ? error : EIO;
}

int record_file_vprintf(RecordFile& f, const char* format, va_list args) {
    FILE* stream = *f.stream;
    if (stream == nullptr) return -1;
    remember(f);
    f.opened = true;
    char small[512];
    std::string large;
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(small, sizeof small, format, args);
    const char* text = small;
    if (size >= static_cast<int>(sizeof small)) {
        large.resize(static_cast<size_t>(size) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        text = large.data();
    }
    va_end(again);
    int error = 0;
    const int fd = fileno(stream);
    // Whatever was put into the stream directly goes first, in order.
    if (size < 0) error = errno != 0 ? errno : EINVAL;
    else if (std::fflush(stream) != 0 || fd < 0) error = errno;
    else write_all(fd, text, static_cast<size_t>(size), error);
    if (error == 0 && name_lost(f, fd)) error = error_unlinked;
    if (error != 0) {
        lose(f, error);
        return -1;
    }
    const off_t end = lseek(fd, 0, SEEK_CUR);
    f.whole_end = end >= 0 ? end : f.whole_end + size;
    return size;
}

int record_file_printf(RecordFile& f, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = record_file_vprintf(f, format, args);
    va_end(args);
    return written;
}

void record_file_close(RecordFile& f) {
    FILE*& stream = *f.stream;
    if (stream == nullptr) return;
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
        lose(f, errno);
        return;
    }
    // On the disk before the run says it is written; a file that can take no
    // sync (none the run makes) is left as it is. The web page keeps its
    // files in a store of its own, which it syncs itself; a file in memory
    // has neither a disk nor a name.
    const int fd = fileno(stream);
    int error = 0;
#ifndef __EMSCRIPTEN__
    if (!f.in_memory && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error = errno;
#endif
    if (error == 0 && name_lost(f, fd)) error = error_unlinked;
    if (error != 0) {
        lose(f, error);
        return;
    }
    const bool closed = std::fclose(stream) == 0;
    stream = nullptr;
    if (!closed) {
        f.error = errno != 0 ? errno : EIO;
        f.lost = true;
        say_lost(f);
    }
}

bool record_file_complete(const RecordFile& f) { return f.opened && !f.lost; }

const char* record_error_text(int error) {
    switch (error) {
        case ELOOP:
            return "it is a symbolic link, which is not followed";
        case error_unlinked:
            return "it was deleted during the run";
        case record_error_not_regular:
            return "it is not a regular file (a device, a pipe or a socket)";
        case record_error_gone:
            return "it was deleted or moved away during the run";
        default:
            return std::strerror(error);
    }
}

const char* record_file_current_name(const RecordFile& f) {
    return f.moved_to[0] != '\0' ? f.moved_to : f.name;
}

void record_file_remind_incomplete(const RecordFile& f, const char* what) {
    char text[256];
    if (f.whole)
        std::snprintf(text, sizeof text, "\nTAVREK's %s %s was not written: %s.\n", what, f.name,
                      record_error_text(f.error));
    else if (f.error == error_unlinked || f.error == record_error_gone)
        std::snprintf(text, sizeof text, "\nTAVREK's %s %s is lost: %s.\n", what, f.name,
                      record_error_text(f.error));
    else
        std::snprintf(text, sizeof text,
                      "\nTAVREK's %s %s is incomplete: %s.\n\tIt ends at its last whole record.\n",
                      what, f.name, record_error_text(f.error));
    console_write(text);
}

void record_files_show_notes() {
    const uint8_t mode = mem_read8(bda::segment, bda::video_mode);
    TextWindow* w = textwin.top;
    // Tested before any note is taken, so notes that cannot be shown now stay queued.
    if ((mode != 2 && mode != 3 && mode != 7) || w == nullptr) return;
    while (const char* note = dos_take_lost_data_note()) win_printf(w, 1, "\n\t%s\n", note);
}

void record_files_close_all() {
    for (int i = 0; i < file_count; ++i) record_file_close(*files[i]);
    record_files_locate();
}

void record_files_locate() {
    for (int i = 0; i < file_count; ++i) {
        RecordFile& f = *files[i];
        if (!f.opened || f.lost || (f.stream != nullptr && *f.stream != nullptr)) continue;
        f.moved_to[0] = '\0';
        struct stat st {};
        if (lstat(f.name, &st) == 0 && same_file(st, f)) continue;
        if (find_as_backup(f)) continue;
        f.error = record_error_gone;
        f.lost = true;
        say_lost(f);
    }
}

namespace {

// The files written whole, in one line, as they are named now.
void report_whole_files() {
    std::string written, kept;
    for (int i = 0; i < file_count; ++i) {
        RecordFile& f = *files[i];
        if (!f.whole || !f.opened || f.lost || f.reported || f.temporary[0] != '\0') continue;
        written += (written.empty() ? "" : " and ") + std::string(record_file_current_name(f));
        if (f.backup[0] != '\0') kept += (kept.empty() ? "" : ", ") + std::string(f.backup);
        f.reported = true;
    }
    if (written.empty()) return;
    if (!kept.empty()) kept = " (the earlier ones kept as " + kept + ")";
    std::fprintf(stderr, "tavrek: wrote %s%s\n", written.c_str(), kept.c_str());
}

}  // namespace

void record_files_report() {
    for (int i = 0; i < file_count; ++i) record_file_close(*files[i]);
    report_whole_files();
    for (int i = 0; i < file_count; ++i) {
        RecordFile& f = *files[i];
        if (f.reported) continue;
        if (f.open_error != 0) {
            std::fprintf(stderr, "tavrek: creating %s failed: %s\n", f.name,
                         record_error_text(f.open_error));
            f.reported = true;
        }
        if (f.moved_to[0] != '\0' && !f.lost) {
            std::fprintf(stderr, "tavrek: %s is now named %s: another run kept it as a backup\n",
                         f.name, f.moved_to);
            f.reported = true;
        }
        if (!f.lost) continue;
        if (f.error == error_unlinked || f.error == record_error_gone)
            std::fprintf(stderr, "tavrek: %s is lost: %s\n", f.name, record_error_text(f.error));
        else if (f.whole)
            std::fprintf(stderr, "tavrek: writing %s failed: %s; it was not written\n", f.name,
                         record_error_text(f.error));
        else
            std::fprintf(stderr,
                         "tavrek: writing %s failed: %s; it ends at its last whole record\n",
                         f.name, record_error_text(f.error));
        f.reported = true;
    }
}

std::FILE* open_regular_for_reading(const char* path, int& error) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat st {};
    error = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : record_error_not_regular;
    const int flags = error == 0 ? fcntl(fd, F_GETFL) : -1;
    if (error == 0 && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) error = errno;
    std::FILE* f = error == 0 ? fdopen(fd, "r") : nullptr;
    if (f == nullptr) {
        if (error == 0) error = errno;
        close(fd);
    }
    return f;
}

void record_files_reset_for_tests() {
    for (RecordFile*& f : files) f = nullptr;
    file_count = 0;
}
