// The summary of the cycles, period by period and overall, then the
// reminders about the run files and the exit.
#include <cstdio>

#include "pc/pc.h"
#include "scenario/answers.h"
#include "summary/coverage_files.h"
#include "summary/summary.h"
#include "summary/words.h"
#include "textwin/textwin.h"
#include "variates/variates.h"

namespace {

// A file that lost records is not claimed as created: its reminder says so.
// Each is named as it is now: gone, or renamed by another run in the folder.
void reminders(RunState& run) {
    record_files_locate();
    const RecordFile& scenario = run_file_record(run, RunFile::Scenario);
    const RecordFile& analysis = run_file_record(run, RunFile::Analysis);
    const RecordFile& output = run_file_record(run, RunFile::Output);
    const char* scenario_name = record_file_current_name(scenario);
    const char* analysis_name = record_file_current_name(analysis);
    const char* output_name = record_file_current_name(output);
    char text[256];
    // All calls share one buffer, which is written out before the next call fills it again. A
    // format passed here must hold exactly one %s and no other conversion.
    auto say = [&text](const char* format, const char* name) {
        std::snprintf(text, sizeof text, format, name);
        console_write(text);
    };
    console_write("\nREMINDER(S) :\n");
    // Lost is asked before opened, here and for the two files below: a file that was opened and
    // then lost records gets the reminder that it is incomplete and not the claim that it was
    // created. With neither flag set, nothing is said about it.
    if (scenario.lost) record_file_remind_incomplete(scenario, "Simulation Scenario file");
    else if (scenario.opened) {
        say("\nTAVREK created a Simulation Scenario file...%s", scenario_name);
        say("\n\n\tYou can invoke TAVREK and specify %s", scenario_name);
        console_write("\n\tas Batch Input file to generate a NEW Simulation");
        console_write("\n\tfor the same Expectancy & True Quality Scenario");
        console_write("\n\tyou specified in this run.  Note: the SEED value");
        say("\n\tspecified in %s has been set to ZERO.\n", scenario_name);
    }
    if (analysis.lost) record_file_remind_incomplete(analysis, "Moving Average analysis file");
    else if (analysis.opened) {
        say("\nTAVREK created a Moving Average analysis file...%s", analysis_name);
        console_write("\n\n\tYou can invoke TELSAR.EXE or MERIDEX.EXE and specify");
        say("\n\t%s as the Batch Input file for analyses", analysis_name);
        console_write("\n\tthat are NOT aware of the True-Quality Scenario.\n\n");
    }
    if (output.lost) record_file_remind_incomplete(output, "Output File");
    else if (output.opened) {
        say("\nTAVREK created an Output File named... %s\n", output_name);
        say("\n\tUse the DOS invocation... TYPE %s | MORE", output_name);
        console_write("\n\tto review detailed computational results for");
        console_write("\n\tthe single data set generated this session.");
        console_write("\n\tNote: The SEED actually used is recorded here.\n\n");
    }
}

}  // namespace

void write_summary(RunState& run) {
    const bool screen = run.outside.screen;
    int32_t now = 0;
    // The time is added to what run.elapsed already holds, so this must run once per summary, and
    // before the elapsed line is printed.
    run.elapsed += elapsed_seconds(run.numerics.variates, now);

    // Null without a screen, which is why each use of w below stands behind a test of screen.
    TextWindow* w = screen ? summary.window : nullptr;
    if (screen) record_files_show_notes();
    const long cycles = run.cycles;
    // The table and the plot beside the output file take the same values.
    const CoverageReport report = coverage_report(run);

    if (screen) {
        win_printf(w, 1, "\n\n\tSummary of TAVREK Results in %ld Cycles...", cycles);
        win_printf(w, 1, "\n\n\t Expect TruIdx  Below Within  Above\n");
    }
    run_file_printf(run, RunFile::Output, "\n\nElapsed Simulation Time (seconds) = %ld\n",
                    static_cast<long>(run.elapsed));
    run_file_printf(run, RunFile::Output, "Summary of TAVREK Results in %ld Cycles...", cycles);
    run_file_printf(run, RunFile::Output, "\n\n Expect TruIdx  Below Within  Above\n");

    for (const CoverageRow& row : report.periods) {
        const CoverageShares& s = row.shares;
        if (screen) {
            win_printf(w, 1, "\n\t %6.2lf %6.2lf ", row.expectancy, row.true_index);
            // Word wrap is off while the three shares go out, so that the row is not broken
            // between its columns. The former value is put back, not a fixed one, so the window's
            // setting outlasts the loop.
            const uint8_t wrap = win_word_wrap;
            win_word_wrap = 0;
            win_printf(w, 1, "%6.2lf %6.2lf %6.2lf", s.below, s.within, s.above);
            win_word_wrap = wrap;
        }
        run_file_printf(run, RunFile::Output, "\n %6.2lf %6.2lf %6.2lf %6.2lf %6.2lf",
                        row.expectancy, row.true_index, s.below, s.within, s.above);
    }

    const CoverageShares& s = report.overall.shares;
    const CoverageShares& p = report.overall.precision;
    if (screen) {
        win_printf(w, 1, "\n\n\t Overall %% :   %6.2lf %6.2lf %6.2lf", s.below, s.within, s.above);
        // Seven places without a blank between take the room of a blank and six places in the line
        // above. A share of 95.25 and its precision of 0.214 thus end in the same column, although
        // the precision has one more decimal.
        win_printf(w, 1, "\n\t Precision +/-%7.3lf%7.3lf%7.3lf", p.below, p.within, p.above);
    }
    run_file_printf(run, RunFile::Output, "\n\n Overall %% :   %6.2lf %6.2lf %6.2lf", s.below,
                    s.within, s.above);
    run_file_printf(run, RunFile::Output, "\n Precision +/-%7.3lf%7.3lf%7.3lf", p.below, p.within,
                    p.above);
    // The coverage files and the host's text rows belong to a run with a screen; without one the
    // summary goes to the output file alone. Both take the report computed above, so their values
    // agree with the printed ones.
    if (screen) write_coverage_files(run, report);
    if (screen) say_summary(report);

    // Closed last, since everything above still prints to the output file. The records' lost and
    // opened flags are read again by reminders() after this.
    run_file_close(run, RunFile::Scenario);
    run_file_close(run, RunFile::Analysis);
    run_file_close(run, RunFile::Output);
}

void show_reminders(RunState& run) {
    // The window is used without a test for null, so this is for runs with a screen, after the
    // cycles' window has been set.
    win_printf(summary.window, 1, "\n\n\tPress Any Key to Exit TAVREK...");
    kbd_read();

    scr_set_cursor(24, 0);
    console_write("\n");
    // The clearing has to come before the reminders, which are written straight to the console and
    // would be wiped by it.
    scr_clear_to_end(2, 0);
    reminders(run);
}
