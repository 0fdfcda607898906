// tavrek-rate: the trainer's rating methods on a process's own monthly
// counts. Reads an analysis file or a CSV, rates every period as the chart
// would, and writes a table, optionally a CSV and the chart's pictures.
// Exit status 0; 1 when an output file cannot be written; 2 for a bad
// command line or input, with nothing written.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "estimators/estimators.h"
#include "rate/rate_chart.h"
#include "rate/rate_files.h"
#include "rate/rate_input.h"
#include "rate/rate_table.h"
#include "scenario/method_params.h"

namespace {

// The limits are written out by hand here and checked in parse_command_line, so a changed range
// must be changed in both, and in the error messages there.
const char usage_text[] =
    "Usage: tavrek-rate [OPTIONS] INPUT\n"
    "Rates a process's monthly nonconformance counts with TAVREK's methods, as\n"
    "the trainer's chart rates its periods, and prints a table of the ratings.\n"
    "\n"
    "INPUT is an analysis file (.win) as TAVREK writes it, whose header gives the\n"
    "window width, the expectancy factor and the history periods, or a CSV with\n"
    "the header label,expectancy,defects (or label,sample_size,defects with\n"
    "--factor), one row a period, oldest first; at most 1 MiB.\n"
    "\n"
    "Options (they override the analysis file's header):\n"
    "  --method Q|W     QMP (Q) or TELSAR (W, the default)\n"
    "  --width N        window width, 1 to 12 (default 6)\n"
    "  --factor F       expectancy = F x sample size, 0.001 <= F <= 1 (default 1);\n"
    "                   for a .win, the run's factor where the header's 3 decimals\n"
    "                   round it\n"
    "  --history N      the first N periods only feed the window (default 0)\n"
    "  --params FILE    the method's parameter file (default QMP-PARM.SET or\n"
    "                   TELSPARM.SET in the current folder, else built-in values)\n"
    "  --csv OUT.csv    also write the table as CSV with full precision\n"
    "  --chart OUT.png  also draw the box chart: OUT.png of the last 12 periods\n"
    "                   (320 x 200) with OUT-4x3.png (1280 x 960); with more than\n"
    "                   12 periods also OUT-1.png, OUT-2.png, ... of each 12 from\n"
    "                   the first, each with its -4x3.png copy\n"
    "  --help           show this text\n"
    "\n"
    "Each period is rated over the last min(row + 1, width) periods with the same\n"
    "estimators and parameter files as the trainer. The verdict says what the\n"
    "box (the 5 % to 95 % interval of the index) tells of the truth against the\n"
    "standard index 1: better (the whole box at or above the chart's standard\n"
    "line), worse (wholly below it) or cannot_tell (the box holds 1); not_rated\n"
    "for a period expected to have nothing. Cpoint (TELSAR) is where the method\n"
    "puts the one change of level it allows: the number of the window's oldest\n"
    "periods before the change; the window's length means no change found.\n"
    "\n"
    "Outputs are written under a temporary name and renamed into place when\n"
    "whole. Exit status: 0 done, 1 an output could not be written, 2 a bad\n"
    "option or input, or an output that would replace an input or another\n"
    "output (nothing written).\n";

// Returns the exit status, so main can report and leave in one statement. The hint at --help is
// what sets it apart from input_error, which is for trouble with files.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "tavrek-rate: %s\nTry 'tavrek-rate --help'.\n", message.c_str());
    return 2;
}

int input_error(const std::string& message) {
    std::fprintf(stderr, "tavrek-rate: %s\n", message.c_str());
    return 2;
}

// The whole text must be a number: "12x" and an empty string fail, while "+7" passes, as strtol
// takes a sign. `value` is written only on success.
bool parse_int(const std::string& s, int low, int high, int& value) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an older error would look like one
    // of this call.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || errno != 0 || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

bool parse_factor(const std::string& s, double& value) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // The range test is written as a negation so that "nan", which strtod accepts, fails it; every
    // comparison with NaN is false.
    if (s.empty() || *end != '\0' || errno != 0 || !(v >= rate_factor_min && v <= rate_factor_max))
        return false;
    value = v;
    return true;
}

// An empty string means that the option was not given. The parser refuses empty file names, so the
// two cases cannot be confused.
struct CommandLine {
    RateSettings settings;
    std::string params, csv, chart, input;
    bool help = false;
};

