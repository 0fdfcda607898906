// The web build's module (in node) against the native program: the same
// scenario and seed give the same run files, printer bytes, screens and
// tones, the date and the seconds aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/png_read.h"
#include "tests/support/tavrek_run.h"

// Defined next to the tests' main, which copies tavrek_binary to native_binary before pointing it
// at the web build.
extern std::string web_binary;
extern std::string native_binary;

namespace {

// A test calls run_both once for a scenario and then compares files by name; the two folder
// members connect these steps, so the expect functions mean nothing before a run.
class SameDigits : public TavrekRun {
  protected:
    // Runs the script with each build, in folders `name`-native and -web.
    void run_both(const std::string& name, const std::string& script,
                  const std::string& setup_file = "", const std::string& setup_text = "") {
        // The web build goes second, so a completed call leaves tavrek_binary as main set it.
        for (const bool web : {false, true}) {
            const std::string dir = make_dir(name + (web ? "-web" : "-native"));
            (web ? web_dir_ : native_dir_) = dir;
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before the program starts.
            if (!setup_file.empty()) std::ofstream(dir + "/" + setup_file) << setup_text;
            tavrek_binary = web ? web_binary : native_binary;
            const RunResult result = run_in(dir, script);
            // ASSERT leaves only this function; callers look at HasFatalFailure before they
            // compare files.
            ASSERT_EQ(result.status, 0) << (web ? "web: " : "native: ") << result.errors;
        }
    }

    // A file of both runs, without the lines that hold the date or the time
    // a run took.
    void expect_same(const std::string& file) {
        const auto lines = [&](const std::string& dir) {
            std::vector<std::string> kept;
            for (const std::string& line : read_lines(dir + "/" + file))
                if (line.find("Date/Time Stamp") == std::string::npos &&
                    line.find("Elapsed Simulation Time") == std::string::npos)
                    kept.push_back(line);
            return kept;
        };
        const auto native = lines(native_dir_);
        // Two empty lists would compare equal, so a native file with nothing left in it must fail
        // on its own.
        EXPECT_FALSE(native.empty()) << file;
        EXPECT_EQ(lines(web_dir_), native) << file;
    }

    void expect_same_pixels(const std::string& file) {
        int wn = 0, hn = 0, ww = 0, hw = 0;
        std::vector<uint8_t> native, web;
        std::string error;
        ASSERT_TRUE(png_read_rgb(native_dir_ + "/" + file, wn, hn, native, error)) << error;
        ASSERT_TRUE(png_read_rgb(web_dir_ + "/" + file, ww, hw, web, error)) << error;
        EXPECT_EQ(ww, wn);
        EXPECT_EQ(hw, hn);
        // A plain truth test keeps the message to the file name instead of listing pixel values.
        EXPECT_TRUE(web == native) << file;
    }

    std::string native_dir_, web_dir_;
};

// The seed is fixed because both builds must draw the same random numbers for their output to be
// comparable.
KeyboardRun varied_run(char method, char distribution) {
    KeyboardRun run = shifting_run(method, distribution);
    run.seed = "4711";
    run.history.push_back({"7", "0.9"});
    run.speed = "0.1";
    run.max_cycles = "3000";
    return run;
}

TEST_F(SameDigits, WholeKeyboardRunsOfEveryMethodAndDistribution) {
    // The first letter is the method, the second the distribution.
    const char* cases[] = {"QP", "QG", "WP", "WG"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        KeyboardRun run = varied_run(c[0], c[1]);
        // Only this case ends with "e", and so only it has printer files to compare below.
        if (c[0] == 'W' && c[1] == 'P') run.end_key = "e";  // a dot-matrix print
        run_both(std::string("keys-") + c, keyboard_script(run));
        if (HasFatalFailure()) return;
        for (const char* file :
             {"tavrek.sim", "tavrek.out", "tavrek.win", "snap/chart.txt", "snap/counts.txt",
              "snap/end.txt", "snap/exit.txt", "snap/tones.txt"})
            expect_same(file);
        expect_same_pixels("snap/chart.png");
        expect_same_pixels("snap/end.png");
        if (run.end_key == "e") {
            // Compared whole, with no lines left out, unlike the text files.
            EXPECT_EQ(read_file(web_dir_ + "/lpt1.prn"), read_file(native_dir_ + "/lpt1.prn"));
            expect_same_pixels("lpt1-001.png");
        }
    }
}

TEST_F(SameDigits, BatchReplayOfAScenarioFile) {
    std::string sim =
        "W       ...Moving Aaverage Type, QMP or TELSAR\n"
        "G       ...Distribution, Gamma or Poisson\n"
        "271     ...seed\n"
        "4       ...Window Width\n"
        "1.500   ...Expectancy Factor\n"
        "0       ...Audible Signaling\n"
        "2       ...History Periods\n"
        "  3.00\n  1.00\n  6.00\n  1.40\n";
    // Adds twelve pairs of lines. The first number climbs from 2 to 35 in steps of 3; the second
    // is 1.60 when p is a multiple of 3 and 0.70 otherwise, so the pairs begin 2.00 and 1.60, 5.00
    // and 0.70.
    for (int p = 0; p < 12; ++p)
        sim += "  " + std::to_string(2 + p * 3) + ".00\n  " + (p % 3 ? "0.70" : "1.60") + "\n";
    run_both("batch", batch_replay_script(), "case.sim", sim);
    if (HasFatalFailure()) return;
    for (const char* file : {"case.out", "case.win", "snap/exit.txt"}) expect_same(file);
}

}  // namespace
