// libFuzzer target: any bytes as the input of tavrek-rate, read as it comes
// and then rated. An accepted input must hold what the rating needs (a
// period after the history unless it is an analysis file, expectancies
// within 0 to 999, a factor in the trainer's range, no negative count but
// the trainer's own mark), and its table no byte a terminal acts on; a
// refused one names the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "estimators/estimators.h"
#include "fuzz/fuzz_dir.h"
#include "rate/rate_input.h"
#include "rate/rate_table.h"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "rate input: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_private_dir();
    fuzz_write_file("input.txt", data, size);
    RateSettings as_given;
    RateSettings sample_sizes;
    sample_sizes.method = 'Q';
    sample_sizes.factor = 0.05;
    sample_sizes.width = 3;
    for (const RateSettings& settings : {as_given, sample_sizes}) {
        RateData d;
        std::string error;
        if (!read_rate_input("input.txt", settings, d, error)) {
            require(error.rfind("input.txt", 0) == 0, "a refusal names the file");
            continue;
        }
        const size_t n = d.entered.size();
        require(d.expectancy.size() == n && d.defects.size() == n && d.labels.size() == n &&
                    d.lines.size() == n,
                "one value of each kind a period");
        require(d.history >= 0 && (d.analysis_file || static_cast<size_t>(d.history) < n),
                "a period to rate");
        require(n <= rate_period_limit, "the periods within their limit");
        require(d.width >= 1 && d.width <= 12, "a window width of 1 to 12");
        require(d.factor >= rate_factor_min && d.factor <= rate_factor_max, "a factor in range");
        for (size_t k = 0; k < n; ++k) {
            require(d.expectancy[k] >= 0.0 && d.expectancy[k] <= 999.0, "expectancy in range");
            require(d.defects[k] >= 0.0 || (d.defects[k] == -1.0 && d.expectancy[k] == 0.0),
                    "no negative count");
        }
        EstimatorsState estimators;
        const std::vector<RatedPeriod> periods = rate_all(estimators, d);
        require(periods.size() ==
                    (n > static_cast<size_t>(d.history) ? n - static_cast<size_t>(d.history) : 0),
                "every period rated");
        require(!csv_text(d, periods).empty(), "a CSV");
        const std::string table = table_text(d, periods, "input.txt", "built-in values", {});
        for (char c : table)
            require(static_cast<unsigned char>(c) >= 0x20 || c == '\n',
                    "no control byte in the table");
    }
    return 0;
}
