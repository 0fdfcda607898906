// The program's own text as lines for the host, beside the screen: what the
// window output, the console and the chart's top strip write, cut into
// lines where the text has its line ends; the line that the program then
// waits at is its prompt, and each answer is one line as the run took it.
// A line that is written over in place (a progress count) is not a line
// until it stays.
#ifndef TAVREK_TEXTWIN_TRANSCRIPT_H
#define TAVREK_TEXTWIN_TRANSCRIPT_H

#include <cstddef>

#include "pc/host.h"

// Flowing output into `where` (a window; null: the console): a line feed
// ends a line, and so does output elsewhere; a backspace takes back the
// last character, a tab is a blank, other control characters show nothing.
void transcript_text(const char* text, size_t length, const void* where = nullptr);
// A text that has a row of its own (the chart's strip, a pop-up's line).
void transcript_row(const char* text);
// The program waits for a key: the line begun is the prompt.
void transcript_key_wait();
// The program put its cursor back to write over a line: what was begun of
// it and not ended is dropped.
void transcript_moved();
// A whole line of its own kind, after what was begun.
void transcript_line(TextLine kind, const char* text);
// The answer as the run took it, without its line end.
void transcript_answer(const char* answer);
inline char* transcript_answered(char* answer) {
    transcript_answer(answer);
    return answer;
}

// While a field is edited its echo is not text: the answer comes whole
// when the field ends. An interrupt's question meanwhile is.
class TranscriptField {
  public:
    explicit TranscriptField(const char* answer);
    ~TranscriptField();
    TranscriptField(const TranscriptField&) = delete;
    TranscriptField& operator=(const TranscriptField&) = delete;

  private:
    const char* answer_;
    bool on_;
};

void transcript_reset_for_tests();

#endif
