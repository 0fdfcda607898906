// Text windows: the stack of open windows, opening, raising, removing and
// clearing them, the logical cursor, and drop shadows.
#include "textwin/textwin.h"

#include <cstring>

#include "textwin/private/internal.h"
#include "textwin/transcript.h"

// Keeps pop-up text windows on a doubly linked stack, where a shown window holds a copy of the
// cells it covers, so that hiding it puts the screen back. Opening saves those cells, paints the
// window and attaches a shadow with saved cells of its own. Raising or removing a lower window
// hides the windows from the top down to it, then shows the others again from the bottom up, since
// the saved copies fit the screen only in that order. The stack top and the shadow settings are
// shared through textwin. Clearing, scrolling and cursor moves act on the top window alone.
constinit TextwinState textwin{};

namespace textwin_detail {
namespace {

constexpr int16_t screen_rows = 25;
constexpr int16_t screen_columns = 80;

// The minimum outer size a shadow type needs, and its strips.
struct ShadowShape {
    // The minimums leave at least one shadow cell. Type 2 starts two columns in and ends two short
    // of the right edge, so a width of 5 gives 5 - 4 = 1 cell; type 4 skips the top and bottom
    // rows, so a height of 3 gives one row.
    int16_t min_height, min_width;
    bool has_strip, has_side;
};

constexpr ShadowShape shadow_shapes[9] = {
    {0, 0, false, false},  // unused
    {2, 2, true, true},    // 1 below right
    {1, 5, true, false},   // 2 below
    {2, 2, true, true},    // 3 below left
    {3, 1, false, true},   // 4 left
    {2, 2, true, true},    // 5 above left
    {1, 5, true, false},   // 6 above
    {2, 2, true, true},    // 7 above right
    {3, 1, false, true},   // 8 right
};

// Strip and side lie outside the window's own rectangle and do not overlap each other: where they
// meet, the corner cells belong to the strip. Both ranges include their last row and column.
void shadow_geometry(WindowShadow& s) {
    const int16_t r = s.row, c = s.column, h = s.height, w = s.width;
    auto set_strip = [&](int row, int first, int last) {
        s.strip_row = static_cast<int16_t>(row);
        s.strip_first_column = static_cast<int16_t>(first);
        s.strip_last_column = static_cast<int16_t>(last);
    };
    auto set_side = [&](int first_column, int first_row, int last_row) {
        s.side_first_column = static_cast<int16_t>(first_column);
        // The side is two columns wide; shadow_create sizes side_saved and shadow_draw writes its
        // rows by that same width.
        s.side_last_column = static_cast<int16_t>(first_column + 1);
        s.side_first_row = static_cast<int16_t>(first_row);
        s.side_last_row = static_cast<int16_t>(last_row);
    };
    switch (s.type) {
        case 1:
            // A window at row 5, column 10, 4 high and 20 wide gets its strip on row 9, columns 12
            // to 31, and its side in columns 30 and 31, rows 6 to 8.
            set_strip(r + h, c + 2, c + w + 1);
            set_side(c + w, r + 1, r + h - 1);
            break;
        case 2:
            set_strip(r + h, c + 2, c + w - 3);
            break;
        case 3:
            set_strip(r + h, c - 2, c + w - 3);
            set_side(c - 2, r + 1, r + h - 1);
            break;
        case 4:
            set_side(c - 2, r + 1, r + h - 2);
            break;
        case 5:
            set_strip(r - 1, c - 2, c + w - 3);
            set_side(c - 2, r, r + h - 2);
            break;
        case 6:
            set_strip(r - 1, c + 2, c + w - 3);
            break;
        case 7:
            set_strip(r - 1, c + 2, c + w + 1);
            set_side(c + w, r, r + h - 2);
            break;
        case 8:
            set_side(c + w, r + 1, r + h - 2);
            break;
        default:
            break;
    }
}

int16_t strip_cells(const WindowShadow& s) {
    const int n = s.strip_last_column - s.strip_first_column + 1;
    // An empty range counts as 0, so that the cast to size_t for the buffer size cannot turn a
    // negative count into a huge one.
    return static_cast<int16_t>(n > 0 ? n : 0);
}

int16_t side_rows(const WindowShadow& s) {
    const int n = s.side_last_row - s.side_first_row + 1;
    return static_cast<int16_t>(n > 0 ? n : 0);
}

// The cells under the shadow are saved afresh on each draw, before anything is written, so a
// shadow shown again after being hidden later gives back what the screen held at that moment.
void shadow_draw(WindowShadow& s) {
    const ShadowShape& shape = shadow_shapes[s.type];
    if (shape.has_strip && strip_cells(s) > 0)
        scr_save_rect(s.strip_row, s.strip_first_column, s.strip_row, s.strip_last_column,
                      s.strip_saved);
    if (shape.has_side && side_rows(s) > 0)
        scr_save_rect(s.side_first_row, s.side_first_column, s.side_last_row, s.side_last_column,
                      s.side_saved);
    // With a character the shadow replaces the text under it; with 0 just the colours change and
    // the text there stays readable.
    if (s.character != 0) {
        int16_t row = 0, column = 0;
        // The cells are written at the screen cursor, so its position is kept here and put back
        // after the last row.
        scr_get_cursor(row, column);
        const uint8_t ch = static_cast<uint8_t>(s.character);
        if (shape.has_strip && strip_cells(s) > 0) {
            scr_set_cursor(s.strip_row, s.strip_first_column);
            scr_put_cells(strip_cells(s), ch, s.foreground, s.background);
        }
        if (shape.has_side) {
            for (int16_t r = s.side_first_row; r <= s.side_last_row; ++r) {
                scr_set_cursor(r, s.side_first_column);
                scr_put_cells(2, ch, s.foreground, s.background);
            }
        }
        scr_set_cursor(row, column);
    } else {
        if (shape.has_strip)
            scr_set_attr_rect(s.strip_row, s.strip_first_column, s.strip_row, s.strip_last_column,
                              s.foreground, s.background);
        if (shape.has_side)
            scr_set_attr_rect(s.side_first_row, s.side_first_column, s.side_last_row,
                              s.side_last_column, s.foreground, s.background);
    }
    s.state = 1;
}

// The buffers stay allocated, because shadow_toggle may draw the same shadow again.
void shadow_undraw(WindowShadow& s) {
    const ShadowShape& shape = shadow_shapes[s.type];
    if (shape.has_strip && strip_cells(s) > 0)
        scr_restore_rect(s.strip_row, s.strip_first_column, s.strip_row, s.strip_last_column,
                         s.strip_saved);
    if (shape.has_side && side_rows(s) > 0)
        scr_restore_rect(s.side_first_row, s.side_first_column, s.side_last_row, s.side_last_column,
                         s.side_saved);
    s.state = 2;
}

void shadow_free_buffers(WindowShadow& s) {
    delete[] s.strip_saved;
    delete[] s.side_saved;
    // Null pointers make a second call harmless, and state 0 makes shadow_toggle pass the record
    // by.
    s.strip_saved = nullptr;
    s.side_saved = nullptr;
    s.type = 0;
    s.state = 0;
}

// The create handler: -3 shadows off, -4 too small, -1 no memory, -2 does
// not fit on the screen (attached but never drawn), 0 drawn.
int16_t shadow_create(WindowShadow& s) {
    if (textwin.state_word != 2) return 0;  // the do-nothing handler of win_init
    if (textwin.shadow_type < 1 || textwin.shadow_type > 8) {
        s.type = 0;
        return -3;
    }
    const ShadowShape& shape = shadow_shapes[textwin.shadow_type];
    if (s.height < shape.min_height || s.width < shape.min_width) return -4;
    s.type = textwin.shadow_type;
    shadow_geometry(s);
    if (shape.has_strip) {
        s.strip_saved = new_cells(static_cast<size_t>(strip_cells(s)));
        if (!s.strip_saved) {
            shadow_free_buffers(s);
            return -1;
        }
    }
    if (shape.has_side) {
        s.side_saved = new_cells(2 * static_cast<size_t>(side_rows(s)));
        if (!s.side_saved) {
            shadow_free_buffers(s);
            return -1;
        }
    }
    // The record keeps its own copy of the look, so a later win_set_shadow does not change a
    // shadow that is toggled back on.
    s.character = textwin.shadow_character;
    s.foreground = textwin.shadow_fg;
    s.background = textwin.shadow_bg;
    const bool strip_off = shape.has_strip && (s.strip_row < 0 || s.strip_row >= screen_rows);
    // The side column farthest from the window: the first for a left shadow, the last for a right
    // one. A window at column 60, 19 wide, with type 1 has its side in columns 79 and 80, so 80 is
    // tested and the shadow is off the screen. Where a type has both parts, the strip reaches no
    // farther out than this column, so its columns need no test of their own.
    const int16_t outer_column =
        s.side_first_column < s.column ? s.side_first_column : s.side_last_column;
    const bool side_off = shape.has_side && (outer_column < 0 || outer_column >= screen_columns);
    if (strip_off || side_off) {
        // The buffers are kept but hold nothing from the screen; states 3 and 4 see to it that
        // they are never restored.
        s.state = 3;
        return -2;
    }
    shadow_draw(s);
    return 0;
}

}  // namespace

// The result of shadow_create is dropped: a window whose shadow cannot be drawn still opens, with
// a record that may have nothing on the screen. Null means type 0 or no memory, and shadow_toggle
// and shadow_remove accept it.
WindowShadow* shadow_attach(int16_t row, int16_t column, int16_t height, int16_t width) {
    if (textwin.shadow_type == 0) return nullptr;
    WindowShadow* s = new_record<WindowShadow>();
    if (!s) return nullptr;
    s->row = row;
    s->column = column;
    s->height = height;
    s->width = width;
    shadow_create(*s);
    return s;
}

// States 1 and 2 are drawn and hidden. States 3 and 4 are the same pair for a shadow that does not
// fit, where the state changes and the screen does not.
void shadow_toggle(WindowShadow* s) {
    if (!s) return;
    switch (s->state) {
        case 1:
            shadow_undraw(*s);
            break;
        case 2:
            shadow_draw(*s);
            break;
        case 3:
            s->state = 4;
            break;
        case 4:
            s->state = 3;
            break;
        default:
            break;
    }
}

void shadow_free_buffers_for_reset(WindowShadow& s) { shadow_free_buffers(s); }

void shadow_remove(WindowShadow* s) {
    if (!s) return;
    // When swap has already hidden the window the state is 2, so nothing is restored here. A
    // second restore would overwrite windows that win_remove has shown again in the meantime.
    if (s->state == 1) shadow_undraw(*s);
    shadow_free_buffers(*s);
    delete s;
}

}  // namespace textwin_detail

