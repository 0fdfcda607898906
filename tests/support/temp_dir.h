// A folder of one's own for a test: made by mkdtemp in the system's
// temporary folder, so that test runs side by side (ctest -j, or several
// builds on one machine) never share a file; removed with its contents.
#ifndef TAVREK_TESTS_SUPPORT_TEMP_DIR_H
#define TAVREK_TESTS_SUPPORT_TEMP_DIR_H

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "tavrek-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// The same, as the current directory while it lives.
class TempCurrentDir : public TempDir {
  public:
    explicit TempCurrentDir(const std::string& prefix = "tavrek-test")
        : TempDir(prefix), previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path());
    }
    ~TempCurrentDir() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }

  private:
    std::filesystem::path previous_;
};

#endif
