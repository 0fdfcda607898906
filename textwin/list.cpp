// The pick list: a framed list of items with a highlight bar, moved with the
// cursor keys and hot keys, confirmed with Enter or abandoned with Esc.
#include "textwin/textwin.h"

#include <cstring>
#include <memory>

#include "pc/pc.h"
#include "textwin/private/internal.h"
#include "textwin/transcript.h"

using namespace textwin_detail;

namespace {

constexpr int16_t key_enter = 13, key_esc = 27;
// These are negated scan codes, Up being 72, which keeps them apart from the positive character
// codes. list_select negates the code that kbd_poll_filtered reports for such a key.
constexpr int16_t key_home = -71, key_up = -72, key_pgup = -73, key_end = -79, key_down = -80,
                  key_pgdn = -81;

// Lower-case letters (and everything above 'Z') compare as upper case.
int16_t fold_hot_key(int16_t key) { return static_cast<int16_t>(key > 90 ? key - 32 : key); }

// The list's state while it is on screen. The item shown in the top row is index - row, so the two
// have to change together: row stays within 0 to visible - 1, and the top item within 0 to count -
// visible, or show_page would read past the items.
struct PickList {
    const char* const* items;
    int16_t count, visible;
    int16_t fg, bg;
    int16_t item_row, item_column, width;  // the item rectangle's top-left and width
    const ListHelp* help;
    int16_t index = 0, row = 0;  // current item, its row within the items
    // One row of 80 columns at two bytes a cell, the character and its attribute.
    uint8_t help_saved[160] = {};

    int16_t first() const { return static_cast<int16_t>(index - row); }

    void show_page(int16_t first_item) const {
        scr_fill_rect(0, fg, bg, item_row, item_column,
                      static_cast<int16_t>(item_row + visible - 1),
                      static_cast<int16_t>(item_column + width - 1), 0);
        for (int16_t j = 0; j < visible; ++j)
            scr_write_at(items[first_item + j], fg, bg, static_cast<int16_t>(item_row + j),
                         item_column);
    }

    // Shifts the items by one line. With down set the top row comes free for the item before the
    // first, otherwise the bottom row for the item after the last one shown.
    void scroll_items(bool down) const {
        scr_fill_rect(1, fg, bg, item_row, item_column,
                      static_cast<int16_t>(item_row + visible - 1),
                      static_cast<int16_t>(item_column + width - 1), down ? 1 : 0);
    }

    // Changes the colours of the current row only and leaves its text, so the text has to be on
    // screen already. The highlight is the item's two colours swapped.
    void paint_row(bool highlighted) const {
        if (highlighted) transcript_line(TextLine::Choice, items[index] ? items[index] : "");
        const int16_t r = static_cast<int16_t>(item_row + row);
        scr_set_attr_rect(r, item_column, r, static_cast<int16_t>(item_column + width - 1),
                          highlighted ? bg : fg, highlighted ? fg : bg);
    }

    // The help array is indexed like the items and needs an entry for each; a null text means the
    // item has no help line.
    const ListHelp* current_help() const {
        return help && help[index].text ? &help[index] : nullptr;
    }

    void show_help() {
        const ListHelp* h = current_help();
        if (!h) return;
        scr_save_rect(h->row, 0, h->row, 79, help_saved);
        scr_write_at(h->text, h->foreground, h->background, h->row, h->column);
    }

    // Finds the row to restore through the current index, so it has to run before the index
    // changes.
    void hide_help() const {
        if (const ListHelp* h = current_help()) scr_restore_rect(h->row, 0, h->row, 79, help_saved);
    }

    // Moves the highlight to `item`, scrolling just far enough to show it.
    void go_to(int16_t item) {
        // With 5 rows showing items 3 to 7, item 5 only moves the bar to row 2; item 1 becomes the
        // top row; item 10 becomes the bottom row of a page starting at 6.
        const int16_t top_item = first();
        if (item >= top_item && item < top_item + visible) {
            row = static_cast<int16_t>(item - top_item);
        } else if (item < top_item) {
            row = 0;
            show_page(item);
        } else {
            row = static_cast<int16_t>(visible - 1);
            show_page(static_cast<int16_t>(item - visible + 1));
        }
        index = item;
    }

    // Repaints the highlight and its help line around a change of the current item.
    template <class Change>
    void repaint(Change change) {
        // The old help and bar are taken away while index and row still point at them. Were the
        // bar left on, its colours would scroll along with the text.
        hide_help();
        paint_row(false);
        change();
        paint_row(true);
        show_help();
    }

