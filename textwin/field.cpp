/*
 * Reads one line from the keyboard a key at a time, and sends text to the screen through the video
 * BIOS teletype. Both public editors run the loop in run_field and differ in the Echo they give
 * it, which sends characters, rub-outs and the line end to a text window or to the console stream.
 * A character is folded and tested before it is stored, so the line in memory and the echo agree.
 * Console text is handed to the transcript first and then written to the active page.
 */
#include "textwin/field.h"

#include <cctype>
#include <cstring>

#include "pc/pc.h"
#include "textwin/textwin.h"
#include "textwin/transcript.h"

namespace {

constexpr uint8_t scan_delete = 0x53;
constexpr int chart_field_limit = 41;

// Judges one character without regard to its place in the line: with Real, "1-2.." passes
// character by character, so acceptance does not make the line a valid number.
bool kind_accepts(FieldKind kind, const char* set, char c) {
    const auto u = static_cast<unsigned char>(c);
    switch (kind) {
        case FieldKind::Any:
            return u >= 32 && u <= 127;
        case FieldKind::Integer:
            return std::isdigit(u) || c == '-' || c == '+';
        case FieldKind::Real:
            return std::isdigit(u) || c == '-' || c == '+' || c == '.';
        case FieldKind::Letters:
        case FieldKind::Upper:
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        case FieldKind::CharSet:
            // strchr also finds the zero that ends the set, so a zero character has to be ruled
            // out first.
            return set != nullptr && c != '\0' && std::strchr(set, c) != nullptr;
    }
    return false;  // a kind outside 1 to 6 accepts nothing
}

// Where a field editor echoes: a text window, or the console output stream
// (the graphics screen's text position) when window is null.
struct Echo {
    TextWindow* window = nullptr;

    // Flow 0 makes win_printf write the character literally; the other two echoes pass 1 because
    // their control characters have to act.
    void typed(char c) const {
        if (window != nullptr) win_printf(window, 0, "%c", c);
        else console_put(c);
    }
    void rub_out() const {
        if (window != nullptr) win_printf(window, 1, "\b \b");
        else console_write("\b \b");
    }
    void end_of_field() const {
        if (window != nullptr) {
            win_printf(window, 1, "%c", 13);
            win_printf(window, 1, "%c", 10);
        } else {
            console_put('\r');
            console_put('\n');
        }
    }
};

char* run_field(const Echo& echo, char* line, FieldKind kind, const char* set, int16_t max_length) {
    int count = 0;
    line[0] = '\0';
    const TranscriptField field{line};
    for (;;) {
        // Tested before a key is read, so a length of 0 returns the empty line at once. A field
        // that fills up skips end_of_field, and the echo stays on the same line.
        if (count >= max_length) return line;  // a full field ends by itself
        const uint16_t key = kbd_read();
        const auto scan = static_cast<uint8_t>(key >> 8);
        auto code = static_cast<uint8_t>(key & 0xFF);
        if (code == 0) {
            if (scan != scan_delete) continue;  // function and cursor keys
            code = 8;
        }
        // Drops the high bit, so code 193 is taken as 65, 'A'.
        const char c = static_cast<char>(code % 128);
        if (c == 13 || c == 27) {  // Escape keeps what was typed, as Enter does
            echo.end_of_field();
            return line;
        }
        if (c == 8) {
            if (count > 0) {
                echo.rub_out();
                line[--count] = '\0';
            }
            continue;
        }
        // Ctrl-C, Ctrl-U and Ctrl-X empty the field and editing goes on; one rub-out is sent for
        // each stored character.
        if (c == 3 || c == 21 || c == 24) {
            for (; count > 0; --count) echo.rub_out();
            line[0] = '\0';
            continue;
        }
        if (c < 32) continue;
        char stored = c;
        if (kind == FieldKind::Upper && stored >= 'a' && stored <= 'z') stored -= 32;
        if (!kind_accepts(kind, set, stored)) {
            console_put('\a');
            continue;
        }
        // The count is below max_length here, so the terminator lands at line[max_length] at the
        // furthest.
        line[count++] = stored;
        line[count] = '\0';
        echo.typed(stored);
    }
}

}  // namespace

int16_t field_length_limited(int16_t max_length, int limit) {
    if (max_length > limit) return static_cast<int16_t>(limit);
    return max_length < 0 ? int16_t{0} : max_length;
}

char* edit_field(TextWindow* window, char* line, FieldKind kind, const char* set,
                 int16_t max_length) {
    // win_printf refuses a window that is not on top; without this the keys would be stored but
    // not echoed.
    win_to_front(window);
    return run_field(Echo{window}, line, kind, set, max_length);
}

char* edit_field_on_chart(char* line, FieldKind kind, const char* set, int16_t max_length) {
    return run_field(Echo{}, line, kind, set, field_length_limited(max_length, chart_field_limit));
}

void console_put(char c) {
    transcript_text(&c, 1);
    const uint8_t page = mem_read8(bda::segment, bda::active_page);
    if (c == '\t') {
        // The console device expands tabs to the next multiple of 8 columns;
        // the teletype alone would show the tab's glyph.
        uint8_t row = 0, column = 0, start = 0, end = 0;
        vid_get_cursor(page, row, column, start, end);
        // At least one space goes out: three from column 5, eight from column 8.
        do {
            vid_teletype(' ', page, 3);
        } while (++column % 8 != 0);
        return;
    }
    if (c == '\n') vid_teletype('\r', page, 3);
    vid_teletype(static_cast<uint8_t>(c), page, 3);
}

void console_write(const char* text) {
    transcript_text(text, std::strlen(text));
    // Gathered into one teletype string; a tab needs the cursor, so what is
    // gathered goes out first.
    const uint8_t page = mem_read8(bda::segment, bda::active_page);
    char out[256];
    size_t n = 0;
    auto flush = [&] {
        vid_teletype_string(out, n, page, 3);
        n = 0;
    };
    for (; *text != '\0'; ++text) {
        // One character adds at most 8 bytes, for a tab at a multiple of 8, so the buffer is
        // emptied once n reaches 249.
        if (n + 8 > sizeof out) flush();
        if (*text == '\t') {
            flush();
            uint8_t row = 0, column = 0, start = 0, end = 0;
            vid_get_cursor(page, row, column, start, end);
            do {
                out[n++] = ' ';
            } while (++column % 8 != 0);
            continue;
        }
        if (*text == '\n') out[n++] = '\r';
        out[n++] = *text;
    }
    if (n > 0) flush();
}
