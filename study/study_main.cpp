/*
 * Turns a command line into one of three jobs: joining part tables, writing a study's scenarios to
 * a folder, or running them. A single loop first sorts the arguments into options and inputs, and
 * no input is loaded until it has accepted the whole line. The helpers print to stderr and hand
 * back an exit status, so study_main can leave on an error with one return. Before a merge or a
 * run writes its table, the output name is compared with the inputs, so that neither replaces a
 * file it reads.
 */
#include "study/study_main.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "study/design.h"
#include "study/run.h"

namespace {

// The range 1 to 250000 is typed out here and again in the --cycles error message, apart from
// study_cycles_min and study_cycles_max, so a change of the limits has to touch all of them.
const char usage_text[] =
    "Usage: tavrek-study [OPTIONS] INPUT...\n"
    "       tavrek-study merge [--out OUT.csv] PART.csv...\n"
    "Runs many of the trainer's scenarios, each through as many non-graphical\n"
    "cycles as the trainer would, side by side on every core, and writes one\n"
    "table of their coverage, tune shares and detection delays, with a plot.\n"
    "\n"
    "INPUT is a study file (NAME.toml), whose base scenario is expanded over its\n"
    "factors, or a scenario file (.sim) as the trainer replays it, with the\n"
    "QMP-PARM.SET or TELSPARM.SET of its folder.\n"
    "\n"
    "Options:\n"
    "  --out FILE.csv  the table (default: the first input's name, .csv, here);\n"
    "                  its plot goes beside it as FILE.svg and FILE.png\n"
    "  --cycles N      cycles of each scenario, 1 to 250000 (default 5000)\n"
    "  --jobs N        scenarios run at once (default: the cores this process\n"
    "                  may use)\n"
    "  --shard K/N     run only part K of N (every N-th scenario); join the\n"
    "                  parts with 'tavrek-study merge'\n"
    "  --expand DIR    write the scenarios as DIR/NAME/NAME.sim, with their\n"
    "                  parameter files, for the trainer; run nothing\n"
    "  --help          this text\n"
    "\n"
    "A study that is stopped goes on where it stopped when it is started again\n"
    "with the same inputs and options. Exit status: 0 done, 1 an output could\n"
    "not be written, 2 a bad option or input (nothing written).\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "tavrek-study: %s\nTry 'tavrek-study --help'.\n", message.c_str());
    return 2;
}

int failure(int status, const std::string& message) {
    std::fprintf(stderr, "tavrek-study: %s\n", message.c_str());
    return status;
}

// strtol must stop at the end of the text and the result must lie in the range; otherwise `value`
// keeps what it held. "5x" and "" are refused, but strtol skips leading blanks and takes a sign,
// so " +5" passes as 5. errno is cleared first because strtol sets it on overflow and does not
// reset it on success.
bool whole_number(const std::string& s, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || errno != 0 || v < low || v > high) return false;
    value = v;
    return true;
}

// Compares the files themselves and not the spelling of their names, so "a.csv" and "./a.csv"
// match, as do links to one file. An output that does not exist yet counts as different, which
// lets a first run through.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

