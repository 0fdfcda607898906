// The cycles on several threads give the run of one thread, to the digit:
// scenarios that make the blocks' parses meet late or never by chance
// (means all alike, whole Gamma shapes, counts that are mostly 0), the
// variance floor at its edges, and halts at the interim blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/tavrek_run.h"

namespace {

// Each case is a set of keyboard answers that cases() builds from a few base runs, and script_of()
// turns it into the key script of a whole run. Threads::record() plays that script under a given
// TAVREK_THREADS and joins the exit status, the run files and the snapshots into one string. The
// test takes the string of one thread as the reference and compares it with that of 2, 7 or 16
// threads. Only the date stamp is masked, so a digit that moves anywhere else in the record fails
// the case.
struct ThreadsCase {
    std::string name;
    KeyboardRun run;
    int halt_at = 0;          // the key test after which a key halts the cycles; 0: none
    std::string telsar_file;  // TELSPARM.SET, if any
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ThreadsCase; a failing parameter then prints as its name.
void PrintTo(const ThreadsCase& c, std::ostream* os) { *os << c.name; }

KeyboardRun all_alike(char method, char distribution, const std::string& expectancy) {
    KeyboardRun run;
    run.method = method;
    run.distribution = distribution;
    run.seed = "21";
    run.speed = "0";
    run.plotted = periods(12, expectancy, "1");
    // One cycle past a multiple of 1000: the interim block at 4000 is still followed by a cycle,
    // so the maximum does not stop the run before it is written.
    run.max_cycles = "4001";
    return run;
}

KeyboardRun whole_shapes() {
    KeyboardRun run = all_alike('W', 'G', "3");
    run.history = {{"4", "1"}, {"2", "1"}};
    // Expectancy times true index is whole in every period, for example 2 x 2 = 4 and 1 x 3 = 3,
    // with the factor left at 1.
    run.plotted = {{"3", "1"}, {"4", "1"}, {"5", "1"}, {"6", "1"}, {"8", "1"}, {"2", "2"},
                   {"3", "2"}, {"1", "3"}, {"7", "1"}, {"9", "1"}, {"4", "1"}, {"3", "1"}};
    return run;
}

KeyboardRun wide(char method, char distribution = 'P') {
    KeyboardRun run = all_alike(method, distribution, "8");
    run.width = "12";
    // Eleven history periods and the first plotted one make up the width of 12.
    run.history = periods(11, "6", "1");
    run.plotted = {{"6", "1"}, {"6", "1"}, {"6", "3"}, {"6", "3"},   {"0", ""},  {"6", "1"},
                   {"2", "1"}, {"6", "1"}, {"6", "1"}, {"6", "0.5"}, {"6", "1"}, {"6", "1"}};
    return run;
}

KeyboardRun narrow(char method, char distribution) {
    KeyboardRun run = shifting_run(method, distribution);
    run.seed = "23";
    run.width = "1";
    run.history.clear();
    run.max_cycles = "4001";
    return run;
}

// Works on a copy, so one base case can be varied several times, as the loop over the halts in
// cases() does.
ThreadsCase with_cycles(ThreadsCase c, const std::string& max_cycles, int halt_at = 0) {
    c.run.max_cycles = max_cycles;
    c.halt_at = halt_at;
    return c;
}

std::vector<ThreadsCase> cases() {
    // The value under test is the fourth line of the parameter file; the other four lines stay the
    // same in each floor case.
    const auto telsar_c4 = [&](const std::string& c4) { return "0.1\n0.1\n1.0\n" + c4 + "\n0\n"; };
    std::vector<ThreadsCase> c = {
        {"QmpPoissonAllAlike", all_alike('Q', 'P', "10"), 0, ""},
        {"TelsarPoissonAllAlike", all_alike('W', 'P', "10"), 0, ""},
        {"TelsarGammaAllAlike", all_alike('W', 'G', "10"), 0, ""},
        {"TelsarGammaWholeShapes", whole_shapes(), 0, ""},
        {"TelsarPoissonTinyMeans", all_alike('W', 'P', "0.05"), 0, ""},
        {"TelsarGammaTinyMeans", all_alike('W', 'G', "0.05"), 0, ""},
        {"QmpPoissonTinyMeans", all_alike('Q', 'P', "0.05"), 0, ""},
        {"QmpPoissonWidth12", wide('Q'), 0, ""},
        {"TelsarPoissonWidth12", wide('W'), 0, ""},
        {"TelsarGammaWidth12", wide('W', 'G'), 0, ""},  // a month without expectancy: messages
        {"TelsarPoissonWidth1", narrow('W', 'P'), 0, ""},
        {"QmpGammaWidth1", narrow('Q', 'G'), 0, ""},
        {"TelsarFloorC4Small", all_alike('W', 'P', "0.5"), 0, telsar_c4("0.0001")},
        {"TelsarFloorC4Zero", all_alike('W', 'P', "0.5"), 0, telsar_c4("0")},
        {"TelsarFloorC4Negative", all_alike('W', 'P', "0.5"), 0, telsar_c4("-1")},
    };
    ThreadsCase shift{"TelsarPoissonShift", shifting_run('W', 'P'), 0, ""};
    shift.run.seed = "25";
    c.push_back(with_cycles(shift, "100"));
    // The halts fall on the first cycle and on both sides of the interim block at 1000. The
    // maximum of 250000 is far beyond them, so it is the key that ends the cycles.
    for (int halt : {1, 999, 1000, 1001}) {
        ThreadsCase h = with_cycles(shift, "250000", halt);
        // Test names must be unique within a suite, and the copies of shift would otherwise share
        // one.
        h.name = "TelsarPoissonHalt" + std::to_string(halt);
        c.push_back(h);
    }
    ThreadsCase long_gamma{"QmpGammaShift30000", shifting_run('Q', 'G'), 0, ""};
    long_gamma.run.seed = "26";
    c.push_back(with_cycles(long_gamma, "30000"));
    return c;
}

std::string script_of(const ThreadsCase& c) {
    std::string s =
        script_to_chart(c.run) + "key Space\nkey Space\nline " + c.run.max_cycles + "\n";
    // The screen as the halting key test sees it: the cycles' progress line
    // is held back until something looks.
    if (c.halt_at > 0) s += "poll " + std::to_string(c.halt_at) + "\nsnapshot halt\nkey Space\n";
    return s + "snapshot end\nkey Space\n";
}

std::string masked(std::string text) {
    const std::string stamp = "Date/Time Stamp : ";
    const size_t at = text.find(stamp);
    // If no newline follows the stamp, find gives npos and replace cuts the count at the end of
    // the text.
    if (at != std::string::npos) text.replace(at, text.find('\n', at) - at, stamp);
    return text;
}

class Threads : public TavrekRun,
                public ::testing::WithParamInterface<std::tuple<ThreadsCase, int>> {
  protected:
    // Everything the run leaves that the cycles decide.
    std::string record(const ThreadsCase& c, int threads) {
        // A directory for each thread count: files left by the first run would make the second one
        // ask whether to replace them, and the script has no answers for that.
        const std::string dir = dir_ + "/threads-" + std::to_string(threads);
        std::filesystem::create_directories(dir);
        if (!c.telsar_file.empty())
            write("threads-" + std::to_string(threads) + "/TELSPARM.SET", c.telsar_file);
        setenv("TAVREK_THREADS", std::to_string(threads).c_str(), 1);
        const RunResult r = run_in(dir, script_of(c));
        // Removed again so that later runs started by this process do not inherit the thread
        // count.
        unsetenv("TAVREK_THREADS");
        return "status " + std::to_string(r.status) + "\n" +
               masked(read_file(dir + "/tavrek.out")) + read_file(dir + "/tavrek.win") +
               read_file(dir + "/tavrek.csv") + read_file(dir + "/snap/halt.txt") +
               read_file(dir + "/snap/end.txt") + read_file(dir + "/snap/tones.txt");
    }
};

TEST_P(Threads, GiveTheRunOfOneThread) {
    const auto& [c, threads] = GetParam();
    const std::string one = record(c, 1);
    // Two runs that fail alike would compare equal, so the reference must first be shown to have
    // reached its summary.
    ASSERT_NE(one.find("Summary of TAVREK Results"), std::string::npos) << one;
    if (c.halt_at > 0) {
        // The space after the number keeps a halt at 1 from being satisfied by 1000 or 1001.
        ASSERT_NE(one.find("Completed Cycles = " + std::to_string(c.halt_at) + " "),
                  std::string::npos)
            << one;
    }
    // EXPECT_TRUE on the comparison reports just the case and the thread count; EXPECT_EQ would
    // print both whole records.
    EXPECT_TRUE(record(c, threads) == one) << c.name << " on " << threads << " threads";
}

// Each case is paired with each thread count, giving names such as TelsarPoissonHalt999On7.
INSTANTIATE_TEST_SUITE_P(Cycles, Threads,
                         ::testing::Combine(::testing::ValuesIn(cases()),
                                            ::testing::Values(2, 7, 16)),
                         [](const auto& param_info) {
                             return std::get<0>(param_info.param).name + "On" +
                                    std::to_string(std::get<1>(param_info.param));
                         });

}  // namespace
