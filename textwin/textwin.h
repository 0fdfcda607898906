// The text window layer: overlapping framed windows with saved backgrounds
// and drop shadows, word-wrapped window output, keyboard primitives, the pick
// list, pop-up boxes and directory services, and the text-screen primitives
// beneath them. Everything works on the emulated PC (pc/pc.h): video BIOS
// calls and direct copies to and from text video memory.
//
// Conventions: results are 16-bit, 0 for success and small negative numbers
// for refusals; creating operations return a pointer or null. Colours are
// (foreground 0-31, 16-31 blinking; background 0-7) pairs. Windows are used
// only in an 80-column text mode on display page 0.
#ifndef TAVREK_TEXTWIN_TEXTWIN_H
#define TAVREK_TEXTWIN_TEXTWIN_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------- records

struct WindowShadow {
    int16_t row = 0, column = 0, height = 0, width = 0;  // the window's outer rectangle
    int16_t type = 0;                                    // 1-8, see win_set_shadow
    int16_t character = 0;                               // 0: covered cells keep their characters
    int16_t foreground = 0, background = 0;
    int16_t strip_row = 0, strip_first_column = 0, strip_last_column = 0;
    uint8_t* strip_saved = nullptr;  // cells under the horizontal strip
    int16_t side_first_column = 0, side_last_column = 0;
    int16_t side_first_row = 0, side_last_row = 0;
    uint8_t* side_saved = nullptr;  // cells under the two-column vertical strip
    int16_t state = 0;              // 0 none, 1 shown, 2 hidden, 3/4 does not fit (never drawn)
};

struct TextWindow {
    int16_t top_row = 0;  // frame included
    int16_t left_column = 0;
    int16_t total_height = 0;  // interior + 2 when framed
    int16_t total_width = 0;
    int16_t text_fg = 0, text_bg = 0;
    int16_t frame_style = 0;  // 0 none, 1 single, 2 double
    int16_t frame_fg = 0, frame_bg = 0;
    int16_t title_fg = 0, title_bg = 0;
    int16_t footer_fg = 0, footer_bg = 0;
    int16_t cursor_row = 0, cursor_column = 0;  // logical cursor, interior coordinates
    int16_t interior_bottom = 0;                // top row + interior height
    int16_t interior_right = 0;                 // left column + interior width
    const char* title = nullptr;                // the caller's strings, used only while opening
    const char* footer = nullptr;
    uint8_t* saved_cells = nullptr;  // total height x total width cells (char, attr)
    TextWindow* above = nullptr;
    TextWindow* below = nullptr;
    WindowShadow* shadow = nullptr;
};

// One help text of the pick list, shown while its item is highlighted.
struct ListHelp {
    const char* text = nullptr;  // null: no help for this item
    int16_t foreground = 0, background = 0;
    int16_t row = 0, column = 0;
};

struct PopupBox {
    int16_t left = 0, top = 0, right = 0, bottom = 0;  // outer rectangle
    int16_t foreground = 0, background = 0;
    int16_t frame_fg = 0, frame_bg = 0;
    int16_t text_column = 0, text_row = 0;  // last position set by popup_goto
    int16_t frame_set = 0;                  // as scr_box; 0 = no frame
    uint8_t* saved_cells = nullptr;
    WindowShadow* shadow = nullptr;
};

// ---------------------------------------------------------------- layer state

struct TextwinState {
    TextWindow* top = nullptr;  // the current window; null when none is open
    int16_t state_word = 0;     // 0 not initialised, 1 no shadows, 2 shadow handlers on
    int16_t shadow_type = 0;    // 0: shadows off
    int16_t shadow_character = 0;
    int16_t shadow_fg = 0, shadow_bg = 0;
    uint8_t win_word_wrap = 0;  // non-zero: break lines at the last space
    int16_t active_lists = 0;   // nested pick lists; the outermost shows the cursor again
    // Tests only: the number of allocations that still succeed (-1: no limit),
    // so that the out-of-memory paths can be exercised.
    int32_t allocations_left = -1;
};

extern TextwinState textwin;
// The program's name for the word-wrap setting; the program sets it to 1.
inline constinit uint8_t& win_word_wrap = textwin.win_word_wrap;

// Tests only: frees every open window without restoring the screen and
// returns the layer to its state at start.
void textwin_reset_for_tests();

// ---------------------------------------------------------------- text screen primitives

// Attribute byte of a colour pair: bg*16 + (fg & 15), bit 7 for fg >= 16.
uint8_t scr_attribute(int16_t foreground, int16_t background);