    // Acts on a key that moves the highlight; false for any other key.
    bool move(int16_t key) {
        const bool scrolls = visible < count;
        // When all items fit, the page keys are not handled here and end in list_select's beep.
        const bool moves = key == key_up || key == key_down || key == key_home || key == key_end ||
                           ((key == key_pgup || key == key_pgdn) && scrolls);
        if (!moves) return false;
        repaint([&] { step(key, scrolls); });
        return true;
    }

    // The highlight's move for one key, scrolling the items where it must.
    void step(int16_t key, bool scrolls) {
        switch (key) {
            case key_up:
                if (row > 0) {
                    --row;
                    --index;
                } else if (scrolls && index > 0) {
                    // The bar stays in the top row while the items move under it; only the row
                    // that came free is written, and repaint highlights it afterwards.
                    scroll_items(true);
                    --index;
                    scr_write_at(items[index], fg, bg, item_row, item_column);
                } else {
                    // Wraps within the page on screen, so nothing is redrawn. With 5 of 10 items
                    // visible, Up on item 0 goes to item 4; when all items fit, this is the last
                    // item.
                    row = static_cast<int16_t>(visible - 1);
                    index = static_cast<int16_t>(visible - 1);
                }
                break;
            case key_down:
                if (row < visible - 1) {
                    ++row;
                    ++index;
                } else if (scrolls && index < count - 1) {
                    scroll_items(false);
                    ++index;
                    scr_write_at(items[index], fg, bg, static_cast<int16_t>(item_row + visible - 1),
                                 item_column);
                } else {
                    row = 0;
                    // The mirror case: with 5 of 10 visible, Down on item 9 goes to item 5, the
                    // top row of the last page.
                    index = static_cast<int16_t>(count - visible);
                }
                break;
            case key_pgup:
                if (index == 0) return;
                // With 5 rows, item 9 jumps to item 0, while item 12 in row 2 goes to item 7 in
                // the same row, the page then starting at 5 instead of 10.
                if (index < 2 * visible) {
                    show_page(0);
                    row = 0;
                    index = 0;
                } else {
                    show_page(static_cast<int16_t>(first() - visible));
                    index = static_cast<int16_t>(index - visible);
                }
                break;
            case key_pgdn:
                if (index == count - 1) return;
                // With 20 items and 5 rows, item 10 moves to 15, but item 11 would pass the limit
                // of 15 and goes to the last item, 19. The test keeps the page's first item at or
                // below count - visible.
                if (index + visible > count - visible) {
                    show_page(static_cast<int16_t>(count - visible));
                    row = static_cast<int16_t>(visible - 1);
                    index = static_cast<int16_t>(count - 1);
                } else {
                    show_page(static_cast<int16_t>(first() + visible));
                    index = static_cast<int16_t>(index + visible);
                }
                break;
            case key_home:
                show_page(0);
                row = 0;
                index = 0;
                break;
            case key_end:
                show_page(static_cast<int16_t>(count - visible));
                row = static_cast<int16_t>(visible - 1);
                index = static_cast<int16_t>(count - 1);
                break;
            default:
                break;
        }
    }
};

}  // namespace

