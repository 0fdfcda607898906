// Answer input: every answer of the scenario passes through read_answer (the
// text dialogue) or read_answer_on_chart (the period prompts on the graphics
// screen). From the keyboard they run a one-line field editor; in batch input
// they take the next line of the scenario file being replayed (the run's
// answer_source, null for the keyboard). Answers that are never part of a
// scenario (file names, overwrite questions, the cycle maximum) call the
// editors directly and are always typed.
#ifndef TAVREK_SCENARIO_ANSWERS_H
#define TAVREK_SCENARIO_ANSWERS_H

#include <cstdint>
#include <cstdio>

#include "scenario/records.h"
#include "textwin/field.h"  // FieldKind, edit_field, console_write

// The next answer of the text dialogue, into `line` (answer_line_size bytes).
// Keyboard: edit_field with the length limited to 256. Batch: the next line of
// the batch file. Returns `line`.
char* read_answer(FILE* source, TextWindow* window, char* line, FieldKind kind, const char* set,
                  int16_t max_length);

// The next answer on the graphics screen: edit_field_on_chart from the
// keyboard, else the next batch line. Returns `line`.
char* read_answer_on_chart(FILE* source, char* line, FieldKind kind, const char* set,
                           int16_t max_length);

// One line of a batch file into `line` (answer_line_size bytes): characters
// up to and including a line feed, or 255 of them; a longer line's rest is the
// next answer. An exhausted file (or null) gives the empty string. Any bytes
// are taken as they come (a NUL ends the answer's text early).
char* read_batch_line(FILE* source, char* line);

// True when the answer's first character ends the text, or is CR or LF.
bool answer_is_empty(const char* line);

// The conversions of an answer, from its start, blanks skipped, the rest
// ignored. They return false, and leave `out` unchanged, when nothing
// converts, and the real conversion also for NaN and infinities (which C's
// conversion accepts as "nan" and "inf"), so that the question's default stays.
bool answer_to_char(const char* line, char& out);
bool answer_to_int(const char* line, int32_t& out);  // saturates at the int32 range
bool answer_to_double(const char* line, double& out);

#endif
