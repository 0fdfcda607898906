// Runs the real program in the headless host as a child process that a test
// can hold at a point of its script, signal or kill, and then inspect.
//
// Holding: a `snapshot NAME` event writes NAME.txt into the snapshot folder.
// When the test has made that file a named pipe, the program stops inside
// the host's key wait until the test opens the pipe and drains it. Two such
// snapshots in a row give a point the test knows the program is at: after
// the first is drained, the program is blocked in the second, doing nothing
// else, until that one is drained too.
#ifndef TAVREK_TESTS_FAULTS_FAULT_RUN_H
#define TAVREK_TESTS_FAULTS_FAULT_RUN_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

class FaultRun : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program in `dir` with this key script and snapshots in
    // dir/snap. `as_user` >= 0: the child drops to that user id first.
    pid_t start(const std::string& dir, const std::string& script, int as_user = -1);
    pid_t start(const std::string& script) { return start(dir_, script); }
    // Waits (at most a minute) for the child to end: its exit status, or
    // 128 + the signal that ended it; -1 when it had to be killed.
    int wait_for(pid_t pid);
    int run_script(const std::string& script) { return wait_for(start(script)); }

    // Makes snap/NAME.txt a named pipe, so that `snapshot NAME` holds the run.
    void make_hold(const std::string& name, const std::string& dir = "");
    // Waits (at most a minute) until the program writes the held snapshot,
    // and lets it go on. False when it never came.
    bool release(const std::string& name, const std::string& dir = "");

    // A fresh folder beside dir_ (for replays).
    std::string make_dir(const std::string& name);
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string read(const std::string& file) const;  // "" when missing
    std::vector<std::string> lines(const std::string& file) const;
    std::string err() const { return read(path("stderr.txt")); }
    bool shows(const std::string& snapshot, const std::string& text) const;

    std::string dir_;
    std::vector<std::string> dirs_;
};

// Key scripts of a keyboard run with default file names.
struct ScriptRun {
    char method = 'Q';
    char distribution = 'P';
    std::string width = "6";
    std::string factor = "1";
    std::vector<std::pair<std::string, std::string>> history;  // expectancy, true index
    std::vector<std::pair<std::string, std::string>> plotted;  // up to 12
    // Every plotted answer is out of range: its message on the chart waits
    // for a key.
    bool corrected_on_chart = false;
    std::string max_cycles = "100";
};
// Up to and including the plotted periods given.
std::string script_to_chart(const ScriptRun& run);
// The end of the chart, the cycles and the summary, after 12 periods.
std::string script_after_chart(const ScriptRun& run);
// The lines of a batch replay of `file` (the only .sim in its folder) to its end.
std::string batch_replay_script();

#endif
