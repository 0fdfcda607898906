// Pop-up boxes that grow open from their centre and shrink shut, restoring
// what they covered.
#include "textwin/textwin.h"

#include "textwin/private/internal.h"

using namespace textwin_detail;

namespace {

// Saves the screen cells under a box, animates the box open, and on closing animates it shut over
// the restored cells. The record that popup_open returns carries the rectangle, colours, saved
// cells and shadow that popup_goto and popup_close work from. popup_close frees that record, so
// the pointer is dead afterwards.
struct Rect {
    int16_t top, left, bottom, right;
};

void blank_and_frame(const PopupBox& box, const Rect& r) {
    scr_fill_rect(0, box.foreground, box.background, r.top, r.left, r.bottom, r.right, 0);
    if (box.frame_set != 0)
        scr_box(r.top, r.left, r.bottom, r.right, box.frame_fg, box.frame_bg, box.frame_set);
}

int16_t clamp(int v, int low, int high) {
    return static_cast<int16_t>(v < low ? low : v > high ? high : v);
}

}  // namespace

PopupBox* popup_open(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t frame_set,
                     int16_t foreground, int16_t background, int16_t frame_fg, int16_t frame_bg) {
    const int16_t w = static_cast<int16_t>(right - left + 1);
    const int16_t h = static_cast<int16_t>(bottom - top + 1);
    if (w < 1 || h < 1) return nullptr;
    PopupBox* box = new_record<PopupBox>();
    if (!box) return nullptr;
    box->saved_cells = new_cells(static_cast<size_t>(w) * static_cast<size_t>(h));
    // Both allocations come before any drawing, so a failure returns null with the screen
    // untouched, and the half-built record is freed here.
    if (!box->saved_cells) {
        delete box;
        return nullptr;
    }
    scr_save_rect(top, left, bottom, right, box->saved_cells);
    box->left = left;
    box->top = top;
    box->right = right;
    box->bottom = bottom;
    box->foreground = foreground;
    box->background = background;
    box->frame_fg = frame_fg;
    box->frame_bg = frame_bg;
    box->frame_set = frame_set;
    const int16_t f = frame_set != 0 ? 1 : 0;
    box->text_row = static_cast<int16_t>(top + f);
    box->text_column = static_cast<int16_t>(left + f);

    // The first rectangle is the box's centre cell (a 2-cell run when a side
    // is even). Kept inside the box, so that a box one or two cells across
    // draws nothing outside what it saved.
    Rect r{};
    // With left 0 and right 9, w is 10 and both edges start at column 3. With w 1 or 2 the
    // unclamped values fall at left - 1, and the clamp brings them back to left.
    r.right = clamp(right - w / 2 - 1, left, right);
    r.left = clamp(left + w / 2 - (w % 2 ? 1 : 2), left, r.right);
    r.bottom = clamp(bottom - h / 2 - 1, top, bottom);
    r.top = clamp(top + h / 2 - (h % 2 ? 1 : 2), top, r.bottom);
    // Each side moves one cell a round and stops at its own limit, so sides that arrive early wait
    // for the others. The full rectangle ends the loop undrawn and is drawn below.
    while (r.left > left || r.right < right || r.top > top || r.bottom < bottom) {
        blank_and_frame(*box, r);
        r.left = clamp(r.left - 1, left, right);
        r.right = clamp(r.right + 1, left, right);
        r.top = clamp(r.top - 1, top, bottom);
        r.bottom = clamp(r.bottom + 1, top, bottom);
    }
    if (frame_set != 0) {
        // A framed box under three cells in either direction has no interior: the outline covers
        // every cell, so the fill is left out.
        if (bottom - top >= 2 && right - left >= 2)
            scr_fill_rect(0, foreground, background, static_cast<int16_t>(top + 1),
                          static_cast<int16_t>(left + 1), static_cast<int16_t>(bottom - 1),
                          static_cast<int16_t>(right - 1), 0);
        scr_box(top, left, bottom, right, frame_fg, frame_bg, frame_set);
    } else {
        scr_fill_rect(0, foreground, background, top, left, bottom, right, 0);
    }
    box->shadow = shadow_attach(top, left, h, w);
    return box;
}

int16_t popup_goto(PopupBox* box, int16_t row, int16_t column) {
    if (!box) return -1;
    if (box->left + column >= box->right || box->top + row >= box->bottom) return -1;
    const int16_t f = box->frame_set != 0 ? 1 : 0;
    // Positions count from inside the frame: in a framed box with top 5, row 0 is screen row 6.
    box->text_row = static_cast<int16_t>(box->top + row + f);
    box->text_column = static_cast<int16_t>(box->left + column + f);
    scr_set_cursor(box->text_row, box->text_column);
    return 0;
}

int16_t popup_close(PopupBox* box) {
    if (!box) return 0;
    const Rect whole{box->top, box->left, box->bottom, box->right};
    shadow_remove(box->shadow);
    box->shadow = nullptr;
    Rect r = whole;
    bool ran = false;
    // Each round draws the rectangle, shrinks it and puts the whole background back, so the next,
    // smaller one stands on the original screen. A 10 by 3 box is drawn as 10x3, 8x1, 6x1 and 4x1.
    // Only sides above 2 shrink, so the edges never cross.
    while (r.right - r.left + 1 > 2 || r.bottom - r.top + 1 > 2) {
        blank_and_frame(*box, r);
        if (r.right - r.left + 1 > 2) {
            ++r.left;
            --r.right;
        }
        if (r.bottom - r.top + 1 > 2) {
            ++r.top;
            --r.bottom;
        }
        scr_restore_rect(whole.top, whole.left, whole.bottom, whole.right, box->saved_cells);
        ran = true;
    }
    // A box of at most 2 by 2 never enters the loop, so its background is restored here instead.
    if (!ran) {
        blank_and_frame(*box, r);
        scr_restore_rect(whole.top, whole.left, whole.bottom, whole.right, box->saved_cells);
    }
    delete[] box->saved_cells;
    delete box;
    return ran ? 1 : 0;
}
