/*
 * Runs the built program as a child process under the scripted headless host and collects its exit
 * status and both output streams. A test composes the key script with keyboard_script, gets an
 * empty directory from make_run_dir and passes both to run_tavrek, which waits for the child to
 * end. Script, streams, snapshots and printer output all go to that directory, where read_file and
 * read_lines can fetch them. The directories are listed in run_dirs and removed when the test
 * process exits.
 */
#include "tests/e2e/run_tavrek.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string slurp_fd(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// The run directories of this process, removed at exit unless
// TAVREK_KEEP_RUNS is set (to look at a failing run's files).
struct RunDirs {
    std::vector<std::filesystem::path> made;
    ~RunDirs() {
        if (std::getenv("TAVREK_KEEP_RUNS") != nullptr) return;
        std::error_code ignored;
        // The error code overload keeps a failed removal from throwing out of a destructor.
        for (const auto& dir : made) std::filesystem::remove_all(dir, ignored);
    }
};
RunDirs run_dirs;

}  // namespace

std::string make_run_dir(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("tavrek-e2e-" + name + "-" + std::to_string(getpid()));
    // The same name gives the same path within one process, so a second call empties the directory
    // of the first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    run_dirs.made.push_back(dir);
    return dir.string();
}

TavrekRun run_tavrek(const std::string& dir, const std::string& script) {
    {
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before the child starts.
        std::ofstream(dir + "/script.txt") << script;
    }
    const std::string out_path = dir + "/stdout.txt", err_path = dir + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit skips static destructors; a plain exit would run the child's copy of ~RunDirs and
        // delete the directories the parent still needs.
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("TAVREK_HOST", "headless", 1);
        setenv("TAVREK_SCRIPT", "script.txt", 1);
        setenv("TAVREK_SNAPSHOTS", "snap", 1);
        setenv("TAVREK_PRINTER", "lpt1.prn", 1);
        execl(TAVREK_BINARY, "tavrek", static_cast<char*>(nullptr));
        _exit(127);
    }
    TavrekRun run;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A child ended by a signal reports 128 plus its number, as shells do: SIGABRT, 6, gives 134.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}

std::string read_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    // A file that cannot be opened reads as empty; file_exists tells the two apart.
    if (fd < 0) return {};
    std::string text = slurp_fd(fd);
    close(fd);
    return text;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::pair<std::string, std::string>> periods(int count, const std::string& expectancy,
                                                         const std::string& index) {
    return std::vector<std::pair<std::string, std::string>>(static_cast<size_t>(count),
                                                            {expectancy, index});
}

std::string keyboard_script(const KeyboardRun& run) {
    std::ostringstream s;
    s << "key k\nline\nline\nline\nkey Space\n";  // keyboard input, three default names
    s << "line " << run.method << "\nline " << run.distribution << "\nline " << run.seed
      << "\nline " << run.width << "\nline " << run.factor << "\nline " << run.speed << "\nline "
      << run.history.size() << "\n";
    for (const auto& [e, t] : run.history) {
        s << "line " << e << "\n";
        // A period with expectancy 0 gets no index line; an extra one would shift every later
        // answer.
        if (std::atof(e.c_str()) != 0.0) s << "line " << t << "\n";
    }
    s << "key Space\n";  // second quit point
    for (const auto& [e, t] : run.plotted) {
        s << "line " << e << "\n";
        if (std::atof(e.c_str()) != 0.0) s << "line " << t << "\n";
    }
    // With fewer than twelve periods the script ends inside the chart, and the caller adds what
    // follows.
    if (run.plotted.size() < 12) return s.str();
    s << "snapshot chart\n";
    s << "key " << run.end_key << "\n";
    s << "snapshot counts\n";
    s << "key Space\n";  // Press Any KEY
    if (!run.finish) return s.str();
    s << "line " << run.max_cycles << "\n";
    s << "snapshot summary\n";
    s << "key Space\n";
    return s.str();
}