// Draws the list, runs it until Enter or Esc and puts the screen back. Returns the chosen index,
// or -1 after Esc, for an empty or null list, or when memory runs out.
int16_t list_select(int16_t top, int16_t left, const char* const* items, int16_t count,
                    int16_t visible, int16_t foreground, int16_t background, int16_t frame_set,
                    const char* title, int16_t title_below, const ListHelp* help) {
    if (!items || count < 1) return -1;
    if (visible < 1 || visible > count) visible = count;
    if (!title) title = "";

    // The item lengths and hot keys, and further down the screen under the
    // box, are owned here: every way out frees them.
    const std::unique_ptr<uint8_t[]> length_bytes(new_bytes(sizeof(int16_t) * size_t(count)));
    const std::unique_ptr<uint8_t[]> hot_key_bytes(new_bytes(sizeof(int16_t) * size_t(count)));
    if (!length_bytes || !hot_key_bytes) return -1;
    auto* lengths = reinterpret_cast<int16_t*>(length_bytes.get());
    auto* hot_keys = reinterpret_cast<int16_t*>(hot_key_bytes.get());
    int16_t width = static_cast<int16_t>(std::strlen(title));
    for (int16_t i = 0; i < count; ++i) {
        const char* item = items[i] ? items[i] : "";
        lengths[i] = static_cast<int16_t>(std::strlen(item));
        if (lengths[i] > width) width = lengths[i];
        const char* c = item;
        while (*c == ' ') ++c;
        // The hot key is the first character that is not a space. An item without one gets 0,
        // which the search below never matches.
        hot_keys[i] = fold_hot_key(static_cast<unsigned char>(*c));
    }
    // Hot keys work only if they all differ; a single pair alike turns them off for the whole
    // list. Two blank items count as such a pair, both having 0.
    bool hot_keys_usable = true;
    for (int16_t i = 0; i < count && hot_keys_usable; ++i)
        for (int16_t j = static_cast<int16_t>(i + 1); j < count; ++j)
            if (hot_keys[i] == hot_keys[j]) {
                hot_keys_usable = false;
                break;
            }

    const bool framed = frame_set != 0;
    const bool has_title = title[0] != 0;
    // A frame adds two rows and carries the title on one of them; without a frame a title takes a
    // row of its own. Framed at top 5 with 4 items, the box covers rows 5 to 10, the items 6 to 9,
    // and the title is on 5 or 10.
    const int16_t box_height =
        static_cast<int16_t>(framed ? visible + 2 : visible + (has_title ? 1 : 0));
    const int16_t box_width = static_cast<int16_t>(framed ? width + 2 : width);
    const int16_t bottom = static_cast<int16_t>(top + box_height - 1);
    const int16_t right = static_cast<int16_t>(left + box_width - 1);
    const std::unique_ptr<uint8_t[]> saved(
        new_cells(static_cast<size_t>(box_height) * static_cast<size_t>(box_width)));
    // Nothing has been drawn yet, so giving up here leaves the screen as it was.
    if (!saved) return -1;

    PickList list{items, count, visible, foreground, background, 0, 0, width, help};
    list.item_column = static_cast<int16_t>(framed ? left + 1 : left);
    list.item_row = static_cast<int16_t>(framed || (has_title && !title_below) ? top + 1 : top);
    int16_t title_row = top;
    if (framed && title_below) title_row = static_cast<int16_t>(top + visible + 1);
    if (!framed && title_below) title_row = static_cast<int16_t>(top + visible);

    int16_t cursor_row = 0, cursor_column = 0;
    // Every scr_write_at moves the hardware cursor, so its position is kept for the end.
    scr_get_cursor(cursor_row, cursor_column);
    scr_cursor_shape(1, 0, 0);
    // Has to come before the fill, which overwrites the cells being saved.
    scr_save_rect(top, left, bottom, right, saved.get());
    scr_fill_rect(0, foreground, background, top, left, bottom, right, 0);
    if (framed) scr_box(top, left, bottom, right, foreground, background, frame_set);
    WindowShadow* shadow = shadow_attach(top, left, box_height, box_width);
    transcript_line(TextLine::Text, title);
    if (has_title)
        scr_write_at(title, foreground, background, title_row,
                     static_cast<int16_t>(
                         left + (box_width - static_cast<int16_t>(std::strlen(title))) / 2));
    for (int16_t j = 0; j < visible; ++j)
        scr_write_at(items[j] ? items[j] : "", foreground, background,
                     static_cast<int16_t>(list.item_row + j), list.item_column);
    list.paint_row(true);
    list.show_help();
    ++textwin.active_lists;

    int16_t result = -1;
    for (;;) {
        int16_t code = 0;
        const int16_t kind = kbd_poll_filtered(code);
        if (kind < 0) {
            pc_idle();
            continue;
        }
        // Kind 1 is a key without a character, such as Up, whose 72 becomes -72 here. Ctrl-C
        // arrives as -3, matches nothing and beeps.
        int16_t key = kind == 1 ? static_cast<int16_t>(-code) : code;
        if (key == ' ') key = key_down;
        if (key == key_enter) {
            result = list.index;
            break;
        }
        if (key == key_esc) break;

        if (list.move(key)) continue;
        // A key the reader rejected has already beeped.
        if (key == 0) continue;
        int16_t match = -1;
        if (hot_keys_usable) {
            const int16_t folded = fold_hot_key(key);
            for (int16_t i = 0; i < count; ++i)
                if (hot_keys[i] == folded && folded > 0) {
                    match = i;
                    break;
                }
        }
        if (match < 0) {
            kbd_beep();
            continue;
        }
        // The jump only moves the bar; Enter is still needed to choose the item.
        list.repaint([&] { list.go_to(match); });
    }

    // Undone in the reverse order of drawing. The saved help row spans the full screen width and
    // can hold cells of the box, so restoring it after the box would bring them back.
    list.hide_help();
    shadow_remove(shadow);
    scr_restore_rect(top, left, bottom, right, saved.get());
    // The cursor's shape returns only when the last open list closes; a list closed while another
    // is still up leaves it alone.
    if (--textwin.active_lists <= 0) {
        textwin.active_lists = 0;
        const bool mono = (mem_read16(bda::segment, bda::equipment) & 0x30) == 0x30;
        scr_cursor_shape(0, mono ? 11 : 6, mono ? 12 : 7);
    }
    scr_set_cursor(cursor_row, cursor_column);
    return result;
}
