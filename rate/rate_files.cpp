/*
 * Loads a bounded input through an open descriptor, and carries each output through a fixed order
 * of calls: plan_output, stage_create, then stage_write or stage_finish, and last stage_commit for
 * the whole set or stage_discard. The StagedOutput holds the state between those calls, and an
 * empty temp means there is nothing to rename or remove. live_temps mirrors those names for the
 * signal handler, so every change to it is made with the ending signals blocked. A staging step
 * that fails also removes its own temporary file.
 */
#include "rate/rate_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The temporary files that exist now, for a signal that ends the program
// to remove: a long chart interrupted must not leave hundreds behind. Only
// changed while those signals are blocked.
std::vector<std::string> live_temps;
bool handlers_installed = false;
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Reads live_temps without a lock, which works because the code that changes the list holds these
// signals back. The raised signal stays pending while its handler runs and then takes its default
// action, so the parent process sees a death by that signal and not an ordinary exit.
extern "C" void remove_temps_and_end(int sig) {
    for (const std::string& t : live_temps) ::unlink(t.c_str());
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Nested use works, since each object restores the mask it found and not an empty one.
class EndingSignalsBlocked {
  public:
    EndingSignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : ending_signals) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

  private:
    sigset_t old_;
};

void forget_temp(const std::string& temp) {
    const auto at = std::find(live_temps.begin(), live_temps.end(), temp);
    if (at != live_temps.end()) live_temps.erase(at);
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

std::string limit_text(size_t limit) {
    return std::to_string(limit >> 20) + " MiB (" + std::to_string(limit) + " bytes)";
}

// A bare "out.png" gives ".", because an empty string would put the temporary name in the root
// folder.
std::string folder_of(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

void close_and_remove(StagedOutput& out) {
    if (out.fd >= 0) ::close(out.fd);
    out.fd = -1;
    if (out.temp.empty()) return;
    EndingSignalsBlocked blocked;
    ::unlink(out.temp.c_str());
    forget_temp(out.temp);
    out.temp.clear();
}

// Takes errno as a value because building the message and closing the file may change it.
bool fail(StagedOutput& out, std::string& error, int saved) {
    error = "cannot write " + out.path + ": " + std::strerror(saved);
    close_and_remove(out);
    return false;
}

// Some file systems cannot sync; the data is written all the same.
bool synced(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }

}  // namespace

bool read_regular_file(const std::string& path, size_t limit, std::string& bytes, FileId& id,
                       std::string& error) {
    // O_NONBLOCK lets the open of a pipe with no writer return at once. fstat then examines the
    // very file that was opened, even if the path is renamed meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error =
            "cannot read " + path + ": " +
            (S_ISREG(st.st_mode) ? std::string(std::strerror(errno))
                                 : std::string("not a regular file (") + kind_of(st.st_mode) + ")");
        ::close(fd);
        return false;
    }
    id = {st.st_dev, st.st_ino};
    std::string text;
    // The reported size spares reading a file that is already too large; the check in the loop
    // catches one that grows, after at most one buffer beyond the limit. A file of exactly limit
    // bytes passes.
    bool too_big = static_cast<unsigned long long>(st.st_size) > limit;
    while (!too_big) {
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        too_big = text.size() > limit;
    }
    ::close(fd);
    if (too_big) {
        error = "cannot read " + path + ": larger than the " + limit_text(limit) +
                " that tavrek-rate reads";
        return false;
    }
    bytes = std::move(text);
    return true;
}

bool existing_file_id(const std::string& path, FileId& id) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

bool plan_output(const std::string& path, StagedOutput& out, std::string& error) {
    out = StagedOutput{};
    out.path = path;
    out.target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Written where the link points, so that the link stays.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) {
            error = "cannot write " + path + ": a link to a missing file";
            return false;
        }
        out.target = resolved;
    }
    if (::stat(out.target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            error = "cannot write " + path + ": not a regular file (" + kind_of(st.st_mode) + ")";
            return false;
        }
        out.exists = true;
        out.id = {st.st_dev, st.st_ino};
        out.mode = st.st_mode & 0777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. With a mask of 022 a
        // new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        out.mode = 0666 & ~mask;
    }
    if (::stat(folder_of(out.target).c_str(), &st) == 0) {
        out.dir_exists = true;
        out.dir = {st.st_dev, st.st_ino};
    }
    return true;
}

// Compares by identity when it can, so two hard links, or two spellings of one folder, match. Only
// without that does it compare the normalized absolute paths as text.
bool same_output(const StagedOutput& a, const StagedOutput& b) {
    if (a.exists && b.exists) return a.id == b.id;
    if (a.dir_exists && b.dir_exists)
        return a.dir == b.dir && fs::path(a.target).filename() == fs::path(b.target).filename();
    std::error_code ec;
    return fs::absolute(a.target, ec).lexically_normal() ==
           fs::absolute(b.target, ec).lexically_normal();
}

// Needs the target and mode from plan_output. Sharing the target's folder keeps the later rename
// within one file system.
bool stage_create(StagedOutput& out, std::string& error) {
    std::string name = folder_of(out.target) + "/.tavrek-rate-XXXXXX";
    {
        // Held from before the file is made until its name is listed, so that a signal cannot end
        // the program with a file the handler does not know.
        EndingSignalsBlocked blocked;
        if (!handlers_installed) {
            struct sigaction action {};
            action.sa_handler = remove_temps_and_end;
            sigemptyset(&action.sa_mask);
            for (int sig : ending_signals) sigaddset(&action.sa_mask, sig);
            for (int sig : ending_signals) {
                struct sigaction old {};
                // A signal the caller ignores stays ignored.
                if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
                    sigaction(sig, &action, nullptr);
            }
            handlers_installed = true;
        }
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return fail(out, error, errno);
        out.fd = fd;
        out.temp = name;
        live_temps.push_back(name);
    }
    // mkostemp creates the file for its owner alone, and fchmod ignores the umask, which is why
    // plan_output has applied it already.
    if (::fchmod(out.fd, out.mode) != 0) return fail(out, error, errno);
    return true;
}

bool stage_write(StagedOutput& out, const std::string& bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so EIO stands in for the cause.
        if (n <= 0) return fail(out, error, n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
    return stage_finish(out, error);
}

bool stage_finish(StagedOutput& out, std::string& error) {
    if (!synced(out.fd)) return fail(out, error, errno);
    const int fd = out.fd;
    // Cleared before the close so that fail cannot close the same descriptor twice.
    out.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail(out, error, errno);
    return true;
}

// Files renamed before a failure stay in place: if the second of three fails, the first target is
// new and the other two keep their old content.
bool stage_commit(std::vector<StagedOutput>& outs, std::string& error) {
    bool ok = true;
    for (StagedOutput& out : outs) {
        if (out.temp.empty()) continue;
        if (ok) {
            EndingSignalsBlocked blocked;
            if (::rename(out.temp.c_str(), out.target.c_str()) == 0) {
                forget_temp(out.temp);
                out.temp.clear();
                continue;
            }
        }
        if (ok) fail(out, error, errno);
        else close_and_remove(out);
        ok = false;
    }
    return ok;
}

void stage_discard(StagedOutput& out) { close_and_remove(out); }