// False with the message of a usage error.
bool parse_command_line(int argc, char** argv, CommandLine& cl, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Ends the parsing at once: arguments after --help are not checked, but an error
            // before it is still reported.
            cl.help = true;
            return true;
        }
        // Whatever does not begin with two dashes is the input, also a name like "-x". After a
        // "--" the next argument is the input even if it looks like an option, such as
        // "--data.csv".
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            if (arg == "--" && i + 1 < argc) arg = argv[++i];
            if (!cl.input.empty()) {
                error = "one INPUT file only, found '" + cl.input + "' and '" + arg + "'";
                return false;
            }
            cl.input = arg;
            continue;
        }
        std::string name = arg, value;
        // Accepts both "--width=8" and "--width 8". The split is at the first '=', so a file name
        // given this way may contain further ones.
        const size_t eq = arg.find('=');
        const bool inline_value = eq != std::string::npos;
        if (inline_value) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        // Checked before a value is fetched, so that a misspelt last option is reported as unknown
        // and not as lacking a value.
        const bool known = name == "--method" || name == "--width" || name == "--factor" ||
                           name == "--history" || name == "--params" || name == "--csv" ||
                           name == "--chart";
        if (!known) {
            error = "unknown option '" + name + "'";
            return false;
        }
        if (!inline_value) {
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return false;
            }
            // The next argument is taken as the value even when it starts with dashes.
            value = argv[++i];
        }
        // An option given twice simply overwrites the earlier value, so the last one counts.
        if (name == "--method") {
            if (value != "Q" && value != "q" && value != "W" && value != "w") {
                error = "--method expects Q (QMP) or W (TELSAR), found '" + value + "'";
                return false;
            }
            // The test above lets only one-letter values through, so value[0] exists. The rest of
            // the program can then compare with capital letters only.
            cl.settings.method = static_cast<char>(std::toupper(value[0]));
        } else if (name == "--width") {
            if (!parse_int(value, 1, 12, cl.settings.width)) {
                error = "--width expects a whole number from 1 to 12, found '" + value + "'";
                return false;
            }
        } else if (name == "--factor") {
            if (!parse_factor(value, cl.settings.factor)) {
                error = "--factor expects a number from 0.001 to 1, the trainer's range, found '" +
                        value + "'";
                return false;
            }
        } else if (name == "--history") {
            if (!parse_int(value, 0, 1000000, cl.settings.history)) {
                error = "--history expects a whole number of 0 or more, found '" + value + "'";
                return false;
            }
        } else if (value.empty()) {
            // Catches "--csv=" and the like. It stands after the options with their own checks,
            // whose messages cover an empty value, and before the three that take a file name.
            error = "option " + name + " needs a file name";
            return false;
        } else if (name == "--params") {
            cl.params = value;
        } else if (name == "--csv") {
            cl.csv = value;
        } else {
            cl.chart = value;
        }
    }
    if (cl.input.empty()) {
        error = "no INPUT file given";
        return false;
    }
    return true;
}

// Writes all of `text` to stdout and flushes it. False with the cause.
bool write_stdout(const std::string& text, std::string& error) {
    // The flush is part of the test: fwrite may only fill the buffer, and a full disk then shows
    // up in fflush, while errno still tells the cause.
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return true;
    error = std::string("cannot write the table to stdout: ") + std::strerror(errno);
    return false;
}

// The method's parameter file: the one named, else the method's own in the
// current folder when there is one. False with a message when a file that
// is there cannot be read.
bool read_params(const CommandLine& cl, char method, EstimatorsState& estimators, std::string& note,
                 std::string& used, FileId& id, std::string& error) {
    const std::string path = cl.params.empty() ? method_params_file_name(method) : cl.params;
    struct stat st {};
    // Only a default file that does not exist leads to the built-in values. A file named with
    // --params, or a default one that fails in another way, goes on to the read below and its
    // error message. `used` stays empty here, which tells main that there is no parameter file to
    // protect.
    if (cl.params.empty() && stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        note = "built-in values (no " + path + ")";
        return true;
    }
    std::string bytes;
    // Read for the limit check and the file's id, which plan_outputs compares with the outputs.
    // The parameters themselves are read from the path again below; `bytes` is not used further.
    if (!read_regular_file(path, rate_input_limit, bytes, id, error)) {
        // Relies on the message starting with "cannot read ", which is cut off and replaced by the
        // longer wording. Another wording in read_regular_file would lose its first letters here.
        error = "cannot read the parameter file " + error.substr(std::strlen("cannot read "));
        return false;
    }
    double speed = 0.0;
    if (!read_method_params_file(path.c_str(), method, estimators.params, speed)) {
        error = "cannot read the parameter file " + path + ": " + std::strerror(errno);
        return false;
    }
    note = path;
    used = path;
    return true;
}