using namespace textwin_detail;

namespace {

int16_t frame_width(const TextWindow* w) { return w->frame_style != 0 ? 1 : 0; }
int16_t interior_height(const TextWindow* w) {
    return static_cast<int16_t>(w->total_height - 2 * frame_width(w));
}
int16_t interior_width(const TextWindow* w) {
    return static_cast<int16_t>(w->total_width - 2 * frame_width(w));
}
int16_t bottom_row(const TextWindow* w) {
    return static_cast<int16_t>(w->top_row + w->total_height - 1);
}
int16_t right_column(const TextWindow* w) {
    return static_cast<int16_t>(w->left_column + w->total_width - 1);
}

// Exchanges the window's saved cells with what the screen shows under it: a
// shown window becomes hidden and a hidden one shown.
int16_t swap(TextWindow* w) {
    // A cell takes two bytes, hence the doubled count in the copy below. The extra buffer is
    // needed because the screen must be read before saved_cells is written over it; without memory
    // for it nothing has changed yet.
    const size_t cells = static_cast<size_t>(w->total_height) * static_cast<size_t>(w->total_width);
    uint8_t* temp = new_cells(cells);
    if (!temp) return -1;
    scr_save_rect(w->top_row, w->left_column, bottom_row(w), right_column(w), temp);
    scr_restore_rect(w->top_row, w->left_column, bottom_row(w), right_column(w), w->saved_cells);
    std::memcpy(w->saved_cells, temp, cells * 2);
    delete[] temp;
    shadow_toggle(w->shadow);
    return 0;
}

bool on_stack(const TextWindow* w) {
    for (const TextWindow* x = textwin.top; x; x = x->below)
        if (x == w) return true;
    return false;
}

// Hides every window from the top down to w, and w itself.
int16_t hide_down_to(TextWindow* w) {
    // The order matters: a window's saved cells show the screen as it was before the windows above
    // it were drawn, so those must be gone before its own cells go back.
    for (TextWindow* x = textwin.top; x && x != w; x = x->below)
        if (swap(x) != 0) return -1;
    return swap(w);
}

// Takes w out of the links; the windows above and below close up.
void unlink(TextWindow* w) {
    // The links inside w itself are left as they were; callers that still need its neighbour above
    // fetch it before this call.
    if (w->above) w->above->below = w->below;
    if (w->below) w->below->above = w->above;
    if (textwin.top == w) textwin.top = w->below;
}

void free_window(TextWindow* w) {
    delete[] w->saved_cells;
    shadow_remove(w->shadow);
    delete w;
}

}  // namespace

