// libFuzzer target: any bytes as a trainee's coverage table for tavrek-class
// and the class view. An accepted table pools with itself into two rows,
// and its plot escapes whatever the table's names hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "class/class_table.h"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "class table: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CoverageTable table;
    std::string error;
    if (!read_coverage_table(text, "dir/x.csv", table, error)) {
        require(error.rfind("dir/x.csv", 0) == 0, "a refusal names the file");
        return 0;
    }
    ClassTable pooled;
    require(pool_class({table, table}, &table, pooled, error) == 0,
            "a table is of its own scenario");
    require(pooled.rows.size() == 2, "two rows");
    class_table_text(pooled);
    const std::string csv = class_table_csv(pooled);
    size_t lines = 0;
    for (char c : csv) lines += c == '\n';
    require(lines >= 4, "a header, two rows and the long run");
    const std::string svg = class_table_svg(pooled);
    const std::string& trainee = pooled.rows[0].trainee;
    if (trainee.find('<') != std::string::npos)
        require(svg.find(trainee) == std::string::npos, "a name's markup is escaped");
    return 0;
}