// The outputs planned before anything is written; false with the message
// when one cannot be written there or would land on an input or on another.
bool plan_outputs(const std::vector<std::string>& paths, const std::vector<FileId>& inputs,
                  const std::vector<std::string>& input_names, std::vector<StagedOutput>& outs,
                  std::string& error) {
    // stdout may be redirected into a file that is also an input or output. Files are compared by
    // device and inode, so links and other spellings of a path are caught. A terminal or pipe is
    // no regular file and skips these checks.
    struct stat st {};
    const bool stdout_file = fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
    // Meaningful only when stdout_file is true; both uses below test that first.
    const FileId out_id{st.st_dev, st.st_ino};
    for (size_t i = 0; i < inputs.size(); ++i)
        if (stdout_file && inputs[i] == out_id) {
            error = "stdout goes to the input file " + input_names[i];
            return false;
        }
    for (const std::string& path : paths) {
        StagedOutput out;
        if (!plan_output(path, out, error)) return false;
        // An output that does not exist yet cannot be an input, so ids are compared only for
        // existing files.
        for (size_t i = 0; i < inputs.size(); ++i)
            if (out.exists && out.id == inputs[i]) {
                // Depends on the order in which main fills `inputs`: the rated file first, then
                // the parameter file.
                error = "the output " + path + " would replace " +
                        (i == 0 ? std::string("an input file")
                                : "the parameter file " + input_names[i]);
                return false;
            }
        if (stdout_file && out.exists && out.id == out_id) {
            error = "the output " + path + " is the file that stdout goes to";
            return false;
        }
        // Each output is compared with all those planned before it, so "--csv a.png --chart a.png"
        // is refused.
        for (const StagedOutput& other : outs)
            if (same_output(out, other)) {
                error = "the outputs " + other.path + " and " + path + " are the same file";
                return false;
            }
        // `outs` keeps the order of `paths`; main and write_chart find their entries by position.
        outs.push_back(out);
    }
    return true;
}

// Writes the chart's pictures to temporary files, and renames them into
// place only when every one is whole.
bool write_chart(const RateData& data, const std::vector<RatedPeriod>& periods,
                 const std::string& title, const std::vector<RateChartPage>& pages,
                 std::vector<StagedOutput>& outs, std::string& error) {
    // Page k owns two entries, the plain picture at 2k and its enlarged copy at 2k + 1, in the
    // order main lists the paths.
    for (size_t k = 0; k < pages.size(); ++k) {
        StagedOutput& raw = outs[2 * k];
        StagedOutput& shown = outs[2 * k + 1];
        std::string cause;
        bool ok = stage_create(raw, error) && stage_create(shown, error);
        if (ok && !write_rate_chart(data, periods, pages[k], title, raw.temp, shown.temp, cause)) {
            // The cause names the temporary file; the user knows the output.
            error = "cannot write the chart " + raw.path + ": " + cause;
            // If the cause begins with a temporary name and ": ", that name is replaced by the
            // output's own path; the 2 skips the colon and the blank.
            for (const StagedOutput* out : {&raw, &shown})
                if (cause.rfind(out->temp + ": ", 0) == 0)
                    error = "cannot write " + out->path + ": " + cause.substr(out->temp.size() + 2);
            ok = false;
        }
        ok = ok && stage_finish(raw, error) && stage_finish(shown, error);
        if (!ok) {
            // All entries are discarded, also those of pages already finished, so a failure on the
            // last page leaves none of the new pictures in place.
            for (StagedOutput& out : outs) stage_discard(out);
            return false;
        }
    }
    return stage_commit(outs, error);
}

}  // namespace

