// The run-file writers: every record is in the file system as soon as it is
// written, and a failed write is reported once, naming the file. Beneath
// them, any file written record by record: a replaced file is kept as the
// next numbered backup, a link is never followed, and a write that fails
// ends the file at its last whole record.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scenario/records.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Opens the file anew, so it sees only what has left the writer's stdio buffer. A file that cannot
// be opened reads as an empty string, so an empty result does not prove that the file exists.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The writers work on the global run_state. Each test puts its own open stream there, and the
// close in TearDown takes it out again, before the temporary directory member is destroyed.
class RunFileWriters : public ::testing::Test {
  protected:
    void SetUp() override {
        run_state_reset_for_tests();
        path_ = temp_.file("run_files_test.out");
    }
    void TearDown() override { run_files_close_and_report(run_state); }
    TempDir temp_{"run-files"};
    std::string path_;
};

TEST_F(RunFileWriters, EachRecordReachesTheFileAtOnce) {
    run_state.scenario.output_file = std::fopen(path_.c_str(), "w");
    ASSERT_NE(run_state.scenario.output_file, nullptr);
    // The return value counts characters: 6 + 1 + 6 and the newline make 14.
    EXPECT_EQ(run_file_printf(run_state, RunFile::Output, "%6.2lf %6.2lf\n", 2.0, 3.0), 14);
    // Read back while the stream is still open: nothing waits in a buffer.
    EXPECT_EQ(read_all(path_), "  2.00   3.00\n");
    run_file_printf(run_state, RunFile::Output, "quit\n");
    EXPECT_EQ(read_all(path_), "  2.00   3.00\nquit\n");
}

TEST_F(RunFileWriters, AClosedFileIsSkippedSilently) {
    testing::internal::CaptureStderr();
    // After the reset no analysis file is open. The call returns -1, as a failed write does, but
    // leaves nothing to report at the close.
    EXPECT_EQ(run_file_printf(run_state, RunFile::Analysis, "I\n"), -1);
    run_files_close_and_report(run_state);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(RunFileWriters, AFailedWriteIsReportedOnceAtExitNamingTheFile) {
    // The Linux device /dev/full opens normally and refuses each write with "no space left". The
    // -1 below therefore shows that the error is noticed at the record itself, not first at the
    // close.
    FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    std::snprintf(run_state.scenario.analysis_name, file_name_size, "trial.win");
    run_state.scenario.analysis_file = full;
    EXPECT_EQ(run_file_printf(run_state, RunFile::Analysis, "I\n"), -1);
    // A second record after the failure must not add a second message.
    run_file_printf(run_state, RunFile::Analysis, "Year-to-Date\n");
    testing::internal::CaptureStderr();
    run_files_close_and_report(run_state);
    run_files_close_and_report(run_state);  // the exit path may call it again: nothing more to say
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tavrek: writing trial.win failed: No space left on device; it ends at its last "
              "whole record\n");
    EXPECT_EQ(run_state.scenario.analysis_file, nullptr);
}

// file_ holds only pointers: to stream_, where the tests see the stream opened and closed, and to
// the characters of name_, which must therefore not change while file_ is in use.
class RecordFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        run_state_reset_for_tests();
        // mkdtemp writes the directory's final name over the six X's, so it needs a buffer it can
        // change, not a literal.
        std::string pattern = ::testing::TempDir() + "record_file_test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        name_ = (dir_ / "trial.csv").string();
        file_.stream = &stream_;
        file_.name = name_.c_str();
    }
    void TearDown() override {
        // Closes the stream before its directory is removed; a test may end with it open.
        record_file_close(file_);
        record_files_reset_for_tests();
        fs::remove_all(dir_);
    }
    void put(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    fs::path dir_;
    std::string name_;
    FILE* stream_ = nullptr;
    RecordFile file_;
};

TEST_F(RecordFiles, AReplacedFileBecomesTheNextNumberedBackup) {
    put("trial.csv", "mine\n");
    put("trial.csv.~2~", "older\n");
    // Neither this name nor the next may count. Taking the 10 from "10x" would make the backup
    // number 11, and taking the other file's 5 would make it 6; the highest valid number is 2, so
    // 3 is expected.
    put("trial.csv.~10x~", "no number\n");
    put("other.csv.~5~", "another file's\n");
    char backup[record_backup_name_size];
    ASSERT_EQ(record_file_create(file_, backup, sizeof backup), 0);
    EXPECT_EQ(std::string(backup), name_ + ".~3~");
    EXPECT_EQ(read_all(name_ + ".~3~"), "mine\n");
    EXPECT_EQ(read_all(name_ + ".~2~"), "older\n");
    EXPECT_EQ(record_file_printf(file_, "%d,%d\n", 1, 2), 4);
    EXPECT_EQ(read_all(name_), "1,2\n");  // at once, while still open
    record_file_close(file_);
    // The second creation finds the file just written and numbers on from the first backup, so 4
    // holds "1,2".
    ASSERT_EQ(record_file_create(file_, backup, sizeof backup), 0);
    EXPECT_EQ(std::string(backup), name_ + ".~4~");
    EXPECT_EQ(read_all(name_ + ".~4~"), "1,2\n");
}

TEST_F(RecordFiles, ALinkIsNeitherFollowedNorReplaced) {
    put("target.txt", "not yours\n");
    // One link leads to a file and one to nothing. The dangling one matters because opening it for
    // writing would create its target.
    for (const char* target : {"target.txt", "missing.txt"}) {
        // Removes the link left by the pass before, not the file it points to; on the first pass
        // there is nothing to remove.
        fs::remove(name_);
        fs::create_symlink(dir_ / target, name_);
        char backup[record_backup_name_size];
        EXPECT_EQ(record_file_create(file_, backup, sizeof backup), ELOOP) << target;
        EXPECT_EQ(stream_, nullptr);
        EXPECT_TRUE(fs::is_symlink(name_));
    }
    EXPECT_EQ(read_all(dir_ / "target.txt"), "not yours\n");
    EXPECT_FALSE(fs::exists(dir_ / "missing.txt"));
}

TEST_F(RecordFiles, AWriteOverTheSizeLimitEndsTheFileAtItsLastWholeRecord) {
    char backup[record_backup_name_size];
    ASSERT_EQ(record_file_create(file_, backup, sizeof backup), 0);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which the
    // writer can then report.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < 100) GTEST_SKIP() << "a smaller limit";
    const rlimit small{100, old.rlim_max};  // the hard limit stays, to be raised back
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string record(30, 'x');
    // The results are kept and checked only after the limit is lifted, because it holds for every
    // file this process writes, the test's own output included if that goes to a file.
    int written[5] = {};
    for (int& n : written) n = record_file_printf(file_, "%s\n", record.c_str());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(written[0], 31);
    EXPECT_EQ(written[2], 31);
    EXPECT_EQ(written[3], -1);  // 93 + 31 > 100: cut, and closed
    EXPECT_EQ(written[4], -1);
    EXPECT_EQ(stream_, nullptr);
    // Three records of 31 bytes make 93. The limit leaves room for 7 bytes of the fourth, and a
    // size of 93 shows that no such piece remains.
    EXPECT_EQ(fs::file_size(name_), 93u);
    // The failure outlives the stream: the file is already closed, yet the record still says that
    // it is incomplete and why.
    EXPECT_FALSE(record_file_complete(file_));
    EXPECT_EQ(file_.error, EFBIG);
    testing::internal::CaptureStderr();
    record_files_report();
    record_files_report();  // once
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tavrek: writing " + name_ +
                  " failed: File too large; it ends at its last whole "
                  "record\n");
}

}  // namespace
