// Runs the real tavrek binary in the headless host, in a fresh directory of
// its own, with a key script; reads back the snapshots, the run files, the
// error stream and the exit status.
#ifndef TAVREK_TESTS_RUNDRIVER_E2E_HARNESS_H
#define TAVREK_TESTS_RUNDRIVER_E2E_HARNESS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct RunResult {
    int status = -1;      // exit status, -1 when the program did not exit normally
    std::string errors;   // what it wrote on stderr
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the program with this key script; snapshots go to `snapshots`.
    RunResult run(const std::string& script, const std::string& snapshots = "snaps");
    // Runs the program with extra environment settings ("NAME=value ..."),
    // no key script and stdin from /dev/null.
    RunResult run_bare(const std::string& environment);

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    bool exists(const std::string& name) const;
    std::string read(const std::string& name) const;  // "" when missing
    std::vector<std::string> lines(const std::string& name) const;
    void write(const std::string& name, const std::string& text) const;
    // The text screen of a snapshot, one string per row.
    std::vector<std::string> screen(const std::string& name,
                                    const std::string& snapshots = "snaps") const;
    // True when the snapshot shows the text anywhere.
    bool shows(const std::string& name, const std::string& text,
               const std::string& snapshots = "snaps") const;

    std::string dir_;
};

// Row `row` of a screen, or "" past its end.
std::string row_of(const std::vector<std::string>& screen, size_t row);

#endif
