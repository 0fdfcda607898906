// The class view's module: the same pooling as tavrek-class, for the web
// page. One call: the tables in, the table's forms out, framed by the ASCII
// record (\x1e) and unit (\x1f) separators, which no coverage table holds.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "class/class_table.h"
#include "rundriver/scenario_run.h"

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}

std::string reply;

}  // namespace

// `request`: records SOURCE \x1f CSV, each ended by \x1e; the source
// "(truth)" marks the scenario's long run. The reply: STATUS \x1f MESSAGE
// \x1f TEXT \x1f CSV \x1f SVG; status 0, or 2 with the message.
extern "C" const char* class_pool(const char* request) {
    std::vector<CoverageTable> tables;
    CoverageTable truth;
    bool has_truth = false;
    std::string error;
    int status = 0;
    for (const std::string& record : split(request, '\x1e')) {
        if (record.empty()) continue;
        const size_t at = record.find('\x1f');
        const std::string source = record.substr(0, at);
        const std::string text = at == std::string::npos ? "" : record.substr(at + 1);
        CoverageTable table;
        if (!read_coverage_table(text, source, table, error)) {
            status = 2;
            break;
        }
        if (source == "(truth)") {
            truth = table;
            has_truth = true;
        } else {
            tables.push_back(table);
        }
    }
    ClassTable pooled;
    if (status == 0) status = pool_class(tables, has_truth ? &truth : nullptr, pooled, error);
    reply = std::to_string(status) + '\x1f' + error + '\x1f';
    if (status == 0) {
        reply += class_table_text(pooled) + '\x1f' + class_table_csv(pooled) + '\x1f' +
                 class_table_svg(pooled);
    } else {
        reply += "\x1f\x1f";
    }
    return reply.c_str();
}

namespace {

// Tells the worker's page how far the long run is, every 5,000 cycles.
void report_progress(void*, int32_t cycle, const PeriodBox*, int) {
    if (cycle % 5000 != 0) return;
    // clang-format off
    EM_ASM({
        if (typeof postMessage === 'function' && typeof window === 'undefined') postMessage({cycle: $0});
    }, cycle);
    // clang-format on
}

}  // namespace

// The scenario's long run: the trainer's batch replay of `sim` (with the
// parameter files' bytes, empty for none) over `cycles` cycles. The reply:
// STATUS \x1f its coverage table.
extern "C" const char* class_truth(const char* sim, const char* qmp_params,
                                   const char* telsar_params, int32_t cycles, double now) {
    ScenarioRunInput input;
    input.sim = sim;
    input.qmp_params = qmp_params;
    input.telsar_params = telsar_params;
    input.cycles = cycles;
    input.calendar_seconds = static_cast<int64_t>(now);
    input.observer = report_progress;
    const ScenarioRunResult result = run_scenario(input);
    reply = std::to_string(result.status) + '\x1f' + result.coverage_csv;
    return reply.c_str();
}
