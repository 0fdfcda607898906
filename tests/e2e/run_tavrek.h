// Runs the real program in the headless host, in a directory of its own,
// and reads back what it left there.
#ifndef TAVREK_TESTS_E2E_RUN_TAVREK_H
#define TAVREK_TESTS_E2E_RUN_TAVREK_H

#include <string>
#include <utility>
#include <vector>

struct TavrekRun {
    int status = -1;     // exit status; 128 + signal when killed
    std::string out;     // what the program wrote to stdout
    std::string err;     // and to stderr
};

// A fresh, empty directory under the system's temporary directory.
std::string make_run_dir(const std::string& name);

// Runs tavrek in `dir` with the key script (written to dir/script.txt),
// snapshots in dir/snap and the printer file dir/lpt1.prn.
TavrekRun run_tavrek(const std::string& dir, const std::string& script);

std::string read_file(const std::string& path);
std::vector<std::string> read_lines(const std::string& path);
bool file_exists(const std::string& path);

// The answers of a keyboard run, turned into a key script.
struct KeyboardRun {
    char method = 'Q';
    char distribution = 'P';
    std::string seed = "1";
    std::string width = "6";
    std::string factor = "1";
    std::string speed = "1";
    std::vector<std::pair<std::string, std::string>> history;  // expectancy, true index
    // Plotted periods; an expectancy of "0" asks no true index. Fewer than
    // 12 ends the script there (for quits and interrupts).
    std::vector<std::pair<std::string, std::string>> plotted;
    std::string end_key = "Space";  // at the end-of-display prompt
    std::string max_cycles = "100";
    bool finish = true;  // answer the cycles and the last key
};
std::string keyboard_script(const KeyboardRun& run);

// The same periods of `run` for a twelve-period run of `expectancy`/`index`.
std::vector<std::pair<std::string, std::string>> periods(int count, const std::string& expectancy,
                                                         const std::string& index);

#endif
