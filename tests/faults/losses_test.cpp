// Faults that cost data: a file-size limit, a full disk, a deleted folder,
// closed standard descriptors. Each run keeps everything written before the
// fault, ends its file at a whole record, says what was lost and ends with
// status 5 (or 0 when nothing was lost).
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tavrek_run.h"

namespace fs = std::filesystem;

namespace {

KeyboardRun losing_run(const std::string& max_cycles) {
    KeyboardRun run;
    run.history = {{"5", "1.2"}, {"3", "0.9"}};
    for (int p = 0; p < 12; ++p) run.plotted.push_back({std::to_string(3 + p % 4), "1.1"});
    run.max_cycles = max_cycles;
    return run;
}

// The file without its first line (the date stamp of the run).
std::string after_stamp(const std::string& text) {
    const size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

// stderr without the headless host's own lines (snapshots it could not write).
std::string program_errors(const std::string& errors) {
    std::istringstream in(errors);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("headless:", 0) != 0) kept += line + "\n";
    return kept;
}

// The run files in a subfolder of the run's own, so that a test can take
// the folder away or mount a small file system there; snapshots and the
// key script stay outside it.
class Losses : public TavrekRun {
  protected:
    void SetUp() override {
        TavrekRun::SetUp();
        work_ = path("work");
        fs::create_directory(work_);
    }
    void TearDown() override {
        if (mounted_) umount2(work_.c_str(), MNT_DETACH);
        TavrekRun::TearDown();
    }

    // Starts the program in the work folder; `also` runs in the child.
    pid_t start_in_work(const std::string& script, const std::function<void()>& also = {}) {
        const std::string work = work_, snap = path("snap");
        return start_tavrek(dir_, script, "snap", -1, [work, snap, also] {
            if (chdir(work.c_str()) != 0) _exit(126);
            setenv("TAVREK_SCRIPT", (snap + "/script.txt").c_str(), 1);
            setenv("TAVREK_SNAPSHOTS", snap.c_str(), 1);
            if (also) also();
        });
    }

    // The same run without a fault, for the files it should have made.
    std::string reference_output(const std::string& script) {
        const std::string dir = make_dir("reference");
        EXPECT_EQ(wait_for(start(dir, script)), 0) << read(dir + "/stderr.txt");
        return read(dir + "/tavrek.out");
    }

    std::string in_work(const std::string& name) const { return work_ + "/" + name; }

