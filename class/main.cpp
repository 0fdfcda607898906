// tavrek-class: a class's coverage tables of one scenario in one table, on
// stdout, as CSV and as an SVG plot. Exit status 0; 1 when a file cannot be
// read or written; 2 for a bad command line, a file that is no coverage
// table, or tables of different scenarios, with nothing written.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "class/class_table.h"
#include "rundriver/scenario_run.h"

namespace {

// The 250,000 in this text is a copy of truth_cycles; change the two together.
const char usage_text[] =
    "Usage: tavrek-class [OPTIONS] CSV...\n"
    "Pools the coverage tables (NAME.csv, written beside NAME.out at the end of a\n"
    "run, or a trainee's result file from the web page) of one scenario into one\n"
    "table: a row a trainee with the within share of every month and overall,\n"
    "and the prediction where the page took one.\n"
    "\n"
    "A trainee is named by the name the page wrote into the table, else by the\n"
    "file's name without .csv, else, when several files have that name (anna/\n"
    "lesson.csv, ben/lesson.csv), by the folder the file is in.\n"
    "\n"
    "Options:\n"
    "  --scenario FILE.sim  add the scenario's long run: the trainer's batch\n"
    "                   replay of FILE.sim over 250,000 cycles (its seed from\n"
    "                   line 3, the clock's for 0); every table must be of it\n"
    "  --set FILE       the method parameter file for that run (default: the\n"
    "                   method's QMP-PARM.SET or TELSPARM.SET beside FILE.sim)\n"
    "  --out BASE       write BASE.csv and BASE.svg (default: class)\n"
    "  --help           show this text\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 a bad option,\n"
    "a file that is no coverage table, or tables of different scenarios (nothing\n"
    "written).\n";

// Returns the exit status, so main can report a bad command line and leave in one return
// statement.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "tavrek-class: %s\nTry 'tavrek-class --help'.\n", message.c_str());
    return 2;
}

// Binary mode hands over the bytes as stored, line ends included. An empty file succeeds with
// empty text: inserting nothing marks the string stream as failed, not `in`, and only `in` is
// tested. When the file cannot be opened, `text` is left as it was.
bool read_whole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// Buffered bytes may reach the disk only at close, so the result is tested after it; a full disk
// could otherwise pass as success. A failed open also leaves the stream failed, so this one test
// covers it.
bool write_whole(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return !out.fail();
}

constexpr int32_t truth_cycles = 250000;

// Keeps the trailing slash so that a file name can be appended: "runs/a.sim" gives "runs/". A bare
// name gives "", which leads to the current directory.
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The scenario's long run as a coverage table; false with `error`.
bool long_run(const std::string& sim_path, const std::string& set_path, CoverageTable& truth,
              std::string& error) {
    ScenarioRunInput input;
    if (!read_whole(sim_path, input.sim)) {
        error = "cannot read " + sim_path;
        return false;
    }
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    std::string base = sim_path.substr(sim_path.find_last_of('/') + 1);
    // "lesson.sim" becomes "lesson". A name that is only ".sim" stays whole, as does one with a
    // mixed-case ending such as ".Sim".
    if (base.size() > 4 && (base.compare(base.size() - 4, 4, ".sim") == 0 ||
                            base.compare(base.size() - 4, 4, ".SIM") == 0))
        base.resize(base.size() - 4);
    input.name = base;
    // The scenario's first byte picks the method: Q or q means QMP, anything else, an empty file
    // included, TELSAR. It decides both the default parameter file and the input field that
    // receives the bytes.
    const bool qmp = !input.sim.empty() && (input.sim[0] == 'Q' || input.sim[0] == 'q');
    const std::string set = !set_path.empty()
                                ? set_path
                                : folder_of(sim_path) + (qmp ? "QMP-PARM.SET" : "TELSPARM.SET");
    std::string params;
    // Only a file named with --set must be readable. A missing default file leaves `params` empty,
    // and the run goes ahead with no parameter bytes.
    if (!read_whole(set, params) && !set_path.empty()) {
        error = "cannot read " + set_path;
        return false;
    }
    (qmp ? input.qmp_params : input.telsar_params) = params;
    input.cycles = truth_cycles;
    input.calendar_seconds = static_cast<int64_t>(std::time(nullptr));
    // Progress and errors go to stderr, so stdout carries the table alone and can be redirected.
    std::fprintf(stderr, "tavrek-class: running %s over %d cycles...\n", sim_path.c_str(),
                 truth_cycles);
    const ScenarioRunResult result = run_scenario(input);
    // A run can end with status 0 and still have no coverage table, so both are tested.
    if (result.status != 0 || result.coverage_csv.empty()) {
        error = sim_path + ": the run ended with status " + std::to_string(result.status) +
                " before its summary";
        return false;
    }
    // The run's CSV goes through the same reader as the trainees' files, so pool_class compares
    // tables of one form.
    return read_coverage_table(result.coverage_csv, sim_path, truth, error);
}

}  // namespace

