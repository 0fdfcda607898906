#include "scenario/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The highest N of the backups NAME.~N~ beside `path`, 0 when none.
long highest_backup(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".~";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return 0;
    long highest = 0;
    while (const dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strncmp(n, prefix.c_str(), prefix.size()) != 0) continue;
        const char* digits = n + prefix.size();
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(digits, &end, 10);
        if (end == digits || *digits < '1' || *digits > '9' || std::strcmp(end, "~") != 0 ||
            errno != 0)
            continue;
        if (number > highest) highest = number;
    }
    closedir(d);
    return highest;
}

// Renames `name` to `kept`, never replacing a file of that name: a link
// and an unlink where the file system allows, else a rename after a test.
int keep_as(const char* name, const char* kept) {
    if (link(name, kept) == 0) {
        if (unlink(name) == 0) return 0;
        const int error = errno;
        unlink(kept);
        return error;
    }
    if (errno == EEXIST) return EEXIST;
    struct stat st {};
    if (lstat(kept, &st) == 0) return EEXIST;
    return rename(name, kept) == 0 ? 0 : errno;
}

void say_lost(const RecordFile& f) {
    char note[160];
    if (f.error == error_unlinked)
        std::snprintf(note, sizeof note, "%s is lost: it was deleted during the run.", f.name);
    else
        std::snprintf(note, sizeof note, "Writing %s failed: %s; it ends at its last whole record.",
                      f.name, std::strerror(f.error));
    dos_report_lost_data(note);
    record_files_show_notes();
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
    say_lost(f);
}

bool write_all(int fd, const char* text, size_t size, int& error) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, text + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int record_file_create(RecordFile& f, char* backup, size_t backup_size) {
    remember(f);
    if (backup_size > 0) backup[0] = '\0';
    struct stat st {};
    if (lstat(f.name, &st) == 0 && S_ISREG(st.st_mode)) {
        char kept[record_backup_name_size];
        const long number = highest_backup(f.name);
        if (number >= LONG_MAX - 1) return EEXIST;
        std::snprintf(kept, sizeof kept, "%s.~%ld~", f.name, number + 1);
        if (const int error = keep_as(f.name, kept); error != 0) return error;
        if (backup_size > 0) std::snprintf(backup, backup_size, "%s", kept);
    }
    const int fd = open(f.name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    FILE* stream = fdopen(fd, "w");
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        return error;
    }
    *f.stream = stream;
    f.opened = true;
    f.whole_end = 0;
    return 0;
}

void record_file_open_failed(RecordFile& f, int error) {
    remember(f);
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
    struct stat st {};
    if (error == 0 && !f.in_memory && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_nlink == 0)
        error = error_unlinked;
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
    const bool failed = std::fflush(stream) != 0 || std::ferror(stream) != 0;
    if (failed) {
        lose(f, errno);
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

void record_file_remind_incomplete(const RecordFile& f, const char* what) {
    char text[256];
    if (f.error == error_unlinked)
        std::snprintf(text, sizeof text,
                      "\nTAVREK's %s %s is lost: it was deleted during the run.\n", what, f.name);
    else
        std::snprintf(text, sizeof text,
                      "\nTAVREK's %s %s is incomplete: %s.\n\tIt ends at its last whole record.\n",
                      what, f.name, std::strerror(f.error));
    console_write(text);
}

void record_files_show_notes() {
    const uint8_t mode = mem_read8(bda::segment, bda::video_mode);
    TextWindow* w = textwin.top;
    if ((mode != 2 && mode != 3 && mode != 7) || w == nullptr) return;
    while (const char* note = dos_take_lost_data_note()) win_printf(w, 1, "\n\t%s\n", note);
}

void record_files_close_all() {
    for (int i = 0; i < file_count; ++i) record_file_close(*files[i]);
}

void record_files_report() {
    for (int i = 0; i < file_count; ++i) {
        RecordFile& f = *files[i];
        record_file_close(f);
        if (f.reported) continue;
        if (f.open_error != 0) {
            std::fprintf(stderr, "tavrek: creating %s failed: %s\n", f.name,
                         f.open_error == ELOOP ? "it is a symbolic link, which is not followed"
                                               : std::strerror(f.open_error));
            f.reported = true;
        }
        if (!f.lost) continue;
        if (f.error == error_unlinked)
            std::fprintf(stderr, "tavrek: %s is lost: it was deleted during the run\n", f.name);
        else
            std::fprintf(stderr,
                         "tavrek: writing %s failed: %s; it ends at its last whole record\n",
                         f.name, std::strerror(f.error));
        f.reported = true;
    }
}

void record_files_reset_for_tests() {
    for (RecordFile*& f : files) f = nullptr;
    file_count = 0;
}
