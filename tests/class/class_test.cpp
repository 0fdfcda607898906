// tavrek-class on the trainer's own coverage tables: three trainees replay
// one scenario with their own seeds, and the pooled table holds their rows
// with the very numbers of their tables; another scenario's table is
// refused and nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tavrek_run.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested above, while Clang answers through __has_feature. That call has a
// nested #if of its own because a preprocessor that does not know it could not parse it in a joint
// condition.
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// A scenario as the scenario form writes it, with the seed in line 3.
std::string lesson_sim(int seed, const char* month3_index = "  1.50") {
    std::string sim =
        "W       ...Moving Aaverage Type, QMP or TELSAR\n"
        "P       ...Distribution, Gamma or Poisson\n";
    std::string seed_line = std::to_string(seed);
    // The seed is filled with blanks to eight characters, so that its remark starts in the same
    // column as on the other lines.
    seed_line.resize(8, ' ');
    sim += seed_line + "...Use Clock to get Startup SEED\n";
    sim +=
        "6       ...Window Width\n1.000   ...Expectancy Factor\n0.0     ...Audible Signaling\n"
        "2       ...History Periods\n  4.00\n  1.00\n  5.00\n  1.00\n";
    // Each month is a pair of lines, expectancy and then true index. Expectancies run from 4 to
    // 15; the index is 1.00 for the first six months and 1.50 after them, except that month 3
    // takes the argument. Two lessons can thus differ in that one number, which the refusal tests
    // rely on.
    for (int k = 0; k < 12; ++k) {
        char line[32];
        std::snprintf(line, sizeof line, "%6.2f\n", 4.0 + k);
        sim += line;
        sim += k == 2 ? std::string(month3_index) + "\n" : k < 6 ? "  1.00\n" : "  1.50\n";
    }
    return sim;
}

// The header stays in as row 0; blank lines and those starting with # are dropped, and so is the
// carriage return that a CRLF file leaves at the end of a line.
std::vector<std::string> csv_rows(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') rows.push_back(line);
    }
    return rows;
}

// Splits at every comma and knows nothing of quotes, so a quoted name with a comma in it would
// come apart.
std::vector<std::string> fields(const std::string& row) {
    std::vector<std::string> out;
    std::istringstream in(row);
    for (std::string f; std::getline(in, f, ',');) out.push_back(f);
    // getline yields no field after a final comma, so the empty one is added by hand: "a,b," gives
    // three fields.
    if (!row.empty() && row.back() == ',') out.push_back("");
    return out;
}

// The within_pct column of a trainer's coverage table: months, then overall.
std::vector<std::string> within_column(const std::string& csv) {
    std::vector<std::string> out;
    for (const std::string& row : csv_rows(csv)) {
        const std::vector<std::string> f = fields(row);
        // The header is told by its first field. The values stay as text, so the tests compare the
        // printed digits and need no tolerance.
        if (f[0] != "period") out.push_back(f[4]);
    }
    return out;
}

// Every trainee gets a folder of its own under the test's folder, with the same file name in each,
// and the pooling program runs in the folder above them.
class ClassTest : public TavrekRun {
  protected:
    // A trainee's batch replay of the lesson in a folder of its own.
    std::string trainee(const std::string& name, int seed, const char* month3 = "  1.50") {
        const std::string dir = path(name);
        fs::create_directories(dir);
        // The stream is a temporary, closed at the end of this statement, so the scenario is
        // completely written before the trainer reads it.
        std::ofstream(dir + "/lesson.sim", std::ios::binary) << lesson_sim(seed, month3);
        const RunResult r = run_in(dir, batch_replay_script());
        EXPECT_EQ(r.status, 0) << name << ": " << r.errors;
        return dir + "/lesson.csv";
    }
    // The trainer's own 250,000 cycles of the lesson give the long run's row.
    void expect_native_long_run(const std::vector<std::string>& truth) {
        const std::string dir = path("native");
        fs::create_directories(dir);
        std::ofstream(dir + "/lesson.sim", std::ios::binary) << lesson_sim(4711);
        std::string script = batch_replay_script();
        script.replace(script.find("line 100"), 8, "line 250000");
        ASSERT_EQ(run_in(dir, script).status, 0);
        const std::vector<std::string> within = within_column(read_file(dir + "/lesson.csv"));
        ASSERT_EQ(within.size(), 13u);
        // The two tables order their columns differently: the pooled row has the overall share in
        // field 3 with the months from field 4 on, while the trainer's column has the twelve
        // months first and the overall share last, at 12.
        EXPECT_EQ(truth[3], within[12]);
        for (size_t k = 0; k < 12; ++k) EXPECT_EQ(truth[4 + k], within[k]) << "month " << k + 1;
    }
    ProgramResult pool(const std::vector<std::string>& args) {
        return run_program(TAVREK_CLASS_BINARY, dir_, args);
    }
};

