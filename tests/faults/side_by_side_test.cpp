// Runs side by side in one folder, and names that are no regular files: no
// run loses or shares a file, none hangs, and each names its files as they
// are at its exit.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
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

}  // namespace
