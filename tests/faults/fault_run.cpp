/*
 * Runs the program as a child process in a folder of its own, steered by a key script. A test
 * makes the named pipes it needs, then calls start(), which writes the script, forks and executes
 * the binary with its streams sent to files. release() lets a held child go on and wait_for()
 * collects its end, both bounded by a SIGALRM timer. The remaining functions read the files left
 * behind or build the scripts.
 */
#include "tests/faults/fault_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int wait_limit_seconds = 60;

// Empty on purpose: the default action of SIGALRM would end the test process, and an ignored
// signal would not interrupt the call.
extern "C" void on_alarm(int) {}

// Bounds a blocking call: SIGALRM without SA_RESTART makes it fail with EINTR.
class Deadline {
  public:
    explicit Deadline(unsigned seconds) {
        struct sigaction sa {};
        sa.sa_handler = on_alarm;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGALRM, &sa, &old_);
        // A process has only one alarm timer, so two Deadlines must not overlap.
        alarm(seconds);
    }
    ~Deadline() {
        // Stopped before the old handler returns, or a late alarm would reach that handler.
        alarm(0);
        sigaction(SIGALRM, &old_, nullptr);
    }

  private:
    struct sigaction old_ {};
};

std::string current_test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Names of parameterized tests contain '/', which would split the folder name into several
    // levels.
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}

}  // namespace

void FaultRun::SetUp() {
    dir_ = make_dir("run");
}

void FaultRun::TearDown() {
    if (HasFailure()) {
        std::fprintf(stderr, "run folders kept: %s\n", dir_.c_str());
        return;
    }
    std::error_code ec;
    for (const std::string& d : dirs_) {
        // A test may have taken away write permission, without which the folder's entries cannot
        // be removed.
        fs::permissions(d, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(d, ec);
    }
}

std::string FaultRun::make_dir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("tavrek-faults-" + current_test_name() + "-" +
                                                      name + "-" + std::to_string(getpid()));
    std::error_code ec;
    // Clears what an earlier process with the same id left. A second call with the same name in
    // one test would also empty the first folder.
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "snap");
    dirs_.push_back(dir.string());
    return dir.string();
}

pid_t FaultRun::start(const std::string& dir, const std::string& script, int as_user) {
    // The temporary stream closes at the end of this statement, so the script is complete before
    // the child exists.
    std::ofstream(dir + "/snap/script.txt") << script;
    const std::string out = dir + "/snap/stdout.txt", err = dir + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        // Opened before the change of user, who may not be allowed to create files here.
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        // The group goes first, because after setuid() the process may no longer have the right to
        // change it.
        if (as_user >= 0 &&
            (setgid(static_cast<gid_t>(as_user)) != 0 || setuid(static_cast<uid_t>(as_user)) != 0))
            _exit(125);
        setenv("TAVREK_HOST", "headless", 1);
        setenv("TAVREK_SCRIPT", "snap/script.txt", 1);
        setenv("TAVREK_SNAPSHOTS", "snap", 1);
        setenv("TAVREK_PRINTER", "snap/lpt1.prn", 1);
        // Returns only on failure. _exit() then skips the exit handlers and stdio buffers copied
        // from the test process.
        execl(TAVREK_BINARY, "tavrek", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int FaultRun::wait_for(pid_t pid) {
    // After a failed fork pid is -1, and kill(-1, SIGKILL) would hit every process the user may
    // signal.
    if (pid <= 0) return -1;
    int status = 0;
    pid_t done = 0;
    {
        // The block ends the deadline before the second waitpid(), so no alarm can interrupt the
        // reaping.
        Deadline deadline(wait_limit_seconds);
        done = waitpid(pid, &status, 0);
    }
    if (done != pid) {
        ADD_FAILURE() << "the program did not end within " << wait_limit_seconds << " s";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // A child ended by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void FaultRun::make_hold(const std::string& name, const std::string& dir) {
    const std::string fifo = (dir.empty() ? dir_ : dir) + "/snap/" + name + ".txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0) << fifo << ": " << std::strerror(errno);
}

bool FaultRun::release(const std::string& name, const std::string& dir) {
    const std::string fifo = (dir.empty() ? dir_ : dir) + "/snap/" + name + ".txt";
    Deadline deadline(wait_limit_seconds);
    const int fd = open(fifo.c_str(), O_RDONLY);  // until the program opens it to write
    if (fd < 0) return false;
    char buffer[4096];
    ssize_t n = 0;
    // Reads until the writer closes its end; stopping sooner could break the program's write.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    }
    close(fd);
    return n == 0;
}

std::string FaultRun::read(const std::string& file) const {
    // An absolute path is used as it is, others are taken from dir_. The name must not be empty.
    std::ifstream in(file.front() == '/' ? file : path(file), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> FaultRun::lines(const std::string& file) const {
    std::vector<std::string> out;
    std::istringstream in(read(file));
    // "a\nb" and "a\nb\n" both give two lines, so the count does not tell whether the last one was
    // finished.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool FaultRun::shows(const std::string& snapshot, const std::string& text) const {
    return read("snap/" + snapshot + ".txt").find(text) != std::string::npos;
}

namespace {

// A typed answer: a field that fills up ends by itself, so no Enter follows.
std::string answer(const std::string& text, size_t field_length) {
    return (text.size() >= field_length ? "type " : "line ") + text + "\n";
}

}  // namespace

std::string script_to_chart(const ScriptRun& run) {
    std::ostringstream s;
    s << "key k\nline\nline\nline\nkey Space\n";
    s << "line " << run.method << "\nline " << run.distribution << "\nline 7\n"
      << answer(run.width, 2) << answer(run.factor, 8) << "line 1\n"
      << answer(std::to_string(run.history.size()), 2);
    for (const auto& [e, t] : run.history) s << answer(e, 8) << answer(t, 8);
    s << "key Space\n";
    const char* seen = run.corrected_on_chart ? "key Space\n" : "";
    // With corrected_on_chart set, each of the two answers is followed by its own Space.
    for (const auto& [e, t] : run.plotted) s << answer(e, 10) << seen << answer(t, 10) << seen;
    return s.str();
}

std::string script_after_chart(const ScriptRun& run) {
    return "key Space\nkey Space\nline " + run.max_cycles + "\nsnapshot end\nkey Space\n";
}

std::string batch_replay_script() {
    // B, the only file, the two names, both quit points; the chart reads the
    // file; then the end of the chart, 100 cycles and the last key.
    return "key b\nkey Enter\nline\nline\nkey Space\nkey Space\n"
           "key Space\nkey Space\nline 100\nkey Space\n";
}