// Everything that can fail with status 2 comes first: the command line, the input, the parameters
// and the plan of the outputs. Only then is the table printed, followed by the CSV and the chart,
// where a failure gives status 1.
int main(int argc, char** argv) {
    CommandLine cl;
    std::string error;
    if (!parse_command_line(argc, argv, cl, error)) return usage_error(error);
    if (cl.help) {
        // The close is tested too, as some write errors are reported only then.
        const bool written = write_stdout(usage_text, error) && std::fclose(stdout) == 0;
        if (!written) std::fprintf(stderr, "tavrek-rate: cannot write the help to stdout\n");
        return written ? 0 : 1;
    }

    RateData data;
    if (!read_rate_input(cl.input, cl.settings, data, error)) return input_error(error);

    EstimatorsState estimators;
    std::string params_note, params_path;
    FileId params_id;
    // The method comes from `data`, as read_rate_input left it, and not from the command line's
    // settings.
    if (!read_params(cl, data.method, estimators, params_note, params_path, params_id, error))
        return input_error(error);
    // Constants that make every rating impossible leave every month not
    // rated; say which, as the trainer does.
    char impossible[256];
    // Does not stop the run: the reason is added to the note on the parameters and the table is
    // still made.
    if (!method_params_can_rate(estimators, data.method, impossible, sizeof impossible)) {
        std::string note;
        // Turns a message of several lines into one. Line breaks and tabs become a blank unless
        // one is already there, and blanks at the end are removed: "A\n\tB\n" becomes "A B".
        for (const char* c = impossible; *c != '\0'; ++c)
            if (*c == '\n' || *c == '\t') {
                if (!note.empty() && note.back() != ' ') note += ' ';
            } else {
                note += *c;
            }
        while (!note.empty() && note.back() == ' ') note.pop_back();
        params_note += "; " + note;
    }

    // Rated before the outputs are planned, because the number of periods decides how many chart
    // pages, and so how many files, there are.
    const std::vector<RatedPeriod> periods = rate_all(estimators, data);
    std::vector<std::string> paths;
    // The order matters below: the CSV first if there is one, then two paths for each chart page.
    if (!cl.csv.empty()) paths.push_back(cl.csv);
    std::vector<RateChartPage> pages;
    if (!cl.chart.empty()) pages = rate_chart_pages(cl.chart, periods.size());
    for (const RateChartPage& page : pages) {
        paths.push_back(page.path);
        paths.push_back(shown_chart_path(page.path));
    }
    std::vector<FileId> inputs{data.source};
    std::vector<std::string> input_names{cl.input};
    // Empty when built-in values are used; there is then no file that an output could replace.
    if (!params_path.empty()) {
        inputs.push_back(params_id);
        input_names.push_back(params_path);
    }
    std::vector<StagedOutput> outs;
    // The last step that can end with status 2; up to here nothing has been written.
    if (!plan_outputs(paths, inputs, input_names, outs, error)) return input_error(error);

    std::vector<std::string> notes;
    // --factor accepts only values from 0.001, so a negative one means that the option was not
    // given.
    if (data.analysis_file && cl.settings.factor < 0.0)
        notes.push_back(
            "Note: an analysis file keeps the expectancy factor to 3 decimals and each entered "
            "value and count to 2, so values may differ from the run's .out in the last digit; "
            "--factor F gives the run's own factor");
    if (data.capped > 0)
        notes.push_back("Note: " + std::to_string(data.capped) + " period" +
                        (data.capped == 1 ? "" : "s") +
                        " held at expectancy 999, as the trainer holds them");

    // From here on an error is reported and remembered, but the run goes on: a failed table does
    // not keep the CSV or the chart from being written.
    int status = 0;
    if (!write_stdout(table_text(data, periods, cl.input, params_note, notes), error)) {
        std::fprintf(stderr, "tavrek-rate: %s\n", error.c_str());
        status = 1;
    }
    // Index of the first entry of `outs` not yet used: 1 after a CSV, 0 without one. The pictures
    // start there.
    size_t next = 0;
    if (!cl.csv.empty()) {
        // A list of one, because stage_commit takes a list. The new CSV is committed only after it
        // has been written without error.
        std::vector<StagedOutput> csv{outs[next++]};
        if (!stage_create(csv[0], error) || !stage_write(csv[0], csv_text(data, periods), error) ||
            !stage_commit(csv, error)) {
            std::fprintf(stderr, "tavrek-rate: %s\n", error.c_str());
            status = 1;
        }
    }
    if (!cl.chart.empty()) {
        // The title shows the file name without its folders.
        const std::string base = std::filesystem::path(cl.input).filename().string();
        const std::string title = std::string(data.method == 'Q' ? "QMP" : "TELSAR") + ", width " +
                                  std::to_string(data.width) + ": " + base;
        std::vector<StagedOutput> pictures(outs.begin() + static_cast<std::ptrdiff_t>(next),
                                           outs.end());
        if (!write_chart(data, periods, title, pages, pictures, error)) {
            std::fprintf(stderr, "tavrek-rate: %s\n", error.c_str());
            status = 1;
        }
    }
    // A table cut short by a full disk must not pass for a whole one.
    if (std::fclose(stdout) != 0 && status == 0) {
        std::fprintf(stderr, "tavrek-rate: cannot write the table to stdout: %s\n",
                     std::strerror(errno));
        status = 1;
    }
    return status;
}
