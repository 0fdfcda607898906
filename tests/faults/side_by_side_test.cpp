// Runs side by side in one folder, and names that are no regular files: no
// run loses or shares a file, none hangs, and each names its files as they
// are at its exit.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/tavrek_run.h"

namespace fs = std::filesystem;

namespace {

// Run n of a crowd: its first plotted expectancy and its seed mark its files.
KeyboardRun crowd_run(int n) {
    KeyboardRun run;
    run.seed = std::to_string(n + 1);
    run.history = {{"5", "1.2"}};
    for (int p = 0; p < 12; ++p) run.plotted.push_back({std::to_string(3 + (p + n) % 7), "1.1"});
    run.plotted[0].first = std::to_string(10 + n);
    return run;
}

// The default names, whether or not a file of each name exists when it is
// asked: y answers an overwrite question, and when none was asked, the
// Backspace takes it back out of the next field (or the quit point takes it).
std::string crowd_script(const KeyboardRun& run) {
    const std::string plain = "key k\nline\nline\nline\nkey Space\n";
    std::string script = keyboard_script(run);
    script.replace(0, plain.size(),
                   "key k\nline\nkey y\nkey Backspace\nline\nkey y\nkey Backspace\n"
                   "line\nkey y\nkey Backspace\nkey Space\n");
    return script;
}

// A file's text without the output file's date stamp.
std::string without_stamp(const std::string& name, const std::string& text) {
    if (name.find(".out") == std::string::npos) return text;
    const size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(end + 1);
}

// The name after `label` on the exit screen, "" when it is not there.
std::string reminded(const std::string& screen, const std::string& label) {
    const size_t at = screen.find(label);
    if (at == std::string::npos) return "";
    const size_t from = at + label.size();
    const size_t end = screen.find_first_of(" \n", from);
    return screen.substr(from, end - from);
}

constexpr int crowd = 10;
constexpr int rounds = 20;

TEST_F(TavrekRun, TenRunsAtOnceWithTheSameNamesKeepEveryFileWholeUnderTheNameTheyReport) {
    // Each run's files, made alone.
    std::map<std::string, int> owner[3];  // per kind: text -> run
    const char* kinds[3] = {".sim", ".out", ".win"};
    for (int n = 0; n < crowd; ++n) {
        const std::string alone = make_dir("alone" + std::to_string(n));
        ASSERT_EQ(run_in(alone, crowd_script(crowd_run(n))).status, 0);
        for (int k = 0; k < 3; ++k) {
            const std::string name = std::string("tavrek") + kinds[k];
            const std::string text = without_stamp(name, read(alone + "/" + name));
            ASSERT_FALSE(text.empty()) << name;
            ASSERT_EQ(owner[k].count(text), 0u) << "runs " << n << " and " << owner[k][text];
            owner[k][text] = n;
        }
    }

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t pids[crowd];
        for (int n = 0; n < crowd; ++n) {
            const std::string snap = "snap" + std::to_string(n);
            const std::string errors = path(snap + "/stderr.txt");
            pids[n] = start_tavrek(dir_, crowd_script(crowd_run(n)), snap, -1, [errors] {
                const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (fd >= 0) dup2(fd, 2);
            });
        }
        int status[crowd];
        for (int n = 0; n < crowd; ++n) status[n] = wait_for(pids[n]);
        for (int n = 0; n < crowd; ++n) {
            const std::string snap = "snap" + std::to_string(n);
            ASSERT_EQ(status[n], 0) << read(snap + "/stderr.txt");
            // Each file it reminds of is its own, whole, under that name; a
            // plain name (not a backup's) may have been taken over since by a
            // run that ended later, which kept this one's as a backup.
            const std::string exit = read(snap + "/exit.txt");
            const std::string names[3] = {
                reminded(exit, "TAVREK created a Simulation Scenario file..."),
                reminded(exit, "TAVREK created an Output File named... "),
                reminded(exit, "TAVREK created a Moving Average analysis file...")};
            for (int k = 0; k < 3; ++k) {
                ASSERT_NE(names[k], "") << exit;
                const std::string text = without_stamp(names[k], read(names[k]));
                ASSERT_EQ(owner[k].count(text), 1u) << names[k] << " of run " << n << ":\n" << text;
                if (names[k] == std::string("tavrek") + kinds[k]) continue;
                EXPECT_EQ(owner[k][text], n) << names[k];
            }
        }
    }