void textwin_reset_for_tests() {
    // Frees what the stack still holds, without touching the screen.
    for (TextWindow* w = textwin.top; w;) {
        // The link is read before the window that holds it is deleted.
        TextWindow* below = w->below;
        delete[] w->saved_cells;
        // shadow_remove is not used here, since it would restore a drawn shadow to the screen.
        if (w->shadow) {
            shadow_free_buffers_for_reset(*w->shadow);
            delete w->shadow;
        }
        delete w;
        w = below;
    }
    textwin = TextwinState{};
    transcript_reset_for_tests();
}

void win_init() {
    // The state only moves up from 0, so a later call does not undo the 2 that win_set_shadow
    // sets, without which shadow_create draws nothing.
    if (textwin.state_word == 0) textwin.state_word = 1;
}

void win_set_shadow(int16_t type, int16_t foreground, int16_t background, int16_t character) {
    win_init();
    if (textwin.state_word == 1) textwin.state_word = 2;
    // The type is stored unchecked; shadow_attach skips 0 and shadow_create turns down other
    // values outside 1 to 8.
    textwin.shadow_type = type;
    textwin.shadow_fg = foreground;
    textwin.shadow_bg = background;
    textwin.shadow_character = character;
}

TextWindow* win_open(int16_t top_row, int16_t left_column, int16_t height, int16_t width,
                     int16_t text_fg, int16_t text_bg, int16_t frame_style, int16_t frame_fg,
                     int16_t frame_bg, const char* title, int16_t title_fg, int16_t title_bg,
                     const char* footer, int16_t footer_fg, int16_t footer_bg) {
    int16_t cursor_row = 0, cursor_column = 0;
    scr_get_cursor(cursor_row, cursor_column);
    const int16_t frame = frame_style > 0 ? 2 : 0;
    // The caller gives the inner size; a frame adds a row or column on each edge, so 10 by 30
    // becomes 12 by 32.
    const int16_t total_height = static_cast<int16_t>(height + frame);
    const int16_t total_width = static_cast<int16_t>(width + frame);

    TextWindow* w = new_record<TextWindow>();
    if (!w) return nullptr;
    w->saved_cells =
        new_cells(static_cast<size_t>(total_height) * static_cast<size_t>(total_width));
    if (!w->saved_cells) {
        delete w;
        return nullptr;
    }
    w->top_row = top_row;
    w->left_column = left_column;
    w->total_height = total_height;
    w->total_width = total_width;
    w->text_fg = text_fg;
    w->text_bg = text_bg;
    w->interior_bottom = static_cast<int16_t>(top_row + height);
    w->interior_right = static_cast<int16_t>(left_column + width);
    if (frame_style > 0) {
        w->frame_style = frame_style;
        w->frame_fg = frame_fg;
        w->frame_bg = frame_bg;
        w->title_fg = title_fg;
        w->title_bg = title_bg;
        w->footer_fg = footer_fg;
        w->footer_bg = footer_bg;
        w->title = title;
        w->footer = footer;
    }

    w->below = textwin.top;
    if (textwin.top) textwin.top->above = w;
    textwin.top = w;

    // This must come before the fill, or the window would save its own blank cells instead of what
    // it covers.
    scr_save_rect(top_row, left_column, bottom_row(w), right_column(w), w->saved_cells);
    scr_fill_rect(0, text_fg, text_bg, top_row, left_column, bottom_row(w), right_column(w), 0);
    if (frame_style > 0) {
        scr_frame(top_row, left_column, bottom_row(w), right_column(w), frame_fg, frame_bg,
                  frame_style == 2);
        auto centred = [&](const char* text, int16_t row, int16_t fg, int16_t bg) {
            if (!text || !*text) return;
            // The title and footer are written straight to the screen, so they are handed to the
            // transcript here as lines of their own.
            transcript_line(TextLine::Text, text);
            const int length = static_cast<int>(std::strlen(text));
            // With the left edge at 10, a total width of 32 and a text of 8, the text starts at
            // column 10 + 24 / 2 = 22.
            scr_set_cursor(row, static_cast<int16_t>(left_column + (total_width - length) / 2));
            scr_put_string(text, fg, bg);
        };
        centred(title, top_row, title_fg, title_bg);
        centred(footer, bottom_row(w), footer_fg, footer_bg);
    }
    w->shadow = shadow_attach(top_row, left_column, total_height, total_width);
    // The titles moved the screen cursor; opening a window leaves it where the caller had it.
    scr_set_cursor(cursor_row, cursor_column);
    return w;
}

