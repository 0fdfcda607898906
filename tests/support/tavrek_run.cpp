/*
 * Prepares a run folder, starts the program there as a child process and collects its exit status
 * and files. The fixture's methods are mostly thin wrappers that fill in the test's folder for the
 * free functions. The script builders only assemble text; it reaches the child through the
 * script.txt written by start_tavrek. A hold has to be made before the program reaches that
 * snapshot, released while the program runs, and the wait comes last, since wait_tavrek blocks the
 * test and kills a run that exceeds its limit.
 */
#include "tests/support/tavrek_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

std::string tavrek_binary = TAVREK_BINARY;

namespace {

constexpr int wait_limit_seconds = 60;

// Does nothing, but must be installed: SIGALRM's default action would end the test process, and an
// ignored signal would not interrupt the blocking call.
extern "C" void on_alarm(int) {}

// Bounds a blocking call: SIGALRM without SA_RESTART makes it fail with EINTR.
class Deadline {
  public:
    // The handler goes in before the alarm is armed. A process has only one alarm, so two
    // Deadlines must not overlap: the inner one would cancel the outer one's.
    explicit Deadline(unsigned seconds) {
        struct sigaction sa {};
        sa.sa_handler = on_alarm;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGALRM, &sa, &old_);
        alarm(seconds);
    }
    // Cancels the alarm before the old action returns; the other way round, a late SIGALRM could
    // meet the default action and end the test process.
    ~Deadline() {
        alarm(0);
        sigaction(SIGALRM, &old_, nullptr);
    }

  private:
    struct sigaction old_ {};
};

std::string current_test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info == nullptr ? std::string("run")
                                       : std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterised tests have slashes in their names, which mkdtemp would take for folders that
    // do not exist: suite "A/B" with test "C/0" becomes "A-B-C-0".
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}

// A copy of the program in a folder open to everyone, for a child that
// drops to another user: that user may not reach the build folder (a
// clone in a home folder closed to others). Made before the fork, once.
const std::string& program_copy() {
    static const TempDir folder("tavrek-program");
    static std::string copy, copied_from;
    if (copied_from != tavrek_binary) {
        std::error_code ec;
        copy = folder.file(fs::path(tavrek_binary).filename().string());
        // mkdtemp leaves the folder open to its owner alone; another user needs search permission
        // on it to start the copy.
        fs::permissions(folder.path(),
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        ec);
        fs::copy_file(tavrek_binary, copy, fs::copy_options::overwrite_existing, ec);
        copied_from = tavrek_binary;
    }
    return copy;
}

// Takes the raw status from std::system. Unlike wait_tavrek, it folds an end by signal into -1.
int status_of(int raw) {
    if (raw == -1 || !WIFEXITED(raw)) return -1;
    return WEXITSTATUS(raw);
}

// A quote cannot be escaped inside single quotes, so each one closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// A typed answer: a field that fills up ends by itself, so no Enter follows.
std::string answer(const std::string& text, size_t field_length) {
    return (text.size() >= field_length ? "type " : "line ") + text + "\n";
}

// The program asks a true index only for a typed value that the transcript
// records above 0.00; a positive one recorded as 0.00 is said on the chart,
// where the message waits for a key.
bool asks_true_index(const std::string& entered) {
    // Rounds through the transcript's two decimals: "0.004" becomes 0.00 and asks nothing, "0.006"
    // becomes 0.01 and asks. An empty or negative entry asks nothing either.
    char recorded[64];
    std::snprintf(recorded, sizeof recorded, "%6.2f", std::atof(entered.c_str()));
    return std::strtod(recorded, nullptr) > 0.0;
}

bool recorded_as_zero(const std::string& entered) {
    return std::atof(entered.c_str()) > 0.0 && !asks_true_index(entered);
}

}  // namespace

// Returns as soon as the child is forked, so the caller must pass the pid to wait_tavrek; a failed
// fork gives -1, which that function accepts. `dir` should be absolute, because the child opens
// its output paths after changing into it.
pid_t start_tavrek(const std::string& dir, const std::string& script, const std::string& snapshots,
                   int as_user, const std::function<void()>& in_child) {
    const std::string snap = dir + "/" + snapshots;
    fs::create_directories(snap);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the fork.
    std::ofstream(snap + "/script.txt") << script;
    const std::string out = snap + "/stdout.txt", err = dir + "/stderr.txt";
    const std::string& copy = as_user >= 0 ? program_copy() : tavrek_binary;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        // Opened before the user changes: the run folder may be closed to the new user, but
        // descriptors already open stay usable.
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        // The group goes first, because after giving up root's user id the process may no longer
        // change it.
        if (as_user >= 0 &&
            (setgid(static_cast<gid_t>(as_user)) != 0 || setuid(static_cast<uid_t>(as_user)) != 0))
            _exit(125);
        setenv("TAVREK_HOST", "headless", 1);
        setenv("TAVREK_SCRIPT", (snapshots + "/script.txt").c_str(), 1);
        setenv("TAVREK_SNAPSHOTS", snapshots.c_str(), 1);
        setenv("TAVREK_PRINTER", "lpt1.prn", 1);
        if (in_child) in_child();
        // Tested in the child, after the user change, so the answer holds for the user who will
        // run the program.
        const std::string& program =
            access(tavrek_binary.c_str(), X_OK) == 0 ? tavrek_binary : copy;
        execl(program.c_str(), "tavrek", static_cast<char*>(nullptr));
        // _exit skips the static destructors inherited from the test; exit would let
        // program_copy's TempDir delete the folder the parent still uses.
        _exit(127);
    }
    return pid;
}