void scr_set_cursor(int16_t row, int16_t column);  // on the active page
void scr_get_cursor(int16_t& row, int16_t& column);
void scr_get_mode(int16_t& mode, int16_t& columns, int16_t& page);
// `count` copies at the cursor; the cursor does not move.
void scr_put_cells(int16_t count, uint8_t character, int16_t foreground, int16_t background);
// One cell, then the cursor moves one column right (no wrapping).
void scr_put_char(uint8_t character, int16_t foreground, int16_t background);
// scr_put_char for each of `count` characters; control characters appear
// as glyphs.
void scr_put_text(const char* text, int16_t count, int16_t foreground, int16_t background);
// scr_put_text of the whole string.
void scr_put_string(const char* text, int16_t foreground, int16_t background);
void scr_read_cell(uint8_t& character, int16_t& foreground, int16_t& background);
// Copy a rectangle (inclusive) to or from a buffer, 2 bytes a cell, row by
// row. -1 in BIOS modes 4, 5 and 6.
int16_t scr_save_rect(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t* buffer);
int16_t scr_restore_rect(int16_t top, int16_t left, int16_t bottom, int16_t right,
                         const uint8_t* buffer);
// Scroll the rectangle by `lines` (0 blanks it), new lines in the colours.
// -1 when the rectangle is off the screen or lines exceeds its height.
int16_t scr_fill_rect(int16_t lines, int16_t foreground, int16_t background, int16_t top,
                      int16_t left, int16_t bottom, int16_t right, int16_t down);
// Frame on the rectangle's outline, single set or double when `double_line`.
void scr_frame(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t foreground,
               int16_t background, int16_t double_line);
// set -1 single, -2 double, anything else: that character for every piece.
void scr_box(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t foreground,
             int16_t background, int16_t set);
// Only the attribute bytes; -1 when the rectangle is off the screen or empty.
int16_t scr_set_attr_rect(int16_t top, int16_t left, int16_t bottom, int16_t right,
                          int16_t foreground, int16_t background);
// -1 when start or end is outside 0-13. (1, 0, 0) hides the cursor.
int16_t scr_cursor_shape(int16_t hide, int16_t start, int16_t end);
// Blanks from the cursor to the end of row 24; returns 0.
int16_t scr_clear_to_end(int16_t foreground, int16_t background);

// ---------------------------------------------------------------- windows

void win_init();
// Turns shadows on for windows opened afterwards (type 0: off). The program
// calls it once with (1, 8, 0, 0).
void win_set_shadow(int16_t type, int16_t foreground, int16_t background, int16_t character);
// Heights and widths are interior sizes; a framed window takes 2 more each.
// Empty or null titles mean no title. Null when memory runs out (the screen
// is then unchanged). The new window becomes the top window.
TextWindow* win_open(int16_t top_row, int16_t left_column, int16_t height, int16_t width,
                     int16_t text_fg, int16_t text_bg, int16_t frame_style, int16_t frame_fg,
                     int16_t frame_bg, const char* title, int16_t title_fg, int16_t title_bg,
                     const char* footer, int16_t footer_fg, int16_t footer_bg);
// 0, or -1 when the window is null, is not on top and has nothing above it,
// or a restack step runs out of memory.
int16_t win_remove(TextWindow* window);
// 0, or -1 when a restack step runs out of memory.
int16_t win_to_front(TextWindow* window);
// 0, or -1 when the window is not the top window.
int16_t win_clear(TextWindow* window);
void win_set_cursor(int16_t row, int16_t column);
// 0, or -1 when the position is outside the top window's interior.
int16_t win_locate(int16_t row, int16_t column);
// 0, or -1 when the window is not the top window. lines 0 clears the interior.
int16_t win_scroll(TextWindow* window, int16_t lines, int16_t down);

// ---------------------------------------------------------------- output

inline constexpr size_t win_printf_buffer = 450;  // formatted text is cut at 449
inline constexpr size_t scr_printf_buffer = 152;  // cut at 151

// flow non-zero: tabs, newlines and backspaces are interpreted, other control
// characters are skipped; flow 0: every character is a glyph. Text longer
// than the formatting buffer is cut. 0, or -1 when the window is not the top
// window or the buffer cannot be had (nothing written).
[[gnu::format(printf, 3, 4)]] int16_t win_printf(TextWindow* window, int16_t flow,
                                                 const char* format, ...);
