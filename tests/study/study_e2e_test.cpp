// tavrek-study against the trainer: every scenario's rows hold the numbers
// of the trainer's batch replay of the same file with the same cycles, its
// expanded scenarios replay in the trainer to the same numbers, and a
// study killed by SIGKILL and started again ends with the same table.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "study/records.h"
#include "tests/support/tavrek_run.h"

namespace {

// Runs the study program and the trainer as separate processes on the same scenarios and compares
// the two CSV tables field by field, as text. The scenarios come either from .sim files written by
// a test or from a study file that the study program itself expands into folders. In both cases
// the trainer replays each folder first or beside the study, and expect_trainer_numbers then picks
// the study's rows by scenario name and pairs them with the trainer's by position. The last test
// leaves the trainer out and compares an interrupted and resumed study with an undisturbed one.
ProgramResult run_study(const std::string& dir, const std::vector<std::string>& args) {
    return run_program(TAVREK_STUDY_BINARY, dir, args);
}

// Empty fields inside the text are kept, so columns hold their places, but a separator at the very
// end adds no empty field: "a,,b," gives "a", "" and "b". A carriage return at the end of a field
// is dropped, which lets CRLF tables compare equal to LF ones.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, sep)) {
        if (!field.empty() && field.back() == '\r') field.pop_back();
        out.push_back(field);
    }
    return out;
}

// The trainer's coverage table (NAME.csv): per row name, its fields.
std::vector<std::vector<std::string>> trainer_rows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    // Comment lines and the column heading are passed over, so what remains is data in the order
    // of the file.
    for (const std::string& line : split(csv, '\n'))
        if (!line.empty() && line[0] != '#' && line.rfind("period,", 0) != 0)
            rows.push_back(split(line, ','));
    return rows;
}

// Lines for which row_scenario gives a negative number are not records and are skipped. The rest
// are matched by name because one table holds several scenarios.
std::vector<std::string> study_rows(const std::string& csv, const std::string& name) {
    std::vector<std::string> rows;
    for (const std::string& line : split(csv, '\n'))
        if (row_scenario(line) >= 0 && row_field(line, "name") == name) rows.push_back(line);
    return rows;
}

// The study's rows of `name` hold the trainer's shares and precisions.
void expect_trainer_numbers(const std::string& study_csv, const std::string& name,
                            const std::string& trainer_csv) {
    const std::vector<std::string> mine = study_rows(study_csv, name);
    const auto theirs = trainer_rows(trainer_csv);
    // Twelve months and one row for all of them. An ASSERT here leaves only this helper, so the
    // calling test goes on to its next scenario.
    ASSERT_EQ(mine.size(), 13u) << name;
    ASSERT_EQ(theirs.size(), 13u) << trainer_csv;
    for (size_t k = 0; k < 13; ++k) {
        SCOPED_TRACE(name + " row " + std::to_string(k + 1));
        const std::vector<std::string>& t = theirs[k];
        // Checked before the fields are indexed, since t[9] is read below.
        ASSERT_EQ(t.size(), 10u);
        // The fields are compared as strings: both programs must print the same digits, not just
        // close values.
        EXPECT_EQ(row_field(mine[k], "below"), t[3]);
        EXPECT_EQ(row_field(mine[k], "within"), t[4]);
        EXPECT_EQ(row_field(mine[k], "above"), t[5]);
        EXPECT_EQ(row_field(mine[k], "cycles"), t[9]);
        // The thirteenth row covers all months together; its expectancy, true index and standard
        // errors are not compared.
        if (k < 12) {
            EXPECT_EQ(row_field(mine[k], "expectancy"), t[1]);
            EXPECT_EQ(row_field(mine[k], "true_index"), t[2]);
            EXPECT_EQ(row_field(mine[k], "below_se"), t[6]);
            EXPECT_EQ(row_field(mine[k], "within_se"), t[7]);
            EXPECT_EQ(row_field(mine[k], "above_se"), t[8]);
        }
    }
}