    // Nothing lost and nothing mixed: every file of the folder is one run's
    // whole file, each run's as often as it ran.
    std::map<std::string, int> count;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".tmp~"), std::string::npos) << name;
        if (name.rfind("tavrek.", 0) != 0 || !entry.is_regular_file()) continue;
        for (int k = 0; k < 3; ++k) {
            if (name.compare(6, 4, kinds[k]) != 0) continue;
            const std::string text = without_stamp(name, read(name));
            ASSERT_EQ(owner[k].count(text), 1u) << name << ":\n" << text;
            ++count[kinds[k] + std::to_string(owner[k][text])];
        }
    }
    for (int k = 0; k < 3; ++k)
        for (int n = 0; n < crowd; ++n)
            EXPECT_EQ(count[kinds[k] + std::to_string(n)], rounds) << kinds[k] << " of run " << n;
}

// ---------------------------------------------------------------- no regular file

struct NotAFileCase {
    const char* name;
    const char* file;  // a named pipe of this name, with no writer nor reader
    char method;
    const char* shown;   // on the screen
    const char* errors;  // on stderr
};

constexpr const char* not_regular = "it is not a regular file (a device, a pipe or a socket)";

constexpr NotAFileCase not_a_file_cases[] = {
    {"ScenarioFile", "tavrek.sim", 'Q', "Cannot open default Keyboard file : tavrek.sim.",
     "creating tavrek.sim failed: "},
    {"OutputFile", "tavrek.out", 'Q', "Cannot write to Output filename : tavrek.out",
     "creating tavrek.out failed: "},
    {"AnalysisFile", "tavrek.win", 'Q', "Cannot write to Data Save filename : tavrek.win",
     "creating tavrek.win failed: "},
    {"CoverageTable", "tavrek.csv", 'Q', "", "creating tavrek.csv failed: "},
    {"TelsarParameters", "TELSPARM.SET", 'W',
     "TELSPARM.SET is not a regular file: the built-in constants are used.", ""},
    {"QmpParameters", "QMP-PARM.SET", 'Q',
     "QMP-PARM.SET is not a regular file: the built-in constants are used.", ""},
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

class NotAFile : public TavrekRun, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFile, ANamedPipeIsSaidAndPassedByWithoutAWait) {
    const NotAFileCase& c = GetParam();
    ASSERT_EQ(mkfifo(path(c.file).c_str(), 0666), 0);
    KeyboardRun run = crowd_run(0);
    run.method = c.method;
    const std::string file = c.file;
    // The pipe is a file that exists: its overwrite question is answered.
    const std::string names =
        std::string("key k\nline\n") + (file == "tavrek.sim" ? "key y\n" : "") + "line\n" +
        (file == "tavrek.out" ? "key y\n" : "") + "line\n" +
        (file == "tavrek.win" ? "key y\n" : "") + "snapshot names\nkey Space\n";
    std::string script = keyboard_script(run);
    script.replace(0, std::string("key k\nline\nline\nline\nkey Space\n").size(), names);
    const std::string method = std::string("line ") + c.method + "\n";
    script.insert(script.find(method) + method.size(), "snapshot params\n");

