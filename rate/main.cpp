// tavrek-rate: the trainer's rating methods on a process's own monthly
// counts. Reads an analysis file or a CSV, rates every period as the chart
// would, and writes a table, optionally a CSV and the chart's pictures.
// Exit status 0; 1 when an output file cannot be written; 2 for a bad
// command line or input, with nothing written.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "estimators/estimators.h"
#include "rate/rate_chart.h"
#include "rate/rate_input.h"
#include "rate/rate_table.h"
#include "scenario/method_params.h"

namespace {

const char usage_text[] =
    "Usage: tavrek-rate [OPTIONS] INPUT\n"
    "Rates a process's monthly nonconformance counts with TAVREK's methods, as\n"
    "the trainer's chart rates its periods, and prints a table of the ratings.\n"
    "\n"
    "INPUT is an analysis file (.win) as TAVREK writes it, whose header gives the\n"
    "window width, the expectancy factor and the history periods, or a CSV with\n"
    "the header label,expectancy,defects (or label,sample_size,defects with\n"
    "--factor), one row a period, oldest first.\n"
    "\n"
    "Options (they override the analysis file's header):\n"
    "  --method Q|W     QMP (Q) or TELSAR (W, the default)\n"
    "  --width N        window width, 1 to 12 (default 6)\n"
    "  --factor F       expectancy = F x sample size, 0 < F <= 1 (default 1)\n"
    "  --history N      the first N periods only feed the window (default 0)\n"
    "  --params FILE    the method's parameter file (default QMP-PARM.SET or\n"
    "                   TELSPARM.SET in the current folder, else built-in values)\n"
    "  --csv OUT.csv    also write the table as CSV with full precision\n"
    "  --chart OUT.png  also draw the box chart of the last 12 periods: OUT.png\n"
    "                   (320 x 200) and OUT-4x3.png (1280 x 960)\n"
    "  --help           show this text\n"
    "\n"
    "Each period is rated over the last min(row + 1, width) periods with the same\n"
    "estimators and parameter files as the trainer. Exit status: 0 done, 1 an\n"
    "output file could not be written, 2 a bad option or input (nothing written).\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "tavrek-rate: %s\nTry 'tavrek-rate --help'.\n", message.c_str());
    return 2;
}

int input_error(const std::string& message) {
    std::fprintf(stderr, "tavrek-rate: %s\n", message.c_str());
    return 2;
}

bool parse_int(const std::string& s, int low, int high, int& value) {
    char* end = nullptr;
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
    if (s.empty() || *end != '\0' || errno != 0 || !(v > 0.0 && v <= 1.0)) return false;
    value = v;
    return true;
}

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
            cl.help = true;
            return true;
        }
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
        const size_t eq = arg.find('=');
        const bool inline_value = eq != std::string::npos;
        if (inline_value) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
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
            value = argv[++i];
        }
        if (name == "--method") {
            if (value != "Q" && value != "q" && value != "W" && value != "w") {
                error = "--method expects Q (QMP) or W (TELSAR), found '" + value + "'";
                return false;
            }
            cl.settings.method = static_cast<char>(std::toupper(value[0]));
        } else if (name == "--width") {
            if (!parse_int(value, 1, 12, cl.settings.width)) {
                error = "--width expects a whole number from 1 to 12, found '" + value + "'";
                return false;
            }
        } else if (name == "--factor") {
            if (!parse_factor(value, cl.settings.factor)) {
                error = "--factor expects a number above 0 and at most 1, found '" + value + "'";
                return false;
            }
        } else if (name == "--history") {
            if (!parse_int(value, 0, 1000000, cl.settings.history)) {
                error = "--history expects a whole number of 0 or more, found '" + value + "'";
                return false;
            }
        } else if (value.empty()) {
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

// An output must not replace the input (or the parameter file) it came from.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec) && !ec;
}

bool write_text_file(const std::string& path, const std::string& text, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int saved = errno;
    if (std::fclose(f) != 0 || !written) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : saved);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine cl;
    std::string error;
    if (!parse_command_line(argc, argv, cl, error)) return usage_error(error);
    if (cl.help) {
        std::fputs(usage_text, stdout);
        return 0;
    }

    RateData data;
    if (!read_rate_input(cl.input, cl.settings, data, error)) return input_error(error);

    std::string params_note;
    double speed = 0.0;
    EstimatorsState estimators;
    if (!cl.params.empty()) {
        struct stat st {};
        if (stat(cl.params.c_str(), &st) != 0)
            return input_error("cannot read the parameter file " + cl.params + ": " +
                               std::strerror(errno));
        if (!S_ISREG(st.st_mode))
            return input_error("cannot read the parameter file " + cl.params +
                               ": not a regular file");
        if (!read_method_params_file(cl.params.c_str(), data.method, estimators.params, speed))
            return input_error("cannot read the parameter file " + cl.params + ": " +
                               std::strerror(errno));
        params_note = cl.params;
    } else {
        const char* name = method_params_file_name(data.method);
        params_note = read_method_params_file(name, data.method, estimators.params, speed)
                          ? std::string(name)
                          : std::string("built-in values (no ") + name + ")";
    }
    // Constants that make every rating impossible leave every month not
    // rated; say which, as the trainer does.
    char impossible[256];
    if (!method_params_can_rate(estimators, data.method, impossible, sizeof impossible)) {
        std::string note;
        for (const char* c = impossible; *c != '\0'; ++c)
            if (*c == '\n' || *c == '\t') {
                if (!note.empty() && note.back() != ' ') note += ' ';
            } else {
                note += *c;
            }
        while (!note.empty() && note.back() == ' ') note.pop_back();
        params_note += "; " + note;
    }
    for (const std::string* out : {&cl.csv, &cl.chart})
        if (same_file(*out, cl.input) || same_file(*out, cl.params))
            return input_error("the output " + *out + " would replace an input file");
    if (!cl.chart.empty() &&
        (same_file(shown_chart_path(cl.chart), cl.input) || shown_chart_path(cl.chart) == cl.csv))
        return input_error("the output " + shown_chart_path(cl.chart) +
                           " would replace another file of this run");

    const std::vector<RatedPeriod> periods = rate_all(estimators, data);
    write_table(stdout, data, periods, cl.input, params_note);
    std::fflush(stdout);

    int status = 0;
    if (!cl.csv.empty() && !write_text_file(cl.csv, csv_text(data, periods), error)) {
        std::fprintf(stderr, "tavrek-rate: %s\n", error.c_str());
        status = 1;
    }
    if (!cl.chart.empty()) {
        const std::string base = std::filesystem::path(cl.input).filename().string();
        const std::string title = std::string(data.method == 'Q' ? "QMP" : "TELSAR") + ", width " +
                                  std::to_string(data.width) + ": " + base;
        if (!save_rate_chart(data, periods, title, cl.chart, error)) {
            std::fprintf(stderr, "tavrek-rate: cannot write the chart %s: %s\n", cl.chart.c_str(),
                         error.c_str());
            status = 1;
        }
    }
    return status;
}
