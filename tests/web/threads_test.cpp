// The web build's module with threads (in node) against the native program
// on one thread: on one and on four of the module's threads the cycles give
// the same run files, and on four they ran on four threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/tavrek_run.h"

extern std::string web_binary;
extern std::string native_binary;

namespace {

struct Case {
    const char* name;
    char method;
    char distribution;
    const char* max_cycles;
    int halt_at;  // the key test after which a key halts the cycles; 0: none
};

std::string masked(std::string text) {
    for (const std::string label : {"Date/Time Stamp", "Elapsed Simulation Time"}) {
        const size_t at = text.find(label);
        if (at != std::string::npos) text.replace(at, text.find('\n', at) - at, label);
    }
    return text;
}

class WebThreads : public TavrekRun {
  protected:
    // Everything the run leaves that the cycles decide, and the threads the
    // cycles ran on (the module's count; none for the native program).
    std::string record(const Case& c, bool web, int threads, int& threads_run) {
        KeyboardRun run = shifting_run(c.method, c.distribution);
        run.seed = "4711";
        run.speed = "0";
        run.max_cycles = c.max_cycles;
        std::string script =
            script_to_chart(run) + "key Space\nkey Space\nline " + c.max_cycles + "\n";
        if (c.halt_at > 0) script += "poll " + std::to_string(c.halt_at) + "\nkey Space\n";
        script += "snapshot end\nkey Space\n";
        const std::string dir =
            make_dir(std::string(c.name) + (web ? "-web-" : "-native-") + std::to_string(threads));
        const std::string count = dir + "/threads-run.txt";
        tavrek_binary = web ? web_binary : native_binary;
        setenv("TAVREK_THREADS", std::to_string(threads).c_str(), 1);
        setenv("TAVREK_NODE_THREADS_FILE", count.c_str(), 1);
        const RunResult r = run_in(dir, script);
        unsetenv("TAVREK_THREADS");
        unsetenv("TAVREK_NODE_THREADS_FILE");
        threads_run = web ? std::atoi(read_file(count).c_str()) : 0;
        return "status " + std::to_string(r.status) + "\n" +
               masked(read_file(dir + "/tavrek.out")) + read_file(dir + "/tavrek.win") +
               read_file(dir + "/tavrek.csv") + read_file(dir + "/snap/end.txt") +
               read_file(dir + "/snap/tones.txt");
    }
};

TEST_F(WebThreads, OneAndFourThreadsGiveTheNativeRun) {
    const Case cases[] = {
        {"QmpPoisson", 'Q', 'P', "20000", 0},
        {"TelsarGamma", 'W', 'G', "20000", 0},
        {"TelsarPoissonHalt1001", 'W', 'P', "250000", 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int unused = 0;
        const std::string native = record(c, false, 1, unused);
        ASSERT_NE(native.find("Summary of TAVREK Results"), std::string::npos) << native;
        for (const int threads : {1, 4}) {
            int threads_run = -1;
            EXPECT_TRUE(record(c, true, threads, threads_run) == native)
                << c.name << " on " << threads << " of the module's threads";
            EXPECT_EQ(threads_run, threads > 1 ? threads : 0);
        }
    }
}

}  // namespace