int16_t win_to_front(TextWindow* w) {
    if (!w || !on_stack(w)) return -1;
    if (w == textwin.top) return 0;
    if (hide_down_to(w) != 0) return -1;
    // Back up: w leaves the links, every window above it is shown again, so
    // that their saved cells hold the screen without w.
    TextWindow* old_top = textwin.top;
    // With A at the bottom, then B and C, raising A hides C, B and A, then shows B, C and A. The
    // upward walk starts at B, which is fetched before A leaves the links.
    TextWindow* x = w->above;
    unlink(w);
    for (; x; x = x->above)
        if (swap(x) != 0) return -1;
    if (swap(w) != 0) return -1;
    // unlink did not change textwin.top, as w was not the top, so old_top is still the window that
    // w now goes above.
    w->below = old_top;
    w->above = nullptr;
    if (old_top) old_top->above = w;
    textwin.top = w;
    return 0;
}

int16_t win_remove(TextWindow* w) {
    if (!w) return -1;
    if (w == textwin.top) {
        // On failure w stays allocated and linked; after a result of 0 the caller's pointer is no
        // longer valid.
        if (swap(w) != 0) return -1;
        unlink(w);
        if (textwin.top) textwin.top->above = nullptr;
    } else {
        if (!w->above || !on_stack(w)) return -1;
        if (hide_down_to(w) != 0) return -1;
        TextWindow* x = w->above;
        unlink(w);
        for (; x; x = x->above)
            if (swap(x) != 0) return -1;
    }
    free_window(w);
    return 0;
}

