#include "fuzz/fuzz_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Empty until the folder has been made and entered, so it doubles as the once-only flag.
std::string private_dir;

void remove_private_dir() {
    if (private_dir.empty()) return;
    std::error_code ec;
    // Leave the folder before removing it.
    std::filesystem::current_path(std::filesystem::temp_directory_path(ec), ec);
    std::filesystem::remove_all(private_dir, ec);
}

// The folder the fuzz script made for this session, else a memory file
// system where there is one: truncating files on a disk costs more than the
// run itself.
std::filesystem::path base_dir() {
    std::error_code ec;
    const char* session = std::getenv("TAVREK_FUZZ_DIR");
    if (session != nullptr && *session != '\0') return session;
    if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return std::filesystem::temp_directory_path(ec);
}

}  // namespace

void fuzz_enter_private_dir() {
    if (!private_dir.empty()) return;
    std::string pattern = (base_dir() / "tavrek-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::perror("fuzz: private folder");
        std::abort();
    }
    private_dir = pattern;
    std::atexit(remove_private_dir);
}

void fuzz_write_file(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    // An empty input skips fwrite and still leaves an empty file.
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) ||
        std::fclose(f) != 0) {
        std::perror(name);
        std::abort();
    }
}