int wait_tavrek(pid_t pid) {
    // A failed fork's -1 must stop here: waitpid would take it as any child, and kill as every
    // process it may signal.
    if (pid <= 0) return -1;
    int status = 0;
    pid_t done = 0;
    {
        // The inner scope disarms the alarm before the second waitpid below, which must reap the
        // killed child undisturbed.
        Deadline deadline(wait_limit_seconds);
        done = waitpid(pid, &status, 0);
    }
    if (done != pid) {
        ADD_FAILURE() << "the program did not end within " << wait_limit_seconds << " s";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // A program ended by SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void TavrekRun::SetUp() { dir_ = make_dir("run"); }

void TavrekRun::TearDown() {
    if (HasFailure()) {
        std::fprintf(stderr, "run folders kept: %s\n", dir_.c_str());
        return;
    }
    std::error_code ec;
    for (const std::string& d : dirs_) {
        // A test may have taken away its folder's write permission, without which the contents
        // cannot be removed.
        fs::permissions(d, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(d, ec);
    }
}

std::string TavrekRun::make_dir(const std::string& name) {
    std::string pattern =
        (fs::temp_directory_path() / ("tavrek-" + current_test_name() + "-" + name + "-XXXXXX"))
            .string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
        return pattern;
    }
    const fs::path dir = pattern;
    // Made already here so that make_hold can place a pipe in it before the program starts.
    fs::create_directories(dir / "snap");
    // Recorded only once the folder exists, so TearDown removes nothing that mkdtemp failed to
    // make.
    dirs_.push_back(dir.string());
    return dir.string();
}

RunResult TavrekRun::run(const std::string& script, const std::string& snapshots) {
    RunResult r;
    r.status = wait_tavrek(start_tavrek(dir_, script, snapshots));
    r.errors = err();
    return r;
}

RunResult TavrekRun::run_in(const std::string& dir, const std::string& script) {
    RunResult r;
    r.status = wait_tavrek(start_tavrek(dir, script));
    r.errors = read_file(dir + "/stderr.txt");
    return r;
}

// `environment` goes in unquoted so that the shell splits it into separate settings; a value with
// spaces needs quotes of its own. No Deadline applies here.
RunResult TavrekRun::run_bare(const std::string& environment) {
    const std::string command =
        "cd " + shell_quoted(dir_) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
        "-u TAVREK_HOST -u TAVREK_SCRIPT " + environment + " " + shell_quoted(tavrek_binary) +
        " </dev/null >" + shell_quoted(path("stdout.txt")) + " 2>" +
        shell_quoted(path("stderr.txt"));
    RunResult r;
    r.status = status_of(std::system(command.c_str()));
    r.errors = err();
    return r;
}

// The pipe stays after release(), which throws the snapshot's text away. Reading that name with
// screen() would block until a writer opens it, so a test that wants the text needs a snapshot
// under another name.
void TavrekRun::make_hold(const std::string& name, const std::string& dir) {
    const std::string fifo = (dir.empty() ? dir_ : dir) + "/snap/" + name + ".txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0) << fifo << ": " << std::strerror(errno);
}

bool TavrekRun::release(const std::string& name, const std::string& dir) {
    const std::string fifo = (dir.empty() ? dir_ : dir) + "/snap/" + name + ".txt";
    Deadline deadline(wait_limit_seconds);
    const int fd = open(fifo.c_str(), O_RDONLY);  // until the program opens it to write
    if (fd < 0) return false;
    char buffer[4096];
    ssize_t n = 0;
    // Zero means the program closed its end, the snapshot being written; the alarm makes read
    // return -1 instead, hence false.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    }
    close(fd);
    return n == 0;
}

bool TavrekRun::exists(const std::string& name) const { return fs::exists(path(name)); }

std::string TavrekRun::read(const std::string& name) const {
    return read_file(!name.empty() && name.front() == '/' ? name : path(name));
}

std::vector<std::string> TavrekRun::lines(const std::string& name) const {
    return read_lines(!name.empty() && name.front() == '/' ? name : path(name));
}

void TavrekRun::write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
}

std::vector<std::string> TavrekRun::screen(const std::string& name,
                                           const std::string& snapshots) const {
    return lines(snapshots + "/" + name + ".txt");
}

bool TavrekRun::shows(const std::string& name, const std::string& text,
                      const std::string& snapshots) const {
    return read(snapshots + "/" + name + ".txt").find(text) != std::string::npos;
}

std::string row_of(const std::vector<std::string>& screen, size_t row) {
    return row < screen.size() ? screen[row] : std::string();
}

ProgramResult run_program(const char* binary, const std::string& dir,
                          const std::vector<std::string>& args, const std::string& stdout_to,
                          const std::string& files,
                          const std::function<void(pid_t)>& while_running) {
    const std::string program = fs::path(binary).filename().string();
    const std::string at = files.empty() ? dir : files;
    const std::string out = stdout_to.empty() ? at + "/" + program + "-stdout.txt" : stdout_to;
    const std::string err = at + "/" + program + "-stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 ||
            !std::freopen(out.c_str(), stdout_to.empty() ? "w" : "a", stdout) ||
            !std::freopen(err.c_str(), "w", stderr))
            _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary, argv.data());
        _exit(127);
    }
    // The child may not have reached execv yet. The callback must not reap it, or the waitpid
    // below fails and the status stays -1.
    if (while_running) while_running(pid);
    ProgramResult r;
    // No limit of our own: a class's long run may take minutes under the
    // sanitizers; ctest's timeout ends a program that hangs.
    int raw = 0;
    if (waitpid(pid, &raw, 0) == pid)
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    // A given target is not read back: /dev/full, for one, yields zeros without end.
    if (stdout_to.empty()) r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

