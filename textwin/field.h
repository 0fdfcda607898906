// Keyboard fields and the console output stream: the one-line field editor
// that echoes into a text window or at the graphics screen's text position,
// and C's console stream through the video BIOS teletype.
#ifndef TAVREK_TEXTWIN_FIELD_H
#define TAVREK_TEXTWIN_FIELD_H

#include <cstdint>

struct TextWindow;

// The characters a keyboard field accepts. Any other value accepts nothing.
enum class FieldKind : int16_t {
    Any = 1,      // character codes 32 to 127
    Integer = 2,  // 0-9, '-', '+'
    Real = 3,     // 0-9, '-', '+', '.'
    Letters = 4,  // A-Z, a-z
    Upper = 5,    // A-Z, a-z; a lower-case letter is stored and echoed in upper case
    CharSet = 6,  // exactly the characters of the set string
};

// Keyboard field editor echoing into `window` (made current first). Enter or
// Escape ends it (Escape keeps what was typed); a full field ends by itself.
// `set` is used by FieldKind::CharSet only and may be null otherwise.
// Returns `line`, which must hold max_length + 1 bytes.
char* edit_field(TextWindow* window, char* line, FieldKind kind, const char* set,
                 int16_t max_length);

// The same editor echoing at the text position of the graphics screen, the
// length further limited to 41 characters.
char* edit_field_on_chart(char* line, FieldKind kind, const char* set, int16_t max_length);

// max_length within 0 .. limit.
int16_t field_length_limited(int16_t max_length, int limit);

// The console output stream: text through the video BIOS teletype at the
// cursor of the active page (in the graphics mode in colour 3), a line feed
// preceded by a carriage return as C's text streams do, a bell as a beep.
void console_write(const char* text);
void console_put(char c);

#endif
