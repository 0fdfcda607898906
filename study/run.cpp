/*
 * Runs a study's scenarios on worker threads and keeps their results in one text table that
 * doubles as the checkpoint. run_study reads back the whole records of an earlier run, rewrites
 * the output with just those, lets the workers append the rest, then rewrites it in scenario order
 * and, unless it is one part of a study, draws the plots. merge_study joins the tables of such
 * parts. Both compare preambles, so that results of different inputs or settings are not mixed.
 * They return 0 on success, 1 when a run or the output fails, and 2 when a given table can't be
 * used.
 */
#include "study/run.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "study/plot.h"
#include "study/progress.h"
#include "study/records.h"

namespace {

const char shard_key[] = "# shard = ";

std::string read_all(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A table's text: its preamble (through the header row) and its whole
// records by scenario number. A record that a stopped run left unfinished,
// or anything after it, is not one.
struct Table {
    std::string preamble;
    std::map<int64_t, std::string> records;
    bool has_header = false;
};

// Full lines up to the header go into the preamble as they are, so text without a header has no
// records. After it, rows of one number are gathered until the "all" row, and the record is kept
// only with exactly 13 rows. A change of number drops the rows gathered so far; a line that is not
// a row ends the reading. For a number met twice the first record stays, as emplace doesn't
// overwrite.
Table parse_table(const std::string& text) {
    Table t;
    size_t pos = 0;
    std::string pending;
    int64_t pending_number = -1;
    int pending_rows = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        if (end == std::string::npos) break;  // a line cut short
        const std::string line = text.substr(pos, end + 1 - pos);
        pos = end + 1;
        if (!t.has_header) {
            t.preamble += line;
            if (line == study_csv_header() + "\n") t.has_header = true;
            continue;
        }
        const int64_t n = row_scenario(line);
        if (n < 0) break;
        if (n != pending_number) {
            pending.clear();
            pending_rows = 0;
            pending_number = n;
        }
        pending += line;
        ++pending_rows;
        if (row_field(line, "period") == "all") {
            if (pending_rows == rows_per_scenario) t.records.emplace(n, pending);
            pending.clear();
            pending_rows = 0;
            pending_number = -1;
        }
    }
    return t;
}

// Replaces `path` with `text` whole: written beside it, then renamed.
bool write_whole(const std::string& path, const std::string& text, std::string& error) {
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The bytes have to reach the disk before the rename, or a power cut could leave the name on
    // an incomplete file. Until the rename the old table stays in place.
    const bool flushed = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (std::fclose(f) != 0 || !written || !flushed) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::string table_text(const std::string& preamble, const std::map<int64_t, std::string>& records) {
    std::string out = preamble;
    for (const auto& [n, rows] : records) out += rows;
    return out;
}

bool write_plots(const std::string& output, const std::string& table, std::string& error) {
    const StudyPlot plot = study_plot(table);
    return write_whole(plot_name(output, ".svg"), plot_svg(plot), error) &&
           write_plot_png(plot_name(output, ".png"), plot, error);
}

// The scenarios of the study, run by the worker threads; each record is
// appended to the output as soon as it is made.
struct Pool {
    const StudyDesign* design = nullptr;
    // Indices into design->scenarios, counted from 0; the numbers in the records are one higher.
    const std::vector<size_t>* todo = nullptr;
    int32_t cycles = 0;
    ScenarioRunner runner = nullptr;
    std::atomic<size_t> next{0};
    std::atomic<int64_t> cycles_seen{0};
    std::atomic<size_t> finished{0};
    int running = 0;  // workers not yet returned, under the lock
    std::mutex lock;
    std::condition_variable changed;
    // Set with error under the lock, by the first failure only; run_study reads both after the
    // join.
    bool failed = false;
    std::string error;
    int fd = -1;
};

void work(Pool& pool) {
    for (;;) {
        const size_t slot = pool.next.fetch_add(1);
        if (slot >= pool.todo->size()) {
            std::lock_guard<std::mutex> guard(pool.lock);
            --pool.running;
            pool.changed.notify_all();
            return;
        }
        const size_t index = (*pool.todo)[slot];
        const StudyScenario& sc = pool.design->scenarios[index];
        CycleTally tally;
        tally.step_month = sc.step_month;
        tally.cycles_seen = &pool.cycles_seen;
        ScenarioRunInput input;
        input.name = sc.name;
        input.sim = sc.sim;
        input.qmp_params = sc.qmp_params;
        input.telsar_params = sc.telsar_params;
        input.cycles = pool.cycles;
        input.calendar_seconds = sc.calendar_seconds;
        input.observer = tally_cycle;
        input.observer_context = &tally;
        tally.find_step = !sc.from_study_file;
        const ScenarioRunResult result = pool.runner(input);
        const std::string rows =
            scenario_rows(static_cast<int64_t>(index) + 1, sc, result, tally, pool.cycles);
        std::lock_guard<std::mutex> guard(pool.lock);
        if (result.status == 5 && !pool.failed) {
            // The run had nowhere to keep its files: its counts are not the
            // trainer's, so no record of it.
            pool.failed = true;
            pool.error =
                "scenario " + std::to_string(index + 1) + " (" + sc.name + ") lost its run files";
        }
        // One write a record: a stop between two records loses neither.
        if (!pool.failed &&
            write(pool.fd, rows.data(), rows.size()) != static_cast<ssize_t>(rows.size())) {
            pool.failed = true;
            pool.error = "cannot write the output: " + std::string(std::strerror(errno));
        }
        // A worker in the middle of a scenario still ends it, but writes nothing, so no record
        // follows one cut short by a failed write.
        if (pool.failed) pool.next = pool.todo->size();  // what is left would be lost too
        pool.finished.fetch_add(1);
        pool.changed.notify_all();
    }
}

}  // namespace

int available_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts the cores this process may use, which can be fewer than the machine
    // has. hardware_concurrency may return 0 when it can't tell, and then one core is assumed.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? static_cast<int>(hw) : 1;
}

