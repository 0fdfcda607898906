// libFuzzer target: any bytes as QMP-PARM.SET and TELSPARM.SET. The reader
// must take each value from the start of its line (or its 254-character
// piece), and keep the default where a line is missing, holds no number or
// holds one that is not finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "estimators/estimators.h"
#include "fuzz/fuzz_dir.h"
#include "scenario/method_params.h"

namespace {

// The lines as the reader must see them: up to and including a line feed, or
// 254 bytes, whichever comes first.
std::vector<std::string> pieces_of(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 0; i < size; ++i) {
        piece += static_cast<char>(data[i]);
        if (data[i] == '\n' || piece.size() == 254) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

double expected(const std::vector<std::string>& pieces, size_t line, double fallback) {
    if (line >= pieces.size()) return fallback;
    double v = 0.0;
    // The text of a piece ends at its first NUL, as the C conversion sees it.
    if (std::sscanf(pieces[line].c_str(), "%lf", &v) != 1 || !std::isfinite(v)) return fallback;
    return v;
}

// Same value, or both NaN (never: NaN takes the default), bit for bit.
void check(double got, double want) {
    if (std::memcmp(&got, &want, sizeof got) != 0) {
        std::fprintf(stderr, "method params: got %.17g, want %.17g\n", got, want);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_private_dir();
    fuzz_write_file("QMP-PARM.SET", data, size);
    fuzz_write_file("TELSPARM.SET", data, size);
    const std::vector<std::string> pieces = pieces_of(data, size);
    const MethodParams d{};

    MethodParams q{};
    double speed = -1.0;
    read_method_params('Q', q, speed);
    check(q.qmp_c1, expected(pieces, 0, d.qmp_c1));
    check(q.qmp_c2, expected(pieces, 1, d.qmp_c2));
    check(q.qmp_c4, expected(pieces, 3, d.qmp_c4));
    check(q.qmp_c5, expected(pieces, 4, d.qmp_c5));
    check(q.qmp_c7, expected(pieces, 6, d.qmp_c7));
    check(speed, q.qmp_c7);

    MethodParams w{};
    read_method_params('W', w, speed);
    check(w.telsar_c1, expected(pieces, 0, d.telsar_c1));
    check(w.telsar_c2, expected(pieces, 1, d.telsar_c2));
    check(w.telsar_c3, expected(pieces, 2, d.telsar_c3));
    check(w.telsar_c4, expected(pieces, 3, d.telsar_c4));
    check(w.telsar_c5, expected(pieces, 4, d.telsar_c5));
    check(speed, w.telsar_c5);
    return 0;
}
