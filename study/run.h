// Running a study: whole scenarios side by side on threads, each result
// appended to the output as one whole record as soon as it is known, so
// that a study stopped at any moment goes on from what it wrote; the table
// that ends a run or a merge holds the records in scenario order, however
// the work was split.
#ifndef TAVREK_STUDY_RUN_H
#define TAVREK_STUDY_RUN_H

#include <cstdint>
#include <string>
#include <vector>

#include "study/design.h"
#include "study/entry.h"

struct StudyOptions {
    int32_t cycles = 5000;      // 1 .. 250,000
    int jobs = 1;               // threads
    int shard = 1, shards = 1;  // this run's part K of N, by scenario number
    bool sharded = false;       // --shard given: the output is a part for merge
    bool progress = false;      // draw the progress bar on stderr
};

// Inclusive limits of --cycles.
inline constexpr int32_t study_cycles_min = 1;
inline constexpr int32_t study_cycles_max = 250000;

// Whether scenario `index` (0-based) belongs to part `shard` of `shards`:
// every N-th scenario, so that each part gets all factors alike.
inline bool in_shard(size_t index, int shard, int shards) {
    return static_cast<int>(index % static_cast<size_t>(shards)) == shard - 1;
}

// The lines before the table's rows: "# key = value" settings and the header.
std::string study_preamble(const StudyDesign& design, const StudyOptions& options);

// Runs the study's scenarios of this part that `output` does not yet hold,
// and leaves in `output` the part's table. Returns 0, 1 when the output
// cannot be written, 2 when `output` holds another study (nothing touched);
// `error` says why.
int run_study(const StudyDesign& design, const StudyOptions& options, ScenarioRunner runner,
              const std::string& output, std::string& error);

// Joins the parts of a study into the table that one run writes. Returns
// 0, 1 when the output cannot be written, 2 when the parts are not the
// complete set of one study's parts (nothing written).
int merge_study(const std::vector<std::string>& parts, const std::string& output,
                std::string& error);

// The tables' plot files for an output name: NAME.svg and NAME.png beside
// NAME.csv (or beside NAME when it has another extension).
std::string plot_name(const std::string& output, const char* extension);

// The cores this process may run on.
int available_cores();

#endif
