/*
 * Fetches answers and turns their text into values. A source that is not null decides for batch
 * input: the next line is taken as it is, and the kind, set and length limit are not applied to
 * it; otherwise they go to the field editor. The conversions work on the fetched line and report
 * failure by their return value, so a default the caller has already put in place survives.
 */
#include "scenario/answers.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "textwin/textwin.h"
#include "textwin/transcript.h"

char* read_batch_line(FILE* source, char* line) {
    int stored = 0;
    if (source != nullptr) {
        // One byte stays free for the terminator. A line of 300 characters gives 255 now and the
        // rest at the next call.
        while (stored < answer_line_size - 1) {
            const int c = std::getc(source);
            if (c == EOF) break;
            line[stored++] = static_cast<char>(c);
            if (c == '\n') break;
        }
    }
    line[stored] = '\0';
    return line;
}

char* read_answer(FILE* source, TextWindow* window, char* line, FieldKind kind, const char* set,
                  int16_t max_length) {
    if (source != nullptr) return transcript_answered(read_batch_line(source, line));
    return edit_field(window, line, kind, set,
                      field_length_limited(max_length, answer_line_size - 1));
}

char* read_answer_on_chart(FILE* source, char* line, FieldKind kind, const char* set,
                           int16_t max_length) {
    if (source != nullptr) return transcript_answered(read_batch_line(source, line));
    return edit_field_on_chart(line, kind, set,
                               field_length_limited(max_length, answer_line_size - 1));
}

bool answer_is_empty(const char* line) {
    // The line feed is stored with the line, and a file with CR LF endings leaves a CR first, so
    // both count as empty.
    return line[0] == '\0' || line[0] == '\r' || line[0] == '\n';
}

bool answer_to_char(const char* line, char& out) {
    if (line[0] == '\0') return false;
    // A line feed counts as a character here, so an empty batch line converts unless
    // answer_is_empty is asked first.
    out = line[0];
    return true;
}

bool answer_to_int(const char* line, int32_t& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(line, &end, 10);
    if (end == line) return false;
    // strtoll stops at its own limits on overflow, so a number of any length ends up here on the
    // right side: 99999999999 gives 2147483647.
    if (v > INT32_MAX) out = INT32_MAX;
    else if (v < INT32_MIN) out = INT32_MIN;
    else out = static_cast<int32_t>(v);
    return true;
}

bool answer_to_double(const char* line, double& out) {
    char* end = nullptr;
    const double v = std::strtod(line, &end);
    // "nan" and "inf" convert in C, but no question has a use for them: as
    // values they would slip past every limit test into the run files.
    if (end == line || !std::isfinite(v)) return false;
    out = v == 0.0 ? 0.0 : v;  // "-0" is 0: it would print as -0.00
    return true;
}