// The header must end with a newline of its own, as the first period line is appended straight
// after it.
std::string sim(const std::string& header, const std::vector<std::string>& periods) {
    std::string out = header;
    for (const std::string& p : periods) out += p + "\n";
    return out;
}

// Each month is two lines, so months(2, "6", "1") gives 6, 1, 6, 1. A month of zero expectancy
// takes one line and has to be added by hand.
std::vector<std::string> months(int n, const char* expectancy, const char* index) {
    std::vector<std::string> out;
    for (int k = 0; k < n; ++k) {
        out.push_back(expectancy);
        out.push_back(index);
    }
    return out;
}

class StudyAgainstTrainer : public TavrekRun {};

TEST_F(StudyAgainstTrainer, EveryScenariosRowsAreTheTrainersBatchReplay) {
    struct Case {
        const char* name;
        std::string sim;
        const char* params_file;  // beside the .sim, or null
        const char* params;
    };
    // Two history months, four at 1 and eight at 2.5. The header of "qpois" says 2 history
    // periods, so the first month at 2.5 is plotted month 5, which the step_month check below
    // expects.
    std::vector<std::string> stepped = months(2, "6", "1");  // history
    for (const std::string& m : months(4, "6", "1")) stepped.push_back(m);
    for (const std::string& m : months(8, "6", "2.5")) stepped.push_back(m);
    std::vector<std::string> zero = months(3, "9", "1.2");
    zero.push_back("0");  // a month expected to have nothing: no true index line
    for (const std::string& m : months(10, "9", "0.8")) zero.push_back(m);
    // Five months and then "quit": the trainer is expected to end with status 1 for this case, and
    // the study to report 5 months.
    std::vector<std::string> quit = months(5, "4", "1.5");
    quit.push_back("quit");
    const Case cases[] = {
        {"qpois", sim("Q\nP\n5\n6\n1\n0\n2\n", stepped), nullptr, nullptr},
        {"wgamma", sim("W\nG\n77\n4\n0.050\n0\n3\n", months(15, "120", "1.4")), nullptr, nullptr},
        {"qparams", sim("Q\nG\n301\n12\n1\n0\n11\n", months(23, "3.5", "0.9")), "QMP-PARM.SET",
         "0.3\n0.6\n0\n0.7\n1.8\n0\n0\n"},
        {"wshort", sim("w\np\n4242\n6\n1\n0\n0\n", zero), "TELSPARM.SET", "0.2\n0.05\n"},
        {"short", sim("W\nP\n9\n3\n1\n0\n1\n", months(3, "7", "1.1")), nullptr, nullptr},
        {"quit", sim("Q\nP\n12\n5\n1\n0\n0\n", quit), nullptr, nullptr},
    };
    std::vector<std::string> sims, dirs;
    for (const Case& c : cases) {
        // A folder for each case keeps a parameter file from reaching the other scenarios.
        const std::string dir = make_dir(c.name);
        { std::ofstream(dir + "/" + c.name + ".sim") << c.sim; }
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the trainer starts.
        if (c.params_file != nullptr) std::ofstream(dir + "/" + c.params_file) << c.params;
        const RunResult trainer = run_in(dir, batch_replay_script());
        ASSERT_EQ(trainer.status, std::string(c.name) == "quit" ? 1 : 0)
            << c.name << trainer.errors;
        sims.push_back(dir + "/" + c.name + ".sim");
        dirs.push_back(dir);
    }
    std::vector<std::string> args = sims;
    // The 100 cycles have to equal those of the trainer's batch replay, as the cycles column is
    // compared too.
    for (const char* a : {"--cycles", "100", "--jobs", "3", "--out", "all.csv"}) args.push_back(a);
    const ProgramResult study = run_study(dir_, args);
    ASSERT_EQ(study.status, 0) << study.err;
    EXPECT_EQ(study.err, "");  // no progress bar without a terminal
    const std::string table = read("all.csv");
    for (size_t i = 0; i < std::size(cases); ++i)
        expect_trainer_numbers(table, cases[i].name, read(dirs[i] + "/" + cases[i].name + ".csv"));
    const std::vector<std::string> quit_rows = study_rows(table, "quit");
    ASSERT_EQ(quit_rows.size(), 13u);
    EXPECT_EQ(row_field(quit_rows.back(), "months"), "5");
    const std::vector<std::string> step_rows = study_rows(table, "qpois");
    EXPECT_EQ(row_field(step_rows.back(), "step_month"), "5");
    EXPECT_EQ(row_field(step_rows.back(), "step_size"), "2.5");
    EXPECT_EQ(row_field(study_rows(table, "qparams").back(), "qmp_c4"), "0.7");
}

