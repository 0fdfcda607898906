// The run-file writers: every record is in the file system as soon as it is
// written, and a failed write is reported once, naming the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "scenario/records.h"

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RunFileWriters : public ::testing::Test {
  protected:
    void SetUp() override {
        run_state_reset_for_tests();
        path_ = ::testing::TempDir() + "run_files_test.out";
    }
    void TearDown() override {
        run_files_close_and_report();
        std::remove(path_.c_str());
    }
    std::string path_;
};

TEST_F(RunFileWriters, EachRecordReachesTheFileAtOnce) {
    run_state.scenario.output_file = std::fopen(path_.c_str(), "w");
    ASSERT_NE(run_state.scenario.output_file, nullptr);
    EXPECT_EQ(run_file_printf(RunFile::Output, "%6.2lf %6.2lf\n", 2.0, 3.0), 14);
    // Read back while the stream is still open: nothing waits in a buffer.
    EXPECT_EQ(read_all(path_), "  2.00   3.00\n");
    run_file_printf(RunFile::Output, "quit\n");
    EXPECT_EQ(read_all(path_), "  2.00   3.00\nquit\n");
}

TEST_F(RunFileWriters, AClosedFileIsSkippedSilently) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_file_printf(RunFile::Analysis, "I\n"), -1);
    run_files_close_and_report();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(RunFileWriters, AFailedWriteIsReportedOnceAtExitNamingTheFile) {
    FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    std::snprintf(run_state.scenario.analysis_name, file_name_size, "trial.win");
    run_state.scenario.analysis_file = full;
    EXPECT_EQ(run_file_printf(RunFile::Analysis, "I\n"), -1);
    run_file_printf(RunFile::Analysis, "Year-to-Date\n");
    testing::internal::CaptureStderr();
    run_files_close_and_report();
    run_files_close_and_report();  // the exit path may call it again: nothing more to say
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tavrek: writing trial.win failed: No space left on device\n");
    EXPECT_EQ(run_state.scenario.analysis_file, nullptr);
}

}  // namespace
