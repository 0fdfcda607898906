// Runs the real program in the headless host as a child process, in a
// folder of its own, and reads back what it left: run files, snapshots, the
// error stream and the exit status. A test can also hold the run at a point
// of its script, signal or kill it.
//
// Holding: a `snapshot NAME` event writes NAME.txt into the snapshot folder.
// When the test has made that file a named pipe, the program stops inside
// the host's key wait until the test opens the pipe and drains it. Two such
// snapshots in a row give a point the test knows the program is at: after
// the first is drained, the program is blocked in the second, doing nothing
// else, until that one is drained too.
#ifndef TAVREK_TESTS_SUPPORT_TAVREK_RUN_H
#define TAVREK_TESTS_SUPPORT_TAVREK_RUN_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The program the runs start: the native build's, unless a test chooses
// another (the web build's module in node).
extern std::string tavrek_binary;

// Starts the program in `dir`: the key script and stdout in dir/SNAPSHOTS
// (script.txt, stdout.txt), snapshots there too, stderr in dir/stderr.txt,
// printer output in dir/lpt1.prn. `as_user` >= 0: the child drops to that
// user id first. `in_child`, when given, runs in the child just before the
// program starts (to set a limit, close a descriptor, change folder).
pid_t start_tavrek(const std::string& dir, const std::string& script,
                   const std::string& snapshots = "snap", int as_user = -1,
                   const std::function<void()>& in_child = {});
// Waits (at most a minute) for the child to end: its exit status, or 128 +
// the signal that ended it; -1 when it had to be killed.
int wait_tavrek(pid_t pid);

std::string read_file(const std::string& path);  // "" when missing
// `text` without its lines that start with `prefix`.
std::string without_lines_starting(const std::string& text, const std::string& prefix);
std::vector<std::string> read_lines(const std::string& path);

// A command-line program's run: its exit status (128 + the signal that
// ended it; -1 when it could not be waited for) and what it wrote on stdout
// and stderr.
struct ProgramResult {
    int status = -1;
    std::string out, err;
};
// Runs `binary` with `args` in `dir` and waits for it to end; its stdout and stderr go through
// FILES/PROGRAM-stdout.txt and FILES/PROGRAM-stderr.txt, FILES being `files` or else dir. A
// `stdout_to` receives stdout instead (appended to; out stays empty), such as /dev/full.
// `while_running`, when given, is called with the child's pid before the wait (to signal it).
ProgramResult run_program(const char* binary, const std::string& dir,
                          const std::vector<std::string>& args, const std::string& stdout_to = "",
                          const std::string& files = "",
                          const std::function<void(pid_t)>& while_running = {});

struct RunResult {
    int status = -1;     // as wait_tavrek
    std::string errors;  // what the program wrote on stderr
};

// A test with a fresh run folder; the folders are removed after a test that
// passed and kept (and named on stderr) after one that failed.
class TavrekRun : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the program in the test's folder (or `dir`) to its end.
    RunResult run(const std::string& script, const std::string& snapshots = "snap");
    RunResult run_in(const std::string& dir, const std::string& script);
    // Runs it with extra environment settings ("NAME=value ..."), no host
    // chosen and no display, stdin from /dev/null.
    RunResult run_bare(const std::string& environment);

    pid_t start(const std::string& script) { return start_tavrek(dir_, script); }
    pid_t start(const std::string& dir, const std::string& script, int as_user = -1) {
        return start_tavrek(dir, script, "snap", as_user);
    }
    int wait_for(pid_t pid) { return wait_tavrek(pid); }
    int run_script(const std::string& script) { return wait_for(start(script)); }

    // Makes SNAPSHOTS/NAME.txt a named pipe, so that `snapshot NAME` holds
    // the run; release() waits (at most a minute) until the program writes it
    // and lets it go on, false when it never came.
    void make_hold(const std::string& name, const std::string& dir = "");
    bool release(const std::string& name, const std::string& dir = "");

    // Another fresh folder of this test (for replays).
    std::string make_dir(const std::string& name);
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    bool exists(const std::string& name) const;
    // Files by a name relative to the test's folder, or an absolute path.
    std::string read(const std::string& name) const;
    std::vector<std::string> lines(const std::string& name) const;
    void write(const std::string& name, const std::string& text) const;
    std::string err() const { return read("stderr.txt"); }
    // The text screen of a snapshot, one string per row; whether it shows text.
    std::vector<std::string> screen(const std::string& name,
                                    const std::string& snapshots = "snap") const;
    bool shows(const std::string& name, const std::string& text,
               const std::string& snapshots = "snap") const;

    std::string dir_;
    std::vector<std::string> dirs_;
};

// Row `row` of a screen, or "" past its end.
std::string row_of(const std::vector<std::string>& screen, size_t row);

// The answers of a keyboard run with the default file names, as a key script.
struct KeyboardRun {
    char method = 'Q';
    char distribution = 'P';
    std::string seed = "1";
    std::string width = "6";
    std::string factor = "1";
    std::string speed = "1";
    std::vector<std::pair<std::string, std::string>> history;  // expectancy, true index
    // Plotted periods, up to 12; an entered value recorded as 0.00 asks no
    // true index.
    std::vector<std::pair<std::string, std::string>> plotted;
    // Every plotted answer is out of range: its message on the chart waits
    // for a key.
    bool corrected_on_chart = false;
    std::string end_key = "Space";  // at the end-of-display prompt
    std::string max_cycles = "100";
};
// A shift of level, a period expected to have nothing, and periods both
// methods rate both ways; two history periods, no tunes.
KeyboardRun shifting_run(char method, char distribution);
// Up to and including the plotted periods given.
std::string script_to_chart(const KeyboardRun& run);
// After 12 periods: snapshots `chart` (the finished chart), `counts` (its
// counts) and `end` (the summary), the cycles and the last key.
std::string script_after_chart(const KeyboardRun& run);
// Both: a whole run.
std::string keyboard_script(const KeyboardRun& run);
// A batch replay of the only .sim file in the folder, to the run's end.
std::string batch_replay_script();
// `count` plotted periods of the same expectancy and true index.
std::vector<std::pair<std::string, std::string>> periods(int count, const std::string& expectancy,
                                                         const std::string& index);

#endif