int16_t win_vprintf(TextWindow* window, int16_t flow, const char* format, va_list args);
// At the hardware cursor; interpret non-zero: tabs to multiples of 8, other
// control characters through the teletype. Returns 0.
[[gnu::format(printf, 4, 5)]] int16_t scr_printf(int16_t interpret, int16_t foreground,
                                                 int16_t background, const char* format, ...);
int16_t scr_vprintf(int16_t interpret, int16_t foreground, int16_t background, const char* format,
                    va_list args);
void scr_write_at(const char* text, int16_t foreground, int16_t background, int16_t row,
                  int16_t column);
// -1 when the hardware cursor is in column 0.
int16_t scr_cursor_left();
// A message on a character row of the graphics screen. 1 (nothing written)
// when row is outside -1..24, column outside -1..39 or colour outside 0..3.
// Row or column -1: graphic text at the current graphics position.
int16_t gr_write_row(int16_t row, int16_t column, int16_t colour, const char* text);
// Teletype, one character per cell, up to the line width (40). Returns 0.
int16_t gr_write_cells(const char* text, int16_t colour, int16_t column, int16_t row);

// ---------------------------------------------------------------- keyboard

// Waits for a key and removes it: scan code high, character low.
uint16_t kbd_read();
// 1 when a key waits (it stays queued), else 0.
int16_t kbd_ready();
// kind 0: letters, digits, punctuation, white space, Esc; 1: letters and
// white space; 2: digits and blank; other: everything. Backspace and Enter
// always. Returns the character (> 0), the negated scan code of a key without
// a character (< 0; -3 for Ctrl-Break and Ctrl-C), or 0 after a beep for a
// rejected key. Waits, releasing the time slice each round.
int16_t kbd_get_filtered(int16_t kind);
// -1 when no key waits (nothing read); 0 with the character (or 0 for a
// rejected key) in `code`; 1 with the scan code for a key without a character.
int16_t kbd_poll_filtered(int16_t& code);
void kbd_beep();  // 500 Hz for four ticks

// ---------------------------------------------------------------- pick list

// Returns the index chosen with Enter, or -1 for Esc or out of memory; never
// anything else. A hot key (when all items' hot keys differ) moves the
// highlight to its item. The screen is as before when it returns.
// frame_set: 0 none, -1 single, -2 double, other: that character.
int16_t list_select(int16_t top, int16_t left, const char* const* items, int16_t count,
                    int16_t visible, int16_t foreground, int16_t background, int16_t frame_set,
                    const char* title, int16_t title_below, const ListHelp* help);

// ---------------------------------------------------------------- pop-up boxes

// Null when memory runs out (nothing drawn).
PopupBox* popup_open(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t frame_set,
                     int16_t foreground, int16_t background, int16_t frame_fg, int16_t frame_bg);
// 0, or -1 when the position is outside the box (cursor unmoved).
int16_t popup_goto(PopupBox* box, int16_t row, int16_t column);
// 1 when the closing animation ran, 0 when the box was too small for it.
int16_t popup_close(PopupBox* box);

// ---------------------------------------------------------------- directory services

// pattern: a full DOS path, "C:\DIR\*.SIM" (directory of any length).
// Collects the names of ordinary files that match (no hidden, system or
// directory entries, none beginning with '.'), in directory order, from
// match number `skip` on and at most `max` of them, each as directory part +
// name, NUL-terminated, one after the other in `buffer` (of `buffer_size`
// bytes), with table[i] pointing at the i-th. A name that does not fit what
// is left of the buffer is skipped whole, so table[0 .. found-1] are always
// complete names. recurse non-zero: subdirectories first.
void dir_list_files(const char* pattern, int16_t max, int16_t skip, char** table, char* buffer,
                    size_t buffer_size, int16_t& found, int16_t recurse);
// The same into strings (no buffer limit).
void dir_list_files(const char* pattern, int16_t max, int16_t skip, std::vector<std::string>& names,
                    int16_t recurse);
// 1 when a file of that name exists (read-only, hidden, system or archive
// included), else 0.
int16_t fs_file_exists(const char* name);
// Current drive: 0 = A:, 1 = B:, 2 = C: ...
void fs_current_drive(int16_t& drive);
// Current directory of the drive (0 = current, 1 = A: ...), without drive
// letter and leading backslash, empty at the root; any length.
std::string fs_current_dir(int16_t drive);
// The same into a caller's buffer: 0, or -1 (buffer set to "" when it holds
// at least one byte) when the path and its NUL do not fit, so that a path is
// never cut short.
int16_t fs_current_dir(int16_t drive, char* buffer, size_t buffer_size);

#endif
