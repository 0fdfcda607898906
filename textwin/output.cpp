// Window output with word wrap, tabs, newlines and backspaces; the plain
// writes at the hardware cursor or a screen position; messages on the
// character rows of the graphics screen.
#include "textwin/textwin.h"

#include <cstdio>
#include <cstring>

#include "graphics/graphics.h"
#include "pc/pc.h"
#include "textwin/private/internal.h"
#include "textwin/transcript.h"

using namespace textwin_detail;

namespace {

// The window's interior and where the output stands, for one call.
struct Output {
    TextWindow* window;
    const char* text;
    long length;
    int16_t frame;          // 1 inside a frame, else 0
    int16_t width, height;  // of the interior
    bool literal, wrap;

    void logical_from_hardware() const {
        int16_t row = 0, column = 0;
        scr_get_cursor(row, column);
        window->cursor_row = static_cast<int16_t>(row - window->top_row - frame);
        window->cursor_column = static_cast<int16_t>(column - window->left_column - frame);
    }

    // Scrolls when the logical cursor has left the last line; returns the
    // hardware cursor's column.
    int16_t start_chunk() const {
        if (window->cursor_row >= height) {
            win_scroll(window, 1, 0);
            window->cursor_row = static_cast<int16_t>(height - 1);
            window->cursor_column = 0;
            win_locate(window->cursor_row, 0);
        }
        int16_t row = 0, column = 0;
        scr_get_cursor(row, column);
        return column;
    }

    void put(const char* characters, long count) const {
        scr_put_text(characters, static_cast<int16_t>(count), window->text_fg, window->text_bg);
        window->cursor_column = static_cast<int16_t>(window->cursor_column + count);
    }

    void run() const;
    void run_literal_cut() const;
};

// Literal characters, lines cut: as many as the line has room for.
void Output::run_literal_cut() const {
    start_chunk();
    long room = width - (window->cursor_column > 0 ? window->cursor_column : 0);
    if (room > 0) put(text, length < room ? length : room);
    logical_from_hardware();
}

// The text goes out in chunks, one a line: from `at` to `chunk_end`, as
// far as `room_end` allows, where the room left on the line ends (`used`
// columns of it are taken).
void Output::run() const {
    long at = 0;
    for (;;) {
        const int16_t column = start_chunk();
        int used = column - window->left_column - frame;
        if (used < 0) used = 0;
        const long room_end = at + (width - used);

        bool ends_text = false, cut = false;
        long chunk_end = at;
        // A newline or tab within reach ends the chunk there: the text
        // before it fits, whatever follows it.
        long control_at = -1;
        if (!literal)
            for (long i = at; i <= room_end && i < length && control_at < 0; ++i)
                if (text[i] == '\n' || text[i] == '\t') control_at = i;
        if (length <= room_end) {
            chunk_end = length;
            ends_text = true;
        } else if (control_at >= 0) {
            chunk_end = control_at + 1;
        } else if (!wrap) {
            chunk_end = room_end > at ? room_end : at;
            cut = true;
        } else {
            long space = -1;
            for (long i = room_end; i > at; --i) {
                if (text[i] == ' ') {
                    space = i;
                    break;
                }
            }
            if (space > 0) {
                chunk_end = space;
            } else if (used == 0) {
                chunk_end = at + width;  // a word longer than the line breaks at the edge
                ends_text = chunk_end >= length;
            }
            // else: the word moves to the next line whole
        }

        bool control_ended = false;
        while (at < chunk_end) {
            const unsigned char c = static_cast<unsigned char>(text[at]);
            if (literal || c >= 32) {
                long end = at + 1;
                while (end < chunk_end && (literal || static_cast<unsigned char>(text[end]) >= 32))
                    ++end;
                put(text + at, end - at);
                at = end;
            } else if (c == '\b') {
                if (used != 0) scr_cursor_left();
                ++at;
            } else if (c == '\t') {
                int16_t next = static_cast<int16_t>((window->cursor_column / 8 + 1) * 8);
                if (next >= window->total_width - frame) next = width;
                window->cursor_column = next;
                control_ended = true;
                break;
            } else if (c == '\n') {
                ++window->cursor_row;
                window->cursor_column = 0;
                control_ended = true;
                break;
            } else {
                ++at;  // bell, carriage return and the rest show nothing
            }
        }

        if (!control_ended) {
            if (ends_text) {
                logical_from_hardware();
                return;
            }
            if (cut) {
                logical_from_hardware();
                const char* newline = std::strchr(text + at, '\n');
                if (!newline) return;
                at = newline - text;
            }
            ++window->cursor_row;
            window->cursor_column = 0;
        }

        // A position outside the interior is refused and the hardware cursor
        // stays, so a tab that reaches the right edge shows nothing.
        win_locate(window->cursor_row, window->cursor_column);
        if (text[at] == ' ') ++at;
        if (!literal && (text[at] == '\t' || text[at] == '\n')) ++at;
    }
}

}  // namespace