std::string script_to_chart(const KeyboardRun& run) {
    std::ostringstream s;
    s << "key k\nline\nline\nline\nkey Space\n";  // keyboard input, three default names
    s << "line " << run.method << "\nline " << run.distribution << "\n"
      << answer(run.seed, 6) << answer(run.width, 2) << answer(run.factor, 8)
      << answer(run.speed, 8) << answer(std::to_string(run.history.size()), 2);
    for (const auto& [e, t] : run.history) {
        s << answer(e, 8);
        if (asks_true_index(e)) s << answer(t, 8);
    }
    s << "key Space\n";  // second quit point
    const char* seen = run.corrected_on_chart ? "key Space\n" : "";
    for (const auto& [e, t] : run.plotted) {
        s << answer(e, 10) << seen;
        if (recorded_as_zero(e)) s << "key Space\n";
        if (asks_true_index(e)) s << answer(t, 10) << seen;
    }
    return s.str();
}

std::string script_after_chart(const KeyboardRun& run) {
    return "snapshot chart\nkey " + run.end_key + "\nsnapshot counts\nkey Space\nline " +
           run.max_cycles + "\nsnapshot end\nkey Space\n";
}

std::string keyboard_script(const KeyboardRun& run) {
    return script_to_chart(run) + script_after_chart(run);
}

KeyboardRun shifting_run(char method, char distribution) {
    KeyboardRun run;
    run.method = method;
    run.distribution = distribution;
    run.history = {{"4", "1"}, {"5", "1.2"}};
    run.plotted = {{"4", "1"},   {"10", "0.5"}, {"20", "2"},   {"0", ""},
                   {"4", "1"},   {"8", "1"},    {"12", "1.5"}, {"30", "1.5"},
                   {"6", "0.8"}, {"4", "1"},    {"50", "3"},   {"40", "0.3"}};
    run.speed = "0";
    return run;
}

std::string without_lines_starting(const std::string& text, const std::string& prefix) {
    std::string kept;
    for (size_t from = 0; from < text.size();) {
        // A last line without a newline makes find return npos, and adding 1 to that would wrap to
        // 0. The clamp prevents it: in "ab\ncd" the second line starts at 3 and ends at 5.
        const size_t end = std::min(text.find('\n', from), text.size() - 1) + 1;
        const std::string line = text.substr(from, end - from);
        if (line.rfind(prefix, 0) != 0) kept += line;
        from = end;
    }
    return kept;
}

std::string batch_replay_script() {
    // B, the only file, the two names, both quit points; the chart reads the
    // file; then the end of the chart, 100 cycles and the last key.
    return "key b\nkey Enter\nline\nline\nkey Space\nkey Space\n"
           "key Space\nkey Space\nline 100\nkey Space\n";
}

std::vector<std::pair<std::string, std::string>> periods(int count, const std::string& expectancy,
                                                         const std::string& index) {
    // `count` must not be negative, as the cast would turn it into a huge size.
    return std::vector<std::pair<std::string, std::string>>(static_cast<size_t>(count),
                                                            {expectancy, index});
}