    EXPECT_EQ(run_script(script), 0) << err();
    if (*c.shown) {
        EXPECT_TRUE(shows("names", c.shown) || shows("params", c.shown))
            << read("snap/names.txt") << read("snap/params.txt");
    }
    if (*c.errors) {
        EXPECT_NE(err().find(std::string("tavrek: ") + c.errors + not_regular + "\n"),
                  std::string::npos)
            << err();
    } else {
        EXPECT_EQ(err().find("failed"), std::string::npos) << err();
    }
    struct stat st {};
    ASSERT_EQ(lstat(path(c.file).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left as it was
    EXPECT_TRUE(shows("end", "Overall")) << read("snap/end.txt");
}

INSTANTIATE_TEST_SUITE_P(Names, NotAFile, ::testing::ValuesIn(not_a_file_cases),
                         [](const ::testing::TestParamInfo<NotAFileCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// ---------------------------------------------------------------- the printer's names

struct PrinterNameCase {
    const char* name;
    const char* make;  // what lpt1.prn or lpt1-001.png is made
    int status;
    const char* error;    // the start of the exit report on stderr, "" for none
    const char* picture;  // where the printed page goes
};

constexpr PrinterNameCase printer_name_cases[] = {
    {"RawFileLinkedToAFile", "raw-link", 5,
     "printer: writing lpt1.prn failed: it is a symbolic link to no device, which is not "
     "followed; ",
     "lpt1-001.png"},
    {"RawFileLinkedToADevice", "raw-device-link", 0, "", "lpt1-001.png"},
    {"RawFileAPipe", "raw-pipe", 5,
     "printer: writing lpt1.prn failed: it is not a regular file nor a device; ", "lpt1-001.png"},
    {"PictureNameADanglingLink", "picture-link", 0, "", "lpt1-002.png"},
};

void PrintTo(const PrinterNameCase& c, std::ostream* os) { *os << c.name; }

class PrinterNames : public TavrekRun, public ::testing::WithParamInterface<PrinterNameCase> {};

TEST_P(PrinterNames, NoLinkIsFollowedOutOfTheFolderAndNoPipeWaits) {
    const PrinterNameCase& c = GetParam();
    const std::string elsewhere = make_dir("elsewhere");
    const std::string target = elsewhere + "/target";
    const std::string make = c.make;
    if (make == "raw-link") {
        std::ofstream(target) << "kept\n";
        fs::create_symlink(target, path("lpt1.prn"));
    } else if (make == "raw-device-link") {
        fs::create_symlink("/dev/null", path("lpt1.prn"));
    } else if (make == "raw-pipe") {
        ASSERT_EQ(mkfifo(path("lpt1.prn").c_str(), 0666), 0);
    } else {
        fs::create_symlink(target, path("lpt1-001.png"));
    }
    KeyboardRun run = crowd_run(0);
    run.end_key = "e";
    EXPECT_EQ(run_script(keyboard_script(run)), c.status) << err();
    if (*c.error) {
        EXPECT_NE(err().find(c.error), std::string::npos) << err();
    } else {
        EXPECT_EQ(err().find("failed"), std::string::npos) << err();
    }
    EXPECT_EQ(read(target), make == "raw-link" ? "kept\n" : "");
    if (make == "picture-link") {
        EXPECT_FALSE(fs::exists(target));
    }
    struct stat st {};
    EXPECT_EQ(lstat(path(c.picture).c_str(), &st), 0) << err();
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.picture;
    EXPECT_EQ(lines("tavrek.sim").size(), 7u + 2 * 13);  // the run files are whole
}

INSTANTIATE_TEST_SUITE_P(Printer, PrinterNames, ::testing::ValuesIn(printer_name_cases),
                         [](const ::testing::TestParamInfo<PrinterNameCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// ---------------------------------------------------------------- a wait in a system call

// Whether the process waits in a write to descriptor `fd`, as its current
// system call shows (x86-64 numbers); false where that cannot be read.
bool waits_in_write(pid_t pid, int fd) {
    const std::string call = read_file("/proc/" + std::to_string(pid) + "/syscall");
    char expected[32];
    std::snprintf(expected, sizeof expected, "1 0x%x ", fd);
    return call.rfind(expected, 0) == 0;
}

TEST_F(TavrekRun, SigtermEndsARunThatWaitsInAWriteToAFullPipe) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the system call is read by its x86-64 number";
#endif
    // stderr is a pipe that is full and never read: the page's line waits.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const int flags = fcntl(pipe_fds[1], F_GETFL);
    ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, flags | O_NONBLOCK), 0);
    const std::string filler(4096, 'x');
    while (::write(pipe_fds[1], filler.data(), filler.size()) > 0) {
    }
    ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, flags), 0);
    KeyboardRun run = crowd_run(0);
    run.end_key = "e";
    const int writer = pipe_fds[1];
    const pid_t pid =
        start_tavrek(dir_, keyboard_script(run), "snap", -1, [writer] { dup2(writer, 2); });
    ASSERT_GT(pid, 0);
    bool waiting = false;
    for (int i = 0; i < 6000 && !waiting; ++i) {
        waiting = waits_in_write(pid, 2);
        if (!waiting) usleep(10000);
    }
    if (!waiting) {
        kill(pid, SIGKILL);
        wait_for(pid);
        GTEST_SKIP() << "cannot see the program's system call here";
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_for(pid), 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // The run files end where the run stopped, each on a whole line.
    EXPECT_EQ(lines("tavrek.sim").size(), 7u + 2 * 13);
}

}  // namespace