// Everything is read, run and pooled before the first output, which is what lets a failure up to
// that point leave no files behind.
int main(int argc, char** argv) {
    std::string out_base = "class", scenario, set;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (arg == "--out" || arg == "--scenario" || arg == "--set") {
            // The next argument is taken as the value whatever it looks like, so "--out --set"
            // names the output "--set". When an option is repeated, the last value holds.
            if (++i == argc) return usage_error(arg + " needs a file name");
            (arg == "--out" ? out_base : arg == "--scenario" ? scenario : set) = argv[i];
        } else if (arg.rfind("--", 0) == 0) {
            return usage_error("unknown option '" + arg + "'");
        } else {
            // Only a double dash marks an unknown option; "-x" lands here as a file name.
            inputs.push_back(arg);
        }
    }
    if (inputs.empty()) return usage_error("no coverage table given");

    std::vector<CoverageTable> tables;
    for (const std::string& path : inputs) {
        std::string text, error;
        if (!read_whole(path, text)) {
            std::fprintf(stderr, "tavrek-class: cannot read %s\n", path.c_str());
            return 1;
        }
        CoverageTable table;
        if (!read_coverage_table(text, path, table, error)) {
            std::fprintf(stderr, "tavrek-class: %s\n", error.c_str());
            return 2;
        }
        tables.push_back(table);
    }
    if (!set.empty() && scenario.empty()) return usage_error("--set goes with --scenario");
    std::string error;
    CoverageTable truth;
    // Any failure of the long run exits with 1, whether a file was unreadable or the run itself
    // stopped early.
    if (!scenario.empty() && !long_run(scenario, set, truth, error)) {
        std::fprintf(stderr, "tavrek-class: %s\n", error.c_str());
        return 1;
    }
    ClassTable pooled;
    // A null truth tells pool_class that there is no long run to compare with. Its nonzero result
    // serves directly as the exit status.
    if (const int status = pool_class(tables, scenario.empty() ? nullptr : &truth, pooled, error);
        status != 0) {
        std::fprintf(stderr, "tavrek-class: %s\n", error.c_str());
        return status;
    }
    std::fputs(class_table_text(pooled).c_str(), stdout);
    const std::string csv = out_base + ".csv", svg = out_base + ".svg";
    // The SVG is not attempted once the CSV has failed, and the message names both because the
    // test does not tell which one it was. If only the SVG fails, the new CSV stays on disk.
    if (!write_whole(csv, class_table_csv(pooled)) || !write_whole(svg, class_table_svg(pooled))) {
        std::fprintf(stderr, "tavrek-class: cannot write %s and %s\n", csv.c_str(), svg.c_str());
        return 1;
    }
    std::fprintf(stderr, "tavrek-class: wrote %s and %s\n", csv.c_str(), svg.c_str());
    return 0;
}