// Two methods and one value of everything else make two scenarios, s001 and s002. The expectancies
// are sample sizes: with the factor 0.01, 300 stands for 3.
TEST_F(StudyAgainstTrainer, ExpandedScenariosReplayInTheTrainerToTheSameNumbers) {
    write("s.toml",
          "method = [\"Q\", \"W\"]\ndistribution = \"G\"\nwidth = 5\nhistory = \"full\"\nfactor = "
          "0.01\n"
          "expectancy = [[300, 300, 0, 500, 500, 500, 500, 500, 800, 800, 800, 800]]\n"
          "seeds = [3]\n[step]\nsize = 1.5\nmonth = 4\n[telsar]\nc4 = 0.5\n");
    ProgramResult expanded = run_study(dir_, {"s.toml", "--expand", "x"});
    ASSERT_EQ(expanded.status, 0) << expanded.err;
    const ProgramResult study = run_study(dir_, {"s.toml", "--cycles", "100", "--out", "s.csv"});
    ASSERT_EQ(study.status, 0) << study.err;
    for (const char* name : {"s001", "s002"}) {
        const std::string dir = path(std::string("x/") + name);
        const RunResult trainer = run_in(dir, batch_replay_script());
        ASSERT_EQ(trainer.status, 0) << trainer.errors;
        expect_trainer_numbers(read("s.csv"), name, read(dir + "/" + name + ".csv"));
    }
    // s002 is the "W" scenario, whose changed constant has to reach the trainer through this file.
    EXPECT_TRUE(exists("x/s002/TELSPARM.SET"));
}

// Two methods, six widths and twenty seeds make 240 scenarios, enough work to be caught in the
// middle.
TEST_F(StudyAgainstTrainer, AStudyKilledAndStartedAgainEndsWithTheSameTable) {
    write("k.toml",
          "method = [\"Q\", \"W\"]\nwidth = [2, 4, 6, 8, 10, 12]\nhistory = \"full\"\nexpectancy = "
          "5\n"
          "[seeds]\ncount = 20\nbase = 1\n");
    const ProgramResult clean =
        run_study(dir_, {"k.toml", "--cycles", "2000", "--out", "clean.csv"});
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::string killed = path("killed.csv");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must not return into the test runner, so a failed chdir or exec ends it at
        // once with 127.
        if (chdir(dir_.c_str()) != 0) _exit(127);
        execl(TAVREK_STUDY_BINARY, TAVREK_STUDY_BINARY, "k.toml", "--cycles", "2000", "--jobs", "1",
              "--out", "killed.csv", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Killed once a few of its 240 scenarios are written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Six head lines and three records of 13 rows are 45 lines. The deadline keeps a study that
    // writes nothing from hanging the test.
    while (std::chrono::steady_clock::now() < deadline && read_lines(killed).size() < 6 + 3 * 13)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that ended by itself would leave a full table, and the resume would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the study ended before it was killed";
    const size_t written = read_lines(killed).size();
    // A whole table has 6 + 240 * 13 = 3126 lines; fewer means there is work left to resume.
    EXPECT_LT(written, 6u + 240 * 13);
    const ProgramResult resumed =
        run_study(dir_, {"k.toml", "--cycles", "2000", "--out", "killed.csv"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(read("killed.csv"), read("clean.csv"));
}

}  // namespace