int16_t win_vprintf(TextWindow* window, int16_t flow, const char* format, va_list args) {
    if (!window || window != textwin.top) return -1;
    char* buffer = reinterpret_cast<char*>(new_bytes(win_printf_buffer));
    if (!buffer) return -1;
    // vsnprintf cuts what does not fit; the buffer is never overrun.
    if (std::vsnprintf(buffer, win_printf_buffer, format ? format : "", args) < 0) buffer[0] = 0;

    transcript_text(buffer, std::strlen(buffer), window);
    int16_t saved_row = 0, saved_column = 0;
    scr_get_cursor(saved_row, saved_column);
    const int16_t f = window->frame_style != 0 ? 1 : 0;
    const Output out{window,
                     buffer,
                     static_cast<long>(std::strlen(buffer)),
                     f,
                     static_cast<int16_t>(window->total_width - 2 * f),
                     static_cast<int16_t>(window->total_height - 2 * f),
                     flow == 0,
                     textwin.win_word_wrap != 0};
    if (out.width > 0 && out.height > 0) {
        // Output that ended exactly at the right edge continues on the next
        // line rather than wherever the hardware cursor happens to be.
        if (window->cursor_column >= out.width && window->cursor_row >= 0 &&
            window->cursor_row < out.height) {
            ++window->cursor_row;
            window->cursor_column = 0;
        }
        win_locate(window->cursor_row, window->cursor_column);
        if (out.literal && !out.wrap) out.run_literal_cut();
        else out.run();
    }
    scr_set_cursor(saved_row, saved_column);
    delete[] reinterpret_cast<uint8_t*>(buffer);
    return 0;
}

int16_t win_printf(TextWindow* window, int16_t flow, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int16_t result = win_vprintf(window, flow, format, args);
    va_end(args);
    return result;
}

int16_t scr_vprintf(int16_t interpret, int16_t foreground, int16_t background, const char* format,
                    va_list args) {
    char buffer[scr_printf_buffer];
    if (std::vsnprintf(buffer, sizeof buffer, format ? format : "", args) < 0) buffer[0] = 0;
    transcript_row(buffer);
    if (!interpret) {
        scr_put_string(buffer, foreground, background);
        return 0;
    }
    const uint8_t page = mem_read8(bda::segment, bda::active_page);
    for (const char* s = buffer; *s; ++s) {
        const unsigned char c = static_cast<unsigned char>(*s);
        if (c >= 32) {
            scr_put_char(c, foreground, background);
        } else if (c == '\t') {
            int16_t row = 0, column = 0;
            scr_get_cursor(row, column);
            for (int i = 8 - column % 8; i > 0; --i) scr_put_char(' ', foreground, background);
        } else {
            vid_teletype(c, page, 1);
            if (c == '\n') vid_teletype('\r', page, 1);
        }
    }
    return 0;
}

int16_t scr_printf(int16_t interpret, int16_t foreground, int16_t background, const char* format,
                   ...) {
    va_list args;
    va_start(args, format);
    const int16_t result = scr_vprintf(interpret, foreground, background, format, args);
    va_end(args);
    return result;
}

void scr_write_at(const char* text, int16_t foreground, int16_t background, int16_t row,
                  int16_t column) {
    scr_set_cursor(row, column);
    scr_put_string(text, foreground, background);
}

int16_t scr_cursor_left() {
    int16_t row = 0, column = 0;
    scr_get_cursor(row, column);
    if (column == 0) return -1;
    scr_set_cursor(row, static_cast<int16_t>(column - 1));
    return 0;
}

int16_t gr_write_row(int16_t row, int16_t column, int16_t colour, const char* text) {
    if (row < -1 || row > 24 || column < -1 || column > 39 || colour < 0 || colour > 3) return 1;
    if (!text) return 0;
    if (row >= 0 && column >= 0) gr_write_cells(text, colour, column, row);
    else gr_text(0, text, 0, colour, 0);
    return 0;
}

int16_t gr_write_cells(const char* text, int16_t colour, int16_t column, int16_t row) {
    if (!text) return 0;
    transcript_row(text);
    int16_t mode = 0, columns = 0, page = 0;
    scr_get_mode(mode, columns, page);
    // The BIOS's own column count: 40 in mode 4, 80 in the text modes.
    const int16_t line_width = mode == 4 || mode == 5 ? 40 : columns;
    for (int16_t i = 0; column + i < line_width && text[i]; ++i) {
        scr_set_cursor(row, static_cast<int16_t>(column + i));
        vid_teletype(static_cast<uint8_t>(text[i]), static_cast<uint8_t>(page),
                     static_cast<uint8_t>(colour));
    }
    return 0;
}
