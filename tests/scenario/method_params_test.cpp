#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "scenario/method_params.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test runs in its own empty directory, which read_method_params
// takes as the current one.
class MethodParamsTest : public ::testing::Test {
  protected:
    // Binary mode keeps carriage returns and NULs as given. The stream is a temporary, so the file
    // is closed, and any earlier content replaced, before the reader opens it.
    static void write(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    // Reads with every field first set to a marker, so defaults show.
    static MethodParams read(char method, double& speed) {
        // Ten equal values, five for each method, so the order of the fields does not matter here.
        MethodParams p{-7, -7, -7, -7, -7, -7, -7, -7, -7, -7};
        speed = -7;
        read_method_params(method, p, speed);
        return p;
    }
    // Must stay above dir: members are initialized in the order they are declared, and dir takes
    // its path from this one.
    TempCurrentDir temp_{"tavrek-params"};
    fs::path dir = temp_.path();
};

TEST_F(MethodParamsTest, NoFileGivesTheDefaults) {
    double speed;
    const MethodParams q = read('Q', speed);
    EXPECT_EQ(q.qmp_c1, 0.4);
    EXPECT_EQ(q.qmp_c2, 0.4);
    EXPECT_EQ(q.qmp_c4, 0.55);
    EXPECT_EQ(q.qmp_c5, 2.2);
    EXPECT_EQ(q.qmp_c7, 1.0);
    EXPECT_EQ(speed, 1.0);
    EXPECT_EQ(q.telsar_c1, -7);  // the other method's fields are not touched

    const MethodParams w = read('W', speed);
    EXPECT_EQ(w.telsar_c1, 0.1);
    EXPECT_EQ(w.telsar_c2, 0.1);
    EXPECT_EQ(w.telsar_c3, 1.0);
    EXPECT_EQ(w.telsar_c4, 0.35);
    EXPECT_EQ(w.telsar_c5, 1.0);
    EXPECT_EQ(speed, 1.0);
    EXPECT_EQ(w.qmp_c1, -7);
}

TEST_F(MethodParamsTest, ShortFileFillsTheRestWithDefaults) {
    write("QMP-PARM.SET", "0.5\n0.6\n9.9\n0.7\n");
    double speed;
    const MethodParams q = read('Q', speed);
    EXPECT_EQ(q.qmp_c1, 0.5);
    EXPECT_EQ(q.qmp_c2, 0.6);
    EXPECT_EQ(q.qmp_c4, 0.7);
    EXPECT_EQ(q.qmp_c5, 2.2);
    EXPECT_EQ(q.qmp_c7, 1.0);
    EXPECT_EQ(speed, 1.0);
}

TEST_F(MethodParamsTest, UnusedLinesAreReadPast) {
    write("QMP-PARM.SET", "1\n2\n3\n4\n5\n6\n0.75\nextra\n");
    double speed;
    const MethodParams q = read('Q', speed);
    EXPECT_EQ(q.qmp_c1, 1);
    EXPECT_EQ(q.qmp_c2, 2);
    EXPECT_EQ(q.qmp_c4, 4);
    EXPECT_EQ(q.qmp_c5, 5);
    EXPECT_EQ(q.qmp_c7, 0.75);
    EXPECT_EQ(speed, 0.75);
}

TEST_F(MethodParamsTest, LinesAreReadOneValueEach) {
    struct Case {
        const char* name;
        std::string line;  // the first line of TELSPARM.SET
        double c1;         // what telsar_c1 becomes
    };
    // The NUL cases need an explicit length, or the string would end at the NUL: 3 + 1 + 3 = 7 and
    // 1 + 4 = 5 bytes. Their literals are split so that a digit after \0 cannot become part of the
    // escape.
    const Case cases[] = {
        {"comment after the value", "0.25    pseudo-expectancy\n", 0.25},
        {"blanks before the value", "  \t 0.5\n", 0.5},
        {"no number", "abc\n", 0.1},
        {"empty line", "\n", 0.1},
        {"carriage return line end", "0.3\r\n", 0.3},
        {"nan", "nan\n", 0.1},
        {"infinity", "-inf\n", 0.1},
        {"out of range", "1e999\n", 0.1},
        {"negative", "-2.5\n", -2.5},
        {"NUL after the value",
         std::string("0.3\0"
                     "99\n",
                     7),
         0.3},
        {"NUL first",
         std::string("\0"
                     "0.3\n",
                     5),
         0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("TELSPARM.SET", c.line + "0.2\n");
        double speed;
        const MethodParams w = read('W', speed);
        EXPECT_EQ(w.telsar_c1, c.c1);
        EXPECT_EQ(w.telsar_c2, 0.2);
        EXPECT_EQ(w.telsar_c3, 1.0);
    }
}

TEST_F(MethodParamsTest, LongLinesAreReadIn254CharacterPieces) {
    // 300 characters: the first 254 are line 1, the rest line 2.
    std::string first = "0.5" + std::string(251, ' ') + "0.9" + std::string(43, ' ') + "\n";
    write("TELSPARM.SET", first + "0.7\n0.3\n0.6\n");
    double speed;
    MethodParams w = read('W', speed);
    EXPECT_EQ(w.telsar_c1, 0.5);
    EXPECT_EQ(w.telsar_c2, 0.9);
    EXPECT_EQ(w.telsar_c3, 0.7);
    EXPECT_EQ(w.telsar_c4, 0.3);
    EXPECT_EQ(w.telsar_c5, 0.6);

    // Exactly 254 characters: the line feed after them is a piece of its own.
    write("TELSPARM.SET", "0.5" + std::string(251, ' ') + "\n0.7\n");
    w = read('W', speed);
    EXPECT_EQ(w.telsar_c1, 0.5);
    // The lone line feed counts as an empty second line, so this field gets its default and 0.7
    // moves on to the third.
    EXPECT_EQ(w.telsar_c2, 0.1);
    EXPECT_EQ(w.telsar_c3, 0.7);
}

// Zero is a valid number and must not be taken for a missing value, which would give the default
// 1.0.
TEST_F(MethodParamsTest, LastValueOfZeroSilencesTheSignal) {
    write("TELSPARM.SET", "0.1\n0.1\n1.0\n0.35\n0\n");
    double speed;
    const MethodParams w = read('W', speed);
    EXPECT_EQ(w.telsar_c5, 0.0);
    EXPECT_EQ(speed, 0.0);
}

TEST_F(MethodParamsTest, SurvivesAnyBytes) {
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 bytes(12345);
    std::string binary;
    for (int i = 0; i < 1 << 20; ++i) binary.push_back(static_cast<char>(bytes() & 0xFF));
    // The sevens are read in pieces of 254 digits, about 7.8e253, which still fits a double.
    // Pieces of 309 digits would overflow. The NULs give no number, so the defaults apply.
    for (const std::string& content : {binary, std::string(100000, '7'), std::string(5000, '\0')}) {
        write("QMP-PARM.SET", content);
        double speed;
        const MethodParams q = read('Q', speed);
        for (double v : {q.qmp_c1, q.qmp_c2, q.qmp_c4, q.qmp_c5, q.qmp_c7})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(speed, q.qmp_c7);
    }
}

}  // namespace

// The parameter files in examples/ hold the built-in constants, each on the
// line the reader takes it from.
TEST_F(MethodParamsTest, ExampleFilesHoldTheDefaultsOnTheirLines) {
    struct Case {
        char method;
        const char* file;
        std::vector<int> read_lines;  // 1-based
    };
    const Case cases[] = {{'Q', "QMP-PARM.SET", {1, 2, 4, 5, 7}},
                          {'W', "TELSPARM.SET", {1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The copy goes where the reader looks. An existing target would make copy_file throw, but
        // the two cases use different names.
        fs::copy_file(fs::path(TAVREK_EXAMPLES_DIR) / c.file, dir / c.file);
        std::ifstream in(dir / c.file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // A line without a number would silently get the default and pass the comparisons below,
        // so each line is first checked to hold a number of its own.
        for (int n : c.read_lines) {
            ASSERT_LT(static_cast<size_t>(n - 1), lines.size());
            double v = 0;
            EXPECT_EQ(std::sscanf(lines[static_cast<size_t>(n - 1)].c_str(), "%lf", &v), 1)
                << "line " << n;
        }
        double speed;
        const MethodParams p = read(c.method, speed);
        // Value-initialized, so it holds the built-in constants the files are compared with.
        const MethodParams d{};
        if (c.method == 'Q') {
            EXPECT_EQ(p.qmp_c1, d.qmp_c1);
            EXPECT_EQ(p.qmp_c2, d.qmp_c2);
            EXPECT_EQ(p.qmp_c4, d.qmp_c4);
            EXPECT_EQ(p.qmp_c5, d.qmp_c5);
            EXPECT_EQ(p.qmp_c7, d.qmp_c7);
        } else {
            EXPECT_EQ(p.telsar_c1, d.telsar_c1);
            EXPECT_EQ(p.telsar_c2, d.telsar_c2);
            EXPECT_EQ(p.telsar_c3, d.telsar_c3);
            EXPECT_EQ(p.telsar_c4, d.telsar_c4);
            EXPECT_EQ(p.telsar_c5, d.telsar_c5);
        }
        EXPECT_EQ(speed, 1.0);
    }
}