TEST_F(ClassTest, ThreeTraineesPooledWithTheirOwnNumbers) {
    const int seeds[] = {2176, 7792, 1515};
    const char* names[] = {"anna", "ben", "cleo"};
    std::vector<std::string> csvs;
    for (int i = 0; i < 3; ++i) csvs.push_back(trainee(names[i], seeds[i]));
    const ProgramResult r = pool(csvs);
    ASSERT_EQ(r.status, 0) << r.err;

    const std::vector<std::string> rows = csv_rows(read("class.csv"));
    // The header and one row for each of the three trainees, in the order of the arguments.
    ASSERT_EQ(rows.size(), 4u) << read("class.csv");
    EXPECT_EQ(fields(rows[0])[3], "within_overall_pct");
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::string> f = fields(rows[static_cast<size_t>(i) + 1]);
        ASSERT_EQ(f.size(), 19u) << rows[static_cast<size_t>(i) + 1];
        // Same file names: the folder names the trainee.
        EXPECT_EQ(f[0], names[i]);
        // The table holds the seed with its sign turned: 2176 in the scenario file is -2176 here.
        EXPECT_EQ(f[1], std::to_string(-seeds[i]));
        EXPECT_EQ(f[2], "100");
        const std::vector<std::string> within =
            within_column(read_file(csvs[static_cast<size_t>(i)]));
        ASSERT_EQ(within.size(), 13u);
        EXPECT_EQ(f[3], within[12]);
        for (size_t k = 0; k < 12; ++k)
            EXPECT_EQ(f[4 + k], within[k]) << names[i] << " month " << k + 1;
        EXPECT_NE(r.out.find(names[i]), std::string::npos) << r.out;
    }
    // Guards the comparison itself: if the seeds had no effect, all trainees would have the same
    // numbers and a mixed-up row would go unnoticed.
    EXPECT_NE(fields(rows[1])[3], fields(rows[2])[3]) << "two seeds, one run";
    const std::string svg = read("class.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    size_t dots = 0;
    // Stepping on by one after each find moves the search past the start of the last match;
    // without it the loop would not end.
    for (size_t at = 0; (at = svg.find("<circle", at)) != std::string::npos; ++at) ++dots;
    // Three trainees with 13 dots each and three in the legend make 42.
    EXPECT_EQ(dots, 3u * 13 + 3) << "a dot a month and overall for each, and the legend's";
}

TEST_F(ClassTest, TheLongRunIsTheTrainers250000Cycles) {
    const std::string a = trainee("a", 31), b = trainee("b", 32);
    // The long run's file has a seed of its own, 4711, and is accepted with tables of seeds 31 and
    // 32: the seed is not part of what makes two scenarios the same.
    write("lesson.sim", lesson_sim(4711));
    const ProgramResult r = pool({"--scenario", "lesson.sim", a, b});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = csv_rows(read("class.csv"));
    // The header, the two trainees and, last, the row of the long run.
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> truth = fields(rows[3]);
    EXPECT_EQ(truth[0], "(truth)");
    EXPECT_EQ(truth[1], "-4711");
    EXPECT_EQ(truth[2], "250000");

    // The trainer itself over 250,000 cycles of the same file; under the
    // sanitizers that run takes minutes, and the web test compares it too.
    if (!sanitized) {
        expect_native_long_run(truth);
    }

    // Tables of another scenario than the long run's are refused.
    write("other.sim", lesson_sim(4711, "  2.00"));
    const ProgramResult other = pool({"--scenario", "other.sim", a, "--out", "o"});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("is of another scenario"), std::string::npos) << other.err;
    EXPECT_FALSE(exists("o.csv"));
    EXPECT_EQ(pool({"--set", "TELSPARM.SET", a}).status, 2);
    // A file that cannot be found ends with status 1; what is refused for its contents or its
    // options ends with 2.
    EXPECT_EQ(pool({"--scenario", "missing.sim", a}).status, 1);
}

TEST_F(ClassTest, TraineeNamedByFileOrByTheNameWrittenIn) {
    const std::string csv = read_file(trainee("t", 99));
    write("dora.csv", csv);
    std::string named = csv;
    // The name goes in as a comment line ahead of the header row, where it takes precedence over
    // the file name x.
    named.insert(named.find("period,"), "# trainee = Emil, Jr.\r\n");
    write("x.csv", named);
    const ProgramResult r = pool({"dora.csv", "x.csv", "--out", "two"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = csv_rows(read("two.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].substr(0, 5), "dora,");
    // The name holds a comma and so must come out in quotes. The row is compared as text because
    // fields() would split it there; the final -9 is the start of the seed, -99.
    EXPECT_EQ(rows[2].substr(0, 14), "\"Emil, Jr.\",-9");
}

TEST_F(ClassTest, AnotherScenarioOrNoTableRefusedWithNothingWritten) {
    const std::string lesson = trainee("a", 11);
    const std::string other = trainee("b", 12, "  2.00");  // month 3's true index differs
    write("notes.csv", "month,count\r\n1,2\r\n");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{lesson, other}, "is of another scenario"},
        {{lesson, "notes.csv"}, "not a coverage table"},
        {{"--bogus", lesson}, "unknown option"},
        {{}, "no coverage table given"},
    };
    // The cases share one folder, so a file written by any of them would be found. In the first
    // two a good table comes first, which shows that nothing is written before all the tables are
    // accepted.
    for (const Case& c : cases) {
        const ProgramResult r = pool(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(exists("class.csv")) << c.says;
        EXPECT_FALSE(exists("class.svg")) << c.says;
    }
    EXPECT_EQ(pool({lesson, "missing.csv"}).status, 1);
}

}  // namespace