int study_main(int argc, char** argv, ScenarioRunner runner) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The word counts only as the first argument; further along it would be taken as an input's
    // name.
    const bool merge = !args.empty() && args[0] == "merge";
    if (merge) args.erase(args.begin());

    StudyOptions options;
    options.jobs = available_cores();
    std::string out, expand;
    std::vector<std::string> inputs;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        // Whatever lacks a leading "--" is an input, even "-x". After a bare "--" the rest are
        // inputs too, which allows names that begin with dashes.
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            if (arg == "--") {
                inputs.insert(inputs.end(), args.begin() + static_cast<long>(i) + 1, args.end());
                break;
            }
            inputs.push_back(arg);
            continue;
        }
        // Splits at the first '=', so "--out=a=b.csv" gives the value "a=b.csv".
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        // Checked before a value is fetched, so an unknown option at the end of the line is
        // reported as unknown and not as lacking a value.
        const bool known = arg == "--out" || (!merge && (arg == "--cycles" || arg == "--jobs" ||
                                                         arg == "--shard" || arg == "--expand"));
        if (!known) return usage_error("unknown option '" + arg + "'");
        if (eq == std::string::npos) {
            if (i + 1 >= args.size()) return usage_error("option " + arg + " needs a value");
            // Steps past the value so that the loop does not read it again as an input. It is
            // taken as it stands, even when it begins with "--".
            value = args[++i];
        }
        long v = 0;
        if (arg == "--out") {
            if (value.empty()) return usage_error("--out needs a file name");
            out = value;
        } else if (arg == "--expand") {
            if (value.empty()) return usage_error("--expand needs a folder");
            expand = value;
        } else if (arg == "--cycles") {
            if (!whole_number(value, study_cycles_min, study_cycles_max, v))
                return usage_error("--cycles expects a whole number from 1 to 250000, found '" +
                                   value + "'");
            options.cycles = static_cast<int32_t>(v);
        } else if (arg == "--jobs") {
            if (!whole_number(value, 1, 4096, v))
                return usage_error("--jobs expects a whole number from 1 to 4096, found '" + value +
                                   "'");
            options.jobs = static_cast<int>(v);
        } else {
            // Only --shard is left here. N is read first because it is the upper limit for K:
            // "2/8" gives n = 8, then k = 2, while "3/2" fails since 3 lies outside 1 to 2.
            const size_t slash = value.find('/');
            long k = 0, n = 0;
            if (slash == std::string::npos ||
                !whole_number(value.substr(slash + 1), 1, 1000000, n) ||
                !whole_number(value.substr(0, slash), 1, n, k))
                return usage_error("--shard expects K/N with 1 <= K <= N <= 1000000, found '" +
                                   value + "'");
            options.shard = static_cast<int>(k);
            options.shards = static_cast<int>(n);
            options.sharded = true;
        }
    }
    if (inputs.empty()) return usage_error(merge ? "merge: no parts given" : "no INPUT given");

    if (merge) {
        if (out.empty()) out = "study.csv";
        for (const std::string& part : inputs)
            if (same_file(out, part))
                return failure(2, "the output " + out + " would replace a part");
        std::string error;
        const int status = merge_study(inputs, out, error);
        if (status != 0) return failure(status, error);
        return 0;
    }

    StudyDesign design;
    std::string error;
    if (!load_study(inputs, design, error)) return failure(2, error);
    // Expanding ends the program before an output name is chosen, so --out, --jobs and --shard
    // have no effect on it.
    if (!expand.empty()) {
        if (!expand_to_folder(design, expand, error)) return failure(1, error);
        std::printf("tavrek-study: %zu scenarios in %s\n", design.scenarios.size(), expand.c_str());
        return 0;
    }
    if (out.empty()) {
        // Only the first input's bare name is kept, so the table lands in the current folder:
        // "dir/a.toml" gives "a.csv", and with --shard 2/4 "a.part-2-of-4.csv", which keeps the
        // parts of one study apart.
        out = std::filesystem::path(inputs[0]).stem().string();
        if (options.sharded)
            out +=
                ".part-" + std::to_string(options.shard) + "-of-" + std::to_string(options.shards);
        out += ".csv";
    }
    // The plot names are derived from the table's, so they can hit an input even when the table's
    // own name does not.
    for (const std::string& in : inputs)
        if (same_file(out, in) || same_file(plot_name(out, ".svg"), in) ||
            same_file(plot_name(out, ".png"), in))
            return failure(2, "the output " + out + " would replace the input " + in);
    options.progress = true;
    const int status = run_study(design, options, runner, out, error);
    if (status != 0) return failure(status, error);
    return 0;
}