// "out/study.csv" with ".svg" gives "out/study.svg"; outputs that differ only in their extension
// share their plots.
std::string plot_name(const std::string& output, const char* extension) {
    std::filesystem::path p(output);
    p.replace_extension(extension);
    return p.string();
}

// This text identifies the study: run_study compares it whole, merge_study without its shard line.
// Inputs go in by file name, without their directory, and the number of jobs stays out, so a study
// can go on with more or fewer threads.
std::string study_preamble(const StudyDesign& design, const StudyOptions& options) {
    std::string inputs;
    for (const std::string& in : design.inputs)
        inputs += (inputs.empty() ? "" : " ") + std::filesystem::path(in).filename().string();
    char digest[32];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(design.digest));
    std::string out = "# program = tavrek-study\n# inputs = " + inputs + "\n# digest = " + digest +
                      "\n# scenarios = " + std::to_string(design.scenarios.size()) +
                      "\n# cycles = " + std::to_string(options.cycles) + "\n";
    if (options.sharded)
        out +=
            shard_key + std::to_string(options.shard) + "/" + std::to_string(options.shards) + "\n";
    return out + study_csv_header() + "\n";
}

int run_study(const StudyDesign& design, const StudyOptions& options, ScenarioRunner runner,
              const std::string& output, std::string& error) {
    const std::string preamble = study_preamble(design, options);
    std::map<int64_t, std::string> records;
    if (std::filesystem::exists(output)) {
        bool ok = false;
        const std::string text = read_all(output, ok);
        if (!ok) {
            error = "cannot read " + output + ": " + std::strerror(errno);
            return 1;
        }
        Table t = parse_table(text);
        // An output with any other preamble, even an empty file, is refused and left as it is.
        if (t.preamble != preamble) {
            error = output +
                    " holds another study or other settings: remove it, or name another output";
            return 2;
        }
        for (auto& [n, rows] : t.records)
            if (n >= 1 && n <= static_cast<int64_t>(design.scenarios.size()) &&
                in_shard(static_cast<size_t>(n - 1), options.shard, options.shards))
                records.emplace(n, std::move(rows));
    }
    // The whole records found, and nothing of a record cut short.
    if (!write_whole(output, table_text(preamble, records), error)) return 1;

    std::vector<size_t> todo;
    for (size_t i = 0; i < design.scenarios.size(); ++i)
        if (in_shard(i, options.shard, options.shards) &&
            !records.count(static_cast<int64_t>(i) + 1))
            todo.push_back(i);

    if (!todo.empty()) {
        Pool pool;
        pool.design = &design;
        pool.todo = &todo;
        pool.cycles = options.cycles;
        pool.runner = runner;
        pool.fd = open(output.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (pool.fd < 0) {
            error = "cannot write " + output + ": " + std::strerror(errno);
            return 1;
        }
        // No more threads than scenarios: 8 jobs with 3 scenarios left start 3, and a job count
        // below 1 still starts one.
        const int threads = std::max(1, std::min<int>(options.jobs, static_cast<int>(todo.size())));
        std::vector<std::thread> workers;
        // Set before any thread starts, since each worker takes one off as it returns; otherwise
        // the loop below could end early.
        pool.running = threads;
        for (int i = 0; i < threads; ++i) workers.emplace_back(work, std::ref(pool));
        ProgressBar bar(options.progress, todo.size(), static_cast<int64_t>(options.cycles));
        {
            std::unique_lock<std::mutex> guard(pool.lock);
            while (pool.running > 0) {
                // The wait gives up the lock so that workers can write, and wakes after about 250
                // ms without a notice so that the bar moves during long scenarios.
                pool.changed.wait_for(guard, std::chrono::milliseconds(250));
                bar.show(pool.finished.load(), pool.cycles_seen.load(std::memory_order_relaxed));
            }
        }
        for (std::thread& t : workers) t.join();
        bar.finish();
        close(pool.fd);
        if (pool.failed) {
            error = output + ": " + pool.error +
                    " (started again, the study goes on from what is written)";
            return 1;
        }
        bool ok = false;
        // Workers append in the order they finish; reading back into the map sorts the records by
        // number for the last rewrite.
        const Table t = parse_table(read_all(output, ok));
        if (!ok || t.preamble != preamble) {
            error = "cannot read back " + output;
            return 1;
        }
        records = t.records;
    }
    const std::string table = table_text(preamble, records);
    if (!write_whole(output, table, error)) return 1;
    // A part draws no plot: merge_study does that once it has them all.
    if (!options.sharded && !write_plots(output, table, error)) return 1;
    return 0;
}

// Holds each part against the first one's preamble and shard count, and writes nothing until every
// check has passed.
int merge_study(const std::vector<std::string>& parts, const std::string& output,
                std::string& error) {
    if (parts.empty()) {
        error = "merge: no parts given";
        return 2;
    }
    std::string preamble;
    std::map<int64_t, std::string> records;
    std::vector<bool> seen;
    int shards = 0;
    int64_t scenarios = -1;
    for (const std::string& part : parts) {
        bool ok = false;
        const std::string text = read_all(part, ok);
        if (!ok) {
            error = part + ": cannot be read: " + std::strerror(errno);
            return 2;
        }
        Table t = parse_table(text);
        const size_t at = t.preamble.find(shard_key);
        int k = 0, n = 0;
        if (!t.has_header || at == std::string::npos ||
            std::sscanf(t.preamble.c_str() + at + std::strlen(shard_key), "%d/%d", &k, &n) != 2 ||
            k < 1 || k > n) {
            error = part + ": not a part of a study (no '# shard = K/N' line before the header)";
            return 2;
        }
        // The shard line is cut out: "# cycles = 100", "# shard = 2/3" and the header leave the
        // first and the last, the same preamble an unsharded run of the study writes.
        const size_t line_end = t.preamble.find('\n', at);
        const std::string rest = t.preamble.substr(0, at) + t.preamble.substr(line_end + 1);
        if (preamble.empty()) {
            preamble = rest;
            shards = n;
            seen.assign(static_cast<size_t>(n), false);
            const size_t s = rest.find("# scenarios = ");
            scenarios = s == std::string::npos ? -1 : std::atoll(rest.c_str() + s + 14);
        } else if (rest != preamble || n != shards) {
            error = part + ": a part of another study or of other settings than " + parts[0];
            return 2;
        }
        // By now k lies in 1 .. n and n equals shards, so k - 1 is a valid index into seen.
        if (seen[static_cast<size_t>(k - 1)]) {
            error =
                part + ": part " + std::to_string(k) + "/" + std::to_string(n) + " is given twice";
            return 2;
        }
        seen[static_cast<size_t>(k - 1)] = true;
        int64_t expected = 0;
        for (int64_t i = 0; i < scenarios; ++i)
            if (in_shard(static_cast<size_t>(i), k, n)) {
                ++expected;
                auto found = t.records.find(i + 1);
                if (found == t.records.end()) {
                    error = part + ": part " + std::to_string(k) + "/" + std::to_string(n) +
                            " is not finished: scenario " + std::to_string(i + 1) +
                            " is missing (run it again to go on)";
                    return 2;
                }
                records.emplace(i + 1, std::move(found->second));
            }
        // Each expected record was found above, so a difference here means extra ones. Entries
        // whose text was moved out are still in the map and count.
        if (static_cast<int64_t>(t.records.size()) != expected) {
            error = part + ": holds scenarios that are not of part " + std::to_string(k) + "/" +
                    std::to_string(n);
            return 2;
        }
    }
    for (int k = 0; k < shards; ++k)
        if (!seen[static_cast<size_t>(k)]) {
            error = "merge: part " + std::to_string(k + 1) + "/" + std::to_string(shards) +
                    " is missing";
            return 2;
        }
    const std::string table = table_text(preamble, records);
    if (!write_whole(output, table, error) || !write_plots(output, table, error)) return 1;
    return 0;
}