    std::string work_;
    bool mounted_ = false;
};

// The run file holds every record the whole run wrote up to one of them,
// and nothing of the next: it ends on a line feed, or the next record
// begins with one.
void expect_whole_prefix(const std::string& kept, const std::string& whole) {
    const std::string k = after_stamp(kept), w = after_stamp(whole);
    ASSERT_FALSE(k.empty());
    ASSERT_LT(k.size(), w.size());
    EXPECT_EQ(w.compare(0, k.size(), k), 0) << k;
    EXPECT_TRUE(k.back() == '\n' || w[k.size()] == '\n')
        << k.substr(k.size() > 80 ? k.size() - 80 : 0);
}

constexpr const char* output_incomplete = "TAVREK's Output File tavrek.out is incomplete:";

TEST_F(Losses, AFileSizeLimitCutsTheOutputBackToItsLastWholeRecordAndEndsWithStatusFive) {
    const KeyboardRun run = losing_run("100");
    // The limit strikes on the chart: its note waits for the next text screen.
    const std::string script = script_to_chart(run) +
                               "key Space\nkey Space\n"
                               "expect Writing tavrek.out failed: File too large; it ends at its\n"
                               "line 100\nkey Space\n";
    const std::string whole = reference_output(keyboard_script(run));
    constexpr rlim_t limit = 1500;
    ASSERT_GT(whole.size(), limit);
    const int status = wait_for(start_in_work(script, [] {
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
    }));
    EXPECT_EQ(status, 5) << err();
    // The coverage table beside the output file fits under the limit, its plot
    // does not, and is not written at all.
    EXPECT_EQ(program_errors(err()),
              "tavrek: wrote tavrek.csv\n"
              "tavrek: writing tavrek.out failed: File too large; it ends at its last whole "
              "record\n"
              "tavrek: writing tavrek-coverage.svg failed: File too large; it was not written\n");
    EXPECT_FALSE(fs::exists(in_work("tavrek-coverage.svg")));
    const std::string kept = read(in_work("tavrek.out"));
    EXPECT_LE(kept.size(), limit);
    expect_whole_prefix(kept, whole);
    EXPECT_EQ(lines(in_work("tavrek.sim")).size(), 7u + 2 * 14);  // the others are whole
    EXPECT_EQ(lines(in_work("tavrek.win")).size(), 11u + 14);
    EXPECT_TRUE(shows("exit", output_incomplete)) << read("snap/exit.txt");
    EXPECT_FALSE(shows("exit", "TAVREK created an Output File"));
    EXPECT_TRUE(shows("exit", "TAVREK created a Moving Average analysis file"));
}

TEST_F(Losses, AFullDiskInTheCyclesKeepsEveryWholeRecordAndEndsWithStatusFive) {
    // Three pages: one for each run file, none for the output file's second.
    if (mount("tavrek-test", work_.c_str(), "tmpfs", 0, "size=12k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    mounted_ = true;
    const KeyboardRun run = losing_run("60000");
    const std::string whole = reference_output(keyboard_script(run));
    ASSERT_GT(whole.size(), 4096u);
    const int status = wait_for(start_in_work(keyboard_script(run)));
    EXPECT_EQ(status, 5) << err();
    // The disk is just as full for the coverage table and plot.
    EXPECT_EQ(program_errors(err()),
              "tavrek: writing tavrek.out failed: No space left on device; it ends at its last "
              "whole record\n"
              "tavrek: writing tavrek.csv failed: No space left on device; it was not written\n"
              "tavrek: writing tavrek-coverage.svg failed: No space left on device; it was not "
              "written\n");
    EXPECT_FALSE(fs::exists(in_work("tavrek.csv")));
    EXPECT_FALSE(fs::exists(in_work("tavrek-coverage.svg")));
    const std::string kept = read(in_work("tavrek.out"));
    EXPECT_LE(kept.size(), 4096u);
    expect_whole_prefix(kept, whole);
    // The interim lines are records of their own, each whole.
    const std::vector<std::string> kept_lines = lines(in_work("tavrek.out"));
    ASSERT_FALSE(kept_lines.empty());
    EXPECT_EQ(kept_lines.back().rfind("At Cycles = ", 0), 0u);
    EXPECT_NE(kept_lines.back().find("Overall % : "), std::string::npos) << kept_lines.back();
    EXPECT_EQ(lines(in_work("tavrek.sim")).size(), 7u + 2 * 14);
    EXPECT_TRUE(shows("exit", output_incomplete)) << read("snap/exit.txt");
}

TEST_F(Losses, AFolderDeletedDuringTheChartLosesItsFilesAndSaysSo) {
    const KeyboardRun run = losing_run("100");
    make_hold("hold1");
    make_hold("hold2");
    KeyboardRun first = run;
    first.plotted.resize(6);
    KeyboardRun rest = run;
    rest.plotted.erase(rest.plotted.begin(), rest.plotted.begin() + 6);
    std::string tail;
    for (const auto& [e, t] : rest.plotted) tail += "line " + e + "\nline " + t + "\n";
    const pid_t pid = start_in_work(script_to_chart(first) + "snapshot hold1\nsnapshot hold2\n" +
                                    tail + "snapshot chart\nkey Space\nkey Space\n" +
                                    "expect tavrek.sim is lost: it was deleted during the run.\n" +
                                    "line 100\nkey Space\n");
    ASSERT_TRUE(release("hold1"));
    fs::remove_all(work_);
    ASSERT_TRUE(release("hold2"));
    EXPECT_EQ(wait_for(pid), 5) << err();
    for (const char* name : {"tavrek.sim", "tavrek.out", "tavrek.win"}) {
        EXPECT_NE(err().find(std::string("tavrek: ") + name +
                             " is lost: it was deleted during the run\n"),
                  std::string::npos)
            << err();
    }
    EXPECT_TRUE(shows("exit", "TAVREK's Output File tavrek.out is lost"));
    EXPECT_FALSE(shows("exit", "TAVREK created"));
}

TEST_F(Losses, AFolderDeletedAfterTheFilesAreClosedIsNotRemindedOfAsCreated) {
    const KeyboardRun run = losing_run("100");
    make_hold("hold1");
    make_hold("hold2");
    std::string script = keyboard_script(run);
    script.replace(script.rfind("snapshot end\n"), 13, "snapshot hold1\nsnapshot hold2\n");
    const pid_t pid = start_in_work(script);
    // Held at the last key wait: every file is written and closed.
    ASSERT_TRUE(release("hold1"));
    ASSERT_TRUE(fs::exists(in_work("tavrek.csv")));
    fs::remove_all(work_);
    ASSERT_TRUE(release("hold2"));
    EXPECT_EQ(wait_for(pid), 5) << err();
    for (const char* name :
         {"tavrek.sim", "tavrek.out", "tavrek.win", "tavrek.csv", "tavrek-coverage.svg"}) {
        EXPECT_NE(err().find(std::string("tavrek: ") + name +
                             " is lost: it was deleted or moved away during the run\n"),
                  std::string::npos)
            << err();
    }
    EXPECT_EQ(err().find("tavrek: wrote"), std::string::npos) << err();
    EXPECT_TRUE(shows("exit", "TAVREK's Simulation Scenario file tavrek.sim is lost"))
        << read("snap/exit.txt");
    EXPECT_FALSE(shows("exit", "TAVREK created"));
}

// ---------------------------------------------------------------- the printer

struct PrinterCase {
    const char* name;
    const char* device;  // TAVREK_PRINTER
    int status;
    const char* note;   // on the next text screen, "" for none
    const char* error;  // the start of the exit report on stderr, "" for none
};

constexpr PrinterCase printer_cases[] = {
    {"Full", "/dev/full", 5, "expect Printing to /dev/full failed: No space left on device;\n",
     "printer: writing /dev/full failed: No space left on device; "},
    {"Null", "/dev/null", 0, "", ""},
};

void PrintTo(const PrinterCase& c, std::ostream* os) { *os << c.name; }

class PrinterDevice : public TavrekRun, public ::testing::WithParamInterface<PrinterCase> {};

TEST_P(PrinterDevice, APrintToADeviceIsReportedWhenLostAndItsPictureStaysInTheFolder) {
    const PrinterCase& c = GetParam();
    if (!fs::exists(c.device)) GTEST_SKIP() << "no " << c.device << " here";
    const KeyboardRun run = losing_run("100");
    const std::string script =
        script_to_chart(run) + "key e\nkey Space\n" + c.note + "line 100\nkey Space\n";
    const std::string device = c.device;
    const int status = wait_for(start_tavrek(
        dir_, script, "snap", -1, [device] { setenv("TAVREK_PRINTER", device.c_str(), 1); }));
    EXPECT_EQ(status, c.status) << err();
    const std::string picture = device + "-001.png";
    EXPECT_FALSE(fs::exists(picture)) << picture;
    if (fs::exists(picture)) fs::remove(picture);
    EXPECT_TRUE(exists("lpt1-001.png")) << err();
    EXPECT_NE(err().find("page written to lpt1-001.png"), std::string::npos) << err();
    if (*c.error) {
        EXPECT_NE(err().find(c.error), std::string::npos) << err();
    } else {
        EXPECT_EQ(err().find("failed"), std::string::npos) << err();
    }
    EXPECT_EQ(lines("tavrek.sim").size(), 7u + 2 * 14);  // the run files are whole
}

INSTANTIATE_TEST_SUITE_P(Printer, PrinterDevice, ::testing::ValuesIn(printer_cases),
                         [](const ::testing::TestParamInfo<PrinterCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// ---------------------------------------------------------------- method constants

struct ImpossibleCase {
    const char* name;
    char method;
    const char* file;     // the parameter file's text
    const char* message;  // on the parameter window
};

constexpr ImpossibleCase impossible_cases[] = {
    {"QmpC1Zero", 'Q', "0\n0.4\n0\n0.55\n2.2\n0\n1\n", "QMP-PARM.SET line 1: qmp_c1 = 0 makes"},
    {"QmpC1Tiny", 'Q', "1e-308\n0.4\n0\n0.55\n2.2\n0\n1\n",
     "QMP-PARM.SET line 1: qmp_c1 = 1e-308 makes"},
    {"QmpC5Zero", 'Q', "0.4\n0.4\n0\n0.55\n0\n0\n1\n", "QMP-PARM.SET line 5: qmp_c5 = 0 makes"},
    {"QmpC5Negative", 'Q', "0.4\n0.4\n0\n0.55\n-5\n0\n1\n",
     "QMP-PARM.SET line 5: qmp_c5 = -5 makes"},
    {"QmpAllHuge", 'Q', "1e308\n1e308\n1e308\n1e308\n1e308\n1e308\n1\n",
     "QMP-PARM.SET line 4: qmp_c4 = 1e+308 makes"},
};

void PrintTo(const ImpossibleCase& c, std::ostream* os) { *os << c.name; }

class Impossible : public TavrekRun, public ::testing::WithParamInterface<ImpossibleCase> {};

TEST_P(Impossible, RatingsArePeriodsWithoutARatingAndTheConstantIsNamed) {
    const ImpossibleCase& c = GetParam();
    write(c.method == 'Q' ? "QMP-PARM.SET" : "TELSPARM.SET", c.file);
    KeyboardRun run = losing_run("100");
    run.method = c.method;
    std::string script = keyboard_script(run);
    const std::string method_answer = std::string("line ") + c.method + "\n";
    script.insert(script.find(method_answer) + method_answer.size(), "snapshot params\n");
    EXPECT_EQ(wait_for(start(script)), 0) << err();
    EXPECT_TRUE(shows("params", c.message)) << read("snap/params.txt");
    EXPECT_TRUE(shows("params", "makes every rating impossible;")) << read("snap/params.txt");
    const std::string out = read("tavrek.out");
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
    EXPECT_EQ(out.find("inf"), std::string::npos) << out;
    const std::vector<std::string> out_lines = lines("tavrek.out");
    int unrated = 0;
    for (const std::string& line : out_lines)
        if (line.size() > 40 && line.compare(20, 13, " -1.000-1.000") == 0 &&
            line.compare(51, 3, " N ") == 0)
            ++unrated;
    EXPECT_EQ(unrated, 12) << out;
    // No tune: no period has a box to signal.
    EXPECT_EQ(read("snap/tones.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Constants, Impossible, ::testing::ValuesIn(impossible_cases),
                         [](const ::testing::TestParamInfo<ImpossibleCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// ---------------------------------------------------------------- closed descriptors

class ClosedDescriptor : public Losses, public ::testing::WithParamInterface<int> {};

TEST_P(ClosedDescriptor, TheRunFilesHoldOnlyTheirOwnRecords) {
    const int fd = GetParam();
    // A folder in the analysis file's place: its message goes to stderr at
    // exit; and a printed chart, whose page is said on stderr during the run.
    fs::create_directory(in_work("tavrek.win"));
    KeyboardRun run = losing_run("100");
    run.end_key = "e";
    const int status = wait_for(start_in_work(keyboard_script(run), [fd] { close(fd); }));
    EXPECT_EQ(status, 0) << err();
    EXPECT_EQ(lines(in_work("tavrek.sim")).size(), 7u + 2 * 14);
    const std::string out = read(in_work("tavrek.out"));
    EXPECT_EQ(out.rfind("Date/Time Stamp : ", 0), 0u) << out;
    EXPECT_NE(out.find("Precision"), std::string::npos);
    for (const std::string& text : {read(in_work("tavrek.sim")), out}) {
        EXPECT_EQ(text.find("tavrek:"), std::string::npos) << text;
        EXPECT_EQ(text.find("printer:"), std::string::npos) << text;
    }
    if (fd != 2) {
        EXPECT_NE(err().find("tavrek: creating tavrek.win failed: Is a directory\n"),
                  std::string::npos)
            << err();
    }
}

INSTANTIATE_TEST_SUITE_P(Start, ClosedDescriptor, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                             return std::string(param_info.param == 0   ? "Stdin"
                                                : param_info.param == 1 ? "Stdout"
                                                                        : "Stderr");
                         });

}  // namespace