int16_t win_clear(TextWindow* w) {
    if (!w || w != textwin.top) return -1;
    const int16_t f = frame_width(w);
    // A frame around an inner height or width of 0 would give a rectangle that ends before it
    // starts.
    if (interior_height(w) > 0 && interior_width(w) > 0)
        scr_fill_rect(0, w->text_fg, w->text_bg, static_cast<int16_t>(w->top_row + f),
                      static_cast<int16_t>(w->left_column + f),
                      static_cast<int16_t>(bottom_row(w) - f),
                      static_cast<int16_t>(right_column(w) - f), 0);
    w->cursor_row = 0;
    w->cursor_column = 0;
    return 0;
}

// Sets the logical cursor without a range check and leaves the screen cursor alone. The transcript
// drops its unfinished line, since the program may now write over it.
void win_set_cursor(int16_t row, int16_t column) {
    if (!textwin.top) return;
    transcript_moved();
    textwin.top->cursor_row = row;
    textwin.top->cursor_column = column;
}

// Unlike win_set_cursor, this refuses positions outside the interior, leaving both cursors
// unchanged, and moves the screen cursor too.
int16_t win_locate(int16_t row, int16_t column) {
    TextWindow* w = textwin.top;
    if (!w) return -1;
    if (row < 0 || row >= interior_height(w) || column < 0 || column >= interior_width(w))
        return -1;
    w->cursor_row = row;
    w->cursor_column = column;
    const int16_t f = frame_width(w);
    // In a framed window at row 5, column 10, position 2, 3 is screen row 5 + 1 + 2 = 8 and column
    // 10 + 1 + 3 = 14.
    scr_set_cursor(static_cast<int16_t>(w->top_row + f + row),
                   static_cast<int16_t>(w->left_column + f + column));
    return 0;
}

int16_t win_scroll(TextWindow* w, int16_t lines, int16_t down) {
    // A lower window may be partly covered, and scrolling its rectangle would move cells of the
    // windows above it. The logical cursor stays where it was.
    if (!w || w != textwin.top) return -1;
    const int16_t f = frame_width(w);
    return scr_fill_rect(lines, w->text_fg, w->text_bg, static_cast<int16_t>(w->top_row + f),
                         static_cast<int16_t>(w->left_column + f),
                         static_cast<int16_t>(bottom_row(w) - f),
                         static_cast<int16_t>(right_column(w) - f), down);
}
