/*
 * Makes nameless files that serve as ordinary stdio streams and can be read back after those are
 * closed. A duplicated descriptor keeps the file alive, and taking the bytes closes it, so each
 * can be taken once.
 */
#include "scenario/memory_file.h"

#include <unistd.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

std::FILE* memory_file_open(const std::string& bytes, int* kept) {
    std::FILE* f = nullptr;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    const int fd = memfd_create("tavrek-run", MFD_CLOEXEC);
    if (fd >= 0) {
        f = fdopen(fd, "w+");
        if (f == nullptr) close(fd);
    }
#endif
    if (f == nullptr) f = std::tmpfile();  // unnamed: gone with the stream
    if (f == nullptr) return nullptr;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fclose(f);
        return nullptr;
    }
    // Flushes the bytes and goes back to the start; without it the first read would begin behind
    // them.
    std::rewind(f);
    if (kept != nullptr) {
        *kept = dup(fileno(f));
        if (*kept < 0) {
            std::fclose(f);
            return nullptr;
        }
    }
    return f;
}

std::string memory_file_take(int kept) {
    std::string out;
    if (kept < 0) return out;
    char block[8192];
    off_t at = 0;
    for (;;) {
        // The duplicate shares its file position with the stream, which writing leaves at the end.
        // Reading at explicit offsets ignores that position.
        const ssize_t got = pread(kept, block, sizeof block, at);
        if (got <= 0) break;
        out.append(block, static_cast<size_t>(got));
        at += got;
    }
    close(kept);
    return out;
}
