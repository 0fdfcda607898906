// End-to-end runs of the file dialogue, the scenario file picker and the
// interrupt handler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tavrek_run.h"

namespace {

// Whole runs of the real program, from the run driver's side.
using EndToEnd = TavrekRun;

// A complete keyboard scenario from the method question to the second quit
// point, with one history period.
constexpr const char* dialogue_answers =
    "line w\nline p\nline 5\nline\nline\nline\nline 1\nline 4\nline 1.1\n";

// A scenario file as the program writes it, with one history period.
constexpr const char* saved_scenario =
    "Q       ...Moving Aaverage Type, QMP or TELSAR\n"
    "P       ...Distribution, Gamma or Poisson\n"
    "0       ...Use Clock to get Startup SEED\n"
    "3       ...Window Width\n"
    "1.000   ...Expectancy Factor\n"
    "1.0     ...Audible Signaling\n"
    "1       ...History Periods\n"
    "  4.00\n"
    "  1.10\n";

// A base name ends at its first dot and holds at most eight characters, and the question supplies
// the extension. So trial.abc gives trial.sim, and verylongn loses its ninth letter and gives
// verylong.win. Nothing stands before the first dot of ../evil, so that answer falls back to
// tavrek.out.
TEST_F(EndToEnd, FileNamesArePlainBaseNamesInTheCurrentDirectory) {
    const RunResult r =
        run("key k\n"
            "type trial.abc\nsnapshot output\n"  // nine characters fill the field
            "line ../evil\nsnapshot analysis\n"
            "type verylongn\n"
            "snapshot quit1\n"
            "key q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(shows("output", "The filename for saving Keyboard input is to be : trial.sim"));
    // Each settled name becomes the default in the next question: trial is offered here, and
    // tavrek below, after the fallback.
    EXPECT_TRUE(shows("output", "Specify filename for Detailed TAVREK Output [trial] :"));
    EXPECT_TRUE(shows("analysis", "The TAVREK Output Save file is to be: tavrek.out"));
    EXPECT_TRUE(shows("analysis", "Specify filename for QMP / TELSAR input [tavrek] :"));
    EXPECT_TRUE(shows("quit1", "The QPM / TELSAR data file is to be: verylong.win"));
    EXPECT_TRUE(exists("trial.sim"));
    EXPECT_TRUE(exists("tavrek.out"));
    EXPECT_TRUE(exists("verylong.win"));
    // A name used as typed would have landed one directory up.
    EXPECT_FALSE(exists("../evil.out"));
}

// The default passes down the chain: run7 is typed once, and the empty second answer takes it for
// the output file. The third answer starts with a dot, so its base name is empty and tavrek is
// used, not the offered run7.
TEST_F(EndToEnd, AnEmptyAnswerKeepsTheOfferedNameAndADotNameGivesTavrek) {
    const RunResult r =
        run("key k\n"
            "line run7\n"
            "line\nsnapshot analysis\n"
            "line .hidden\n"
            "snapshot quit1\n"
            "key q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(shows("analysis", "The TAVREK Output Save file is to be: run7.out"));
    EXPECT_TRUE(shows("quit1", "The QPM / TELSAR data file is to be: tavrek.win"));
    EXPECT_TRUE(exists("run7.sim"));
    EXPECT_TRUE(exists("run7.out"));
    EXPECT_TRUE(exists("tavrek.win"));
}

TEST_F(EndToEnd, TheOverwriteLoopAsksForANewName) {
    // Both files must exist before the run, because the overwrite question is asked only for a
    // name that is taken. Without them the n and Y keys below would go to other prompts.
    write("tavrek.out", "keep me\n");
    write("run2.win", "old\n");
    // Three ways through the loop are covered. The scenario name is free and asks nothing. The
    // default output name is taken, n refuses it, and run2 is free as run2.out. The third name
    // then defaults to run2, whose .win file exists, and Y replaces it.
    const RunResult r =
        run("key k\n"
            "line\n"
            "line\nsnapshot overwrite\n"
            "key n\nsnapshot respecify\n"
            "line run2\nsnapshot analysis\n"
            "line\nsnapshot overwrite_win\n"
            "key Y\n"
            "snapshot quit1\n"
            "key q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(shows("overwrite", "Overwrite Existing tavrek.out file ? [Y|n] :"));
    EXPECT_TRUE(shows("respecify", "Re-specify filename to save Detailed Output [tavrek.out] :"));
    EXPECT_TRUE(shows("analysis", "Specify filename for QMP / TELSAR input [run2] :"));
    EXPECT_TRUE(shows("overwrite_win", "Overwrite Existing run2.win file ? [Y|n] :"));
    // A refused overwrite leaves the file as it was, without a backup being needed.
    EXPECT_EQ(read("tavrek.out"), "keep me\n");
    EXPECT_TRUE(exists("run2.out"));
    // Replaced, but kept: the old file is the first numbered backup.
    EXPECT_EQ(read("run2.win"), "");  // the run ended before its header
    EXPECT_EQ(read("run2.win.~1~"), "old\n");
    EXPECT_TRUE(shows("quit1", "The existing run2.win is kept as run2.win.~1~"));
}

// The next number is one above the highest in use, not the first gap: with 1 and 7 present the new
// backup is 8, not 2. The ~x~ file has no number and does not count.
TEST_F(EndToEnd, EveryReplacedFileGetsTheNextBackupNumberAndThePickerIgnoresThem) {
    // Nine characters fill the field, and the Enter then answers the
    // overwrite question with its default Y: nothing may be lost by that.
    write("training.sim", "first\n");
    write("training.sim.~1~", "older\n");
    write("training.sim.~7~", "oldest of all\n");
    write("training.sim.~x~", "not a backup number\n");
    // training2 is cut to training after its ninth character has already closed the field, so the
    // Enter is left over for the overwrite question. The two empty lines then accept the output
    // and analysis names.
    const RunResult r = run("key k\ntype training2\nkey Enter\nline\nline\nsnapshot names\n" +
                            std::string("key q\n"));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(shows("names", "The existing training.sim is kept as training.sim.~8~"));
    EXPECT_EQ(read("training.sim.~8~"), "first\n");
    EXPECT_EQ(read("training.sim.~1~"), "older\n");
    EXPECT_EQ(read("training.sim.~7~"), "oldest of all\n");
    // The second run works in the same directory, where the replaced training.sim now lies beside
    // its backups. Escape leaves the picker for keyboard input with tavrek as the default name. No
    // tavrek files exist yet, so the three empty lines meet no overwrite question.
    const RunResult picked = run("key b\nsnapshot picker\nkey Esc\nline\nline\nline\nkey q\n");
    ASSERT_EQ(picked.status, 0) << picked.errors;
    const std::vector<std::string> list = screen("picker");
    // List entries start on row 8, under the heading on row 7. One training entry and none on row
    // 9 means the backups were left out.
    EXPECT_NE(row_of(list, 8).find("training"), std::string::npos) << row_of(list, 8);
    EXPECT_EQ(row_of(list, 9).find("training"), std::string::npos) << row_of(list, 9);
}

TEST_F(EndToEnd, ThePickerShowsControlCharactersOfNamesAsQuestionMarks) {
    // The hex escape ends at the bracket, which is no hex digit, so the name holds a real ESC
    // followed by [2J, the terminal sequence that clears the screen. The base name is seven
    // characters long, so nothing is cut from it.
    write("ab\x1b[2Jc.sim", saved_scenario);
    // No scenario answers are in the script. The run reaches its end only if the file was opened
    // under its real name, although the screen shows another one.
    const RunResult r =
        run("key b\nsnapshot picker\nkey Enter\nsnapshot names\nline\nline\n"
            "key Space\nkey q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(shows("picker", "ab?[2Jc")) << read("snap/picker.txt");
    EXPECT_TRUE(shows("names", "The Batch Input file is to be: ab?[2Jc.sim"));
    EXPECT_TRUE(exists("ab?[2Jc.out"));  // the default names follow what was shown
}

TEST_F(EndToEnd, AnExpectTextIsReportedWithItsControlCharactersEscaped) {
    // The text is not on the screen, so the expect step ends the run with status 4. Its message
    // quotes the text with ESC and BEL each turned into a question mark.
    const RunResult r = run("expect \x1b]0;owned\x07\n");
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.errors.find("expected text not on the screen: '?]0;owned?'"), std::string::npos)
        << r.errors;
    // The raw ESC must not reach the error output, where a terminal would act on it.
    EXPECT_EQ(r.errors.find('\x1b'), std::string::npos);
}

TEST_F(EndToEnd, ARunFileThatIsALinkIsNeverFollowed) {
    // One link to a file outside the folder, one dangling: neither is
    // written through, and the default name takes the file's place.
    const std::string outside = make_dir("outside");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // run starts.
    std::ofstream(outside + "/keep.txt") << "not yours\n";
    std::filesystem::create_symlink(outside + "/keep.txt", path("run3.out"));
    // The target does not exist. Writing through this link would create made.txt, which is checked
    // for below.
    std::filesystem::create_symlink(outside + "/made.txt", path("run3.win"));
    // Both links count as existing files, the dangling one too, so each name brings up the
    // overwrite question. The y is then answered with a refusal to write and the tavrek default,
    // not with another question, so no further name is needed in the script.
    const RunResult r = run(std::string("key k\nline run3\nline\nkey y\nline\nkey y\n") +
                            "snapshot names\nkey Space\n" + dialogue_answers + "key q\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(shows("names", "Overwrite Existing run3.out file ? [Y|n] : y    Cannot write"));
    EXPECT_TRUE(shows("names", "...using default Outfile name : tavrek.out"));
    EXPECT_TRUE(shows("names", "Overwrite Existing run3.win file ? [Y|n] : y    Cannot write"));
    EXPECT_TRUE(shows("names", "...using default Data Save name : tavrek.win"));
    EXPECT_EQ(read(outside + "/keep.txt"), "not yours\n");
    EXPECT_FALSE(std::filesystem::exists(outside + "/made.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(path("run3.out")));
    // Ten header lines, one history period and the column header of the plotted periods make 12.
    // The transcript has seven settings and two lines for the period, which makes 9.
    EXPECT_EQ(lines("tavrek.out").size(), 12u);
    EXPECT_EQ(lines("run3.sim").size(), 9u);
}

// The order is by character code, so the capital R comes before the small letters. Names are shown
// cut to eight characters, but the full file name is the one opened. Files with another extension
// or a leading dot are not listed.
TEST_F(EndToEnd, ThePickerListsScenarioFilesInAnyCaseAndOpensLongNames) {
    write("case.sim", saved_scenario);
    write("RUN2.SIM", saved_scenario);
    write("averylongname.sim", saved_scenario);
    write("notes.txt", "not a scenario\n");
    write(".hidden.sim", saved_scenario);
    // By name: RUN2, averylon, case. Down once picks the long name.
    const RunResult r =
        run("key b\nsnapshot picker\nkey Down\nkey Enter\nsnapshot names\n"
            "line\nline\nkey Space\nsnapshot quit2\nkey q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> list = screen("picker");
    EXPECT_NE(row_of(list, 7).find("FileNames"), std::string::npos) << row_of(list, 7);
    EXPECT_NE(row_of(list, 8).find("RUN2"), std::string::npos) << row_of(list, 8);
    EXPECT_NE(row_of(list, 9).find("averylon"), std::string::npos) << row_of(list, 9);
    EXPECT_NE(row_of(list, 10).find("case"), std::string::npos) << row_of(list, 10);
    EXPECT_FALSE(shows("picker", "notes"));
    EXPECT_FALSE(shows("picker", "hidden"));
    EXPECT_TRUE(shows("names", "The Batch Input file is to be: averylon.sim"));
    EXPECT_TRUE(shows("names", "Specify filename for Detailed TAVREK Output [averylon] :"));
    // The value 1.10 is the last line of the scenario, so it shows that averylongname.sim was
    // really read.
    EXPECT_TRUE(shows("quit2", "True Level =   1.10"));
    const std::vector<std::string> out = lines("averylon.out");
    // Stops the test here if the file is short, as the indexing below would read past the end.
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[1], "Q             ...Moving Average Type, QMP or TELSAR");
    EXPECT_EQ(out[3], "averylon.sim  ...Simulation Save-Input");
    EXPECT_EQ(out[4], "averylon.win  ...Moving Average Analysis File");
    EXPECT_TRUE(exists("averylon.win"));
}

// Upper and lower case are kept from the picked file through to the derived names and the header
// texts. The first entry is selected when the picker opens, so Enter alone picks it.
TEST_F(EndToEnd, APickedNameKeepsItsSpelling) {
    write("case.sim", saved_scenario);
    const RunResult r = run("key b\nkey Enter\nline\nline\nkey Space\nkey q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> out = lines("case.out");
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[3], "case.sim      ...Simulation Save-Input");
    EXPECT_EQ(out[4], "case.win      ...Moving Average Analysis File");
    // The at call throws on a short file, where plain indexing would be undefined.
    EXPECT_EQ(lines("case.win").at(5), "Batch Input File = case.win");
}

// The picker hands back notfound as the name, and it becomes the base of all three files. The
// scenario name is settled without a question, so only two empty lines follow.
TEST_F(EndToEnd, NoScenarioFilesFallsBackToTheKeyboard) {
    const RunResult r =
        run("key b\nsnapshot popup\nkey Space\nsnapshot names\n"
            "line\nline\nkey q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(shows("popup", "No Files Found with .EXT = C:\\"));
    EXPECT_TRUE(shows("names", "Cannot read Batch Input file: notfound.sim"));
    EXPECT_TRUE(shows("names", "...using Keyboard Input from standard Infile, stdin."));
    EXPECT_TRUE(shows("names", "The filename for saving Keyboard input is to be : notfound.sim"));
    EXPECT_TRUE(shows("names", "Specify filename for Detailed TAVREK Output [notfound] :"));
    EXPECT_TRUE(exists("notfound.sim"));
    EXPECT_TRUE(exists("notfound.out"));
    EXPECT_TRUE(exists("notfound.win"));
}

TEST_F(EndToEnd, InterruptThenAnotherKeyGoesOnWhereItWas) {
    // The interrupt comes with the name field half filled. The x answers the question and must not
    // reach the field: tri and al join to trial, where a leaked key would give trixal.
    const RunResult r =
        run("key k\n"
            "type tri\n"
            "interrupt\nsnapshot asked\n"
            "key x\n"  // any key but Escape
            "line al\nline\nline\nkey q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> asked = screen("asked");
    EXPECT_TRUE(row_of(asked, 8).starts_with(" ESC = Quit; Other Key = Continue..."))
        << row_of(asked, 8);
    EXPECT_TRUE(exists("trial.sim"));  // the field went on with what was typed
}

TEST_F(EndToEnd, InterruptThenEscapeEndsWithStatusOneAndKeepsTheLinesWritten) {
    // Two history periods are announced but only one is answered, so the interrupt arrives while
    // the second is being asked for.
    const RunResult r = run(std::string("key k\nline\nline\nline\nkey Space\n") +
                            "line w\nline p\nline 5\nline\nline\nline\nline 2\n"
                            "line 4\nline 1.1\n"
                            "interrupt\nkey Esc\n");
    ASSERT_EQ(r.status, 1) << r.errors;
    const std::vector<std::string> out = lines("tavrek.out");
    // Ten header lines and the one finished period. The plotted periods' column header is not
    // there yet, since the history was not completed.
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(out[9], " truei  defct  exptc");
    EXPECT_TRUE(out[10].starts_with("  1.10 ")) << out[10];
    EXPECT_EQ(lines("tavrek.sim").size(), 9u);
    EXPECT_EQ(lines("tavrek.win").size(), 12u);
    // Back in the 80 x 25 text mode, cleared.
    const std::vector<std::string> last = screen("exit");
    // The script takes no snapshot of this name; the run leaves it at its end. The count also
    // keeps the loop below from passing on an empty list.
    ASSERT_EQ(last.size(), 25u);
    for (const std::string& row : last) EXPECT_EQ(row.find_first_not_of(' '), std::string::npos);
}

TEST_F(EndToEnd, ASecondInterruptWhileAskingIsIgnoredAndAThirdAsksAgain) {
    // If the second request were honoured after the first was answered, its
    // question would take the next key and every later answer would shift.
    const RunResult r =
        run("key k\n"
            "interrupt\ninterrupt\nsnapshot first\n"
            "key x\n"
            "line\nline\nline\n"
            "key Space\n"  // the parameter window now covers the first message
            "interrupt\nsnapshot third\nkey x\n" +
            std::string(dialogue_answers) + "key q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(row_of(screen("first"), 8).starts_with(" ESC = Quit"));
    EXPECT_TRUE(row_of(screen("third"), 8).starts_with(" ESC = Quit"));
    // Seven settings and two lines for the period: the count would differ if an interrupt question
    // had swallowed one of the answers.
    EXPECT_EQ(lines("tavrek.sim").size(), 9u);
}

TEST_F(EndToEnd, InterruptOnTheChartRestoresItExactly) {
    // The Space passes the second quit point, and 5 and 1 answer the first plotted period, so the
    // chart is on screen when the interrupt comes.
    const RunResult r = run(std::string("key k\nline\nline\nline\nkey Space\n") + dialogue_answers +
                            "key Space\n"
                            "line 5\nline 1\n"
                            "snapshot before\n"
                            "interrupt\nsnapshot asked\nkey x\n"
                            "snapshot after\n"
                            "interrupt\nkey Esc\n");
    ASSERT_EQ(r.status, 1) << r.errors;
    EXPECT_EQ(read("snap/before.png"), read("snap/after.png"));
    // Without this check the comparison above would also pass if the question had never been
    // drawn.
    EXPECT_NE(read("snap/before.png"), read("snap/asked.png"));
    EXPECT_TRUE(row_of(screen("asked"), 8).starts_with(" ESC = Quit"));
    // The completed period's line is in the output file.
    const std::vector<std::string> out = lines("tavrek.out");
    // The 12 lines present at the second quit point, as with any single history period, and one
    // line for the plotted period.
    ASSERT_EQ(out.size(), 13u);
    EXPECT_TRUE(out[12].starts_with("  1.00 ")) << out[12];
}

}  // namespace
