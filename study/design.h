// The scenarios of a study: scenario files taken as they are, and study
// files (TOML) whose base scenario is expanded over its factors into .sim
// bytes as the trainer's keyboard transcript writes them.
#ifndef TAVREK_STUDY_DESIGN_H
#define TAVREK_STUDY_DESIGN_H

#include <cstdint>
#include <string>
#include <vector>

#include "estimators/records.h"  // MethodParams

// One scenario of the study, ready to run.
struct StudyScenario {
    std::string name;                       // base name of at most 8 characters
    std::string sim;                        // the batch input
    std::string qmp_params, telsar_params;  // parameter files' bytes; empty: none
    int32_t seed = 0;                       // the start-up seed as typed (1 .. 32767)
    int64_t calendar_seconds = 0;           // the clock the run sees
    MethodParams params;                    // the constants in force, for the table
    double step_size = 0.0;                 // 0: no step (scenario files: found in the run)
    int16_t step_month = 0;                 // first plotted month of the step, 1 .. 12
    bool from_study_file = false;           // false: a scenario file, its step found later
};

struct StudyDesign {
    std::vector<StudyScenario> scenarios;
    std::vector<std::string> inputs;  // the files, as named on the command line
    uint64_t digest = 0;              // of every input byte that the scenarios depend on
};

// At most this many scenarios in one study.
inline constexpr int64_t study_scenarios_max = 1000000;

// Reads the inputs in order: NAME.toml (a study file) or any other name (a
// scenario file, with the QMP-PARM.SET and TELSPARM.SET of its folder). False
// with "FILE line N: what was expected" (or "FILE: reason") in error.
bool load_study(const std::vector<std::string>& inputs, StudyDesign& design, std::string& error);

// The same for a study file's text; `file` names it in messages. Appends
// to design.
bool expand_study_text(const std::string& file, const std::string& text, StudyDesign& design,
                       std::string& error);

// The .sim lines of a scenario as the trainer's transcript writes them, with
// the seed on the third line in place of the clock's 0. `entered` and
// `true_index` hold history + 12 periods.
struct SimSettings {
    char method = 'W', distribution = 'P';
    int32_t seed = 1;
    int16_t window_width = 6;
    double expectancy_factor = 1.0;
    double signal_speed = 1.0;
    int16_t history_count = 0;
    std::vector<double> entered, true_index;
};
std::string sim_text(const SimSettings& s);

// Parameter files holding these constants, read back as they are by the
// trainer; the speed line is 1.0.
std::string qmp_params_text(const MethodParams& p);
std::string telsar_params_text(const MethodParams& p);

// Writes every scenario to DIR/NAME/NAME.sim, with its parameter files
// beside it. False with the reason in error.
bool expand_to_folder(const StudyDesign& design, const std::string& dir, std::string& error);

#endif
