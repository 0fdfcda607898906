// Text screen primitives: cursor, cells, rectangles, frames, attributes and
// the cursor shape, through the video BIOS and text video memory.
#include "textwin/textwin.h"

#include <cstring>

#include "pc/pc.h"

namespace {

// These limits describe a fixed 80 by 25 screen. scr_fill_rect and scr_set_attr_rect refuse
// anything beyond them, while the block copies and scr_clear_to_end take the column count from the
// current mode.
constexpr int16_t last_row = 24;
constexpr int16_t last_column = 79;

uint8_t active_page() { return mem_read8(bda::segment, bda::active_page); }

// Both bits of the equipment word's initial video mode field must be set to mean a monochrome
// adapter; either bit alone means colour.
bool monochrome() { return (mem_read16(bda::segment, bda::equipment) & 0x30) == 0x30; }

uint16_t video_segment() { return monochrome() ? video_segment_mono : video_segment_color; }

// The status register lies 6 above the CRT controller's base port, so 3D4h gives 3DAh on colour
// and 3B4h gives 3BAh on monochrome.
uint16_t crt_status_port() {
    return static_cast<uint16_t>(mem_read16(bda::segment, bda::crtc_base) + 6);
}

// Waits for the start of a retrace: while the bit is set, then until it is.
// Bounded, so that an adapter whose status never changes cannot hang us.
void wait_retrace_start(uint16_t port, uint8_t bit) {
    // The bound applies to each loop separately, so one wait costs at most 2048 reads and then
    // returns as if a retrace had begun. The first loop lets a retrace already under way run out,
    // so that the caller gets a whole one rather than its tail.
    constexpr int most_reads = 1024;
    for (int i = 0; i < most_reads && (port_in(port) & bit); ++i) {
    }
    for (int i = 0; i < most_reads && !(port_in(port) & bit); ++i) {
    }
}

// A CGA in a text mode shows snow when video memory is touched outside the
// retrace; the other adapters and modes take a plain block move.
bool needs_snow_care() {
    if (monochrome()) return false;
    const uint8_t ega = mem_read8(bda::segment, bda::ega_info);
    // A non-zero byte with bit 3 clear means an active EGA or later adapter. With bit 3 set the
    // EGA is present but inactive, so the check goes on as for a CGA.
    if (ega != 0 && !(ega & 0x08)) return false;
    return mem_read8(bda::segment, bda::video_mode) <= 3;
}

// Copies `words` cells. On a CGA: up to 240 words right after a vertical
// retrace starts, then up to 94 words byte by byte, each in a horizontal
// retrace, until all are moved.
void copy_cells(uint8_t* dst, const uint8_t* src, size_t words) {
    if (!needs_snow_care()) {
        std::memmove(dst, src, words * 2);
        return;
    }
    const uint16_t port = crt_status_port();
    while (words > 0) {
        // A full 80 by 25 screen is 2000 words. Five passes move 240 + 94 words each, 1670 in all,
        // and a sixth moves the remaining 240 + 90. Anything of 94 words or fewer, such as one
        // 80-column row, skips the vertical wait and goes entirely through the slow loop below.
        if (words > 94) {
            const size_t block = words < 240 ? words : 240;
            wait_retrace_start(port, 0x08);
            std::memmove(dst, src, block * 2);
            dst += block * 2;
            src += block * 2;
            words -= block;
        }
        // This may be 0: with 100 words left, the block above takes them all and the outer loop
        // ends.
        const size_t slow = words < 94 ? words : 94;
        for (size_t i = 0; i < slow * 2; ++i) {
            wait_retrace_start(port, 0x01);
            *dst++ = *src++;
        }
        words -= slow;
    }
}

bool text_mode_for_copies() {
    // Only the graphics modes 4 to 6 are refused here; mode 7, monochrome text, passes.
    const uint8_t mode = mem_read8(bda::segment, bda::video_mode);
    return mode < 4 || mode > 6;
}

// Video memory address of (row, column) on the active page, by the mode's
// column count.
uint8_t* cell_pointer(int16_t row, int16_t column, int16_t columns, int16_t page) {
    // Two bytes a cell and 4096 bytes a page: row 2, column 5 in 80 columns is (160 + 5) * 2 = 330
    // on page 0 and 4426 on page 1.
    const uint32_t offset = static_cast<uint32_t>((row * columns + column) * 2 + page * 4096);
    return mem_ptr(video_segment(), static_cast<uint16_t>(offset));
}

// Walks the rectangle and hands `copy` a video address, the byte offset in the caller's packed
// buffer and a word count. Saving and restoring share this walk, so the buffer layout is the same
// both ways. The coordinates are not checked against the screen; the caller must keep them on it.
template <class Copy>
int16_t copy_rect(int16_t top, int16_t left, int16_t bottom, int16_t right, Copy copy) {
    if (!text_mode_for_copies()) return -1;
    if (top > bottom || left > right) return 0;
    int16_t mode = 0, columns = 0, page = 0;
    scr_get_mode(mode, columns, page);
    const int16_t width = static_cast<int16_t>(right - left + 1);
    size_t done = 0;
    // Full-width rows lie end to end in video memory, so one call moves them all. On a CGA this
    // lets copy_cells use its large vertical-retrace blocks instead of going row by row.
    if (width == columns && left == 0) {
        const size_t words = static_cast<size_t>(bottom - top + 1) * width;
        copy(cell_pointer(top, 0, columns, page), done, words);
        return 0;
    }
    for (int16_t row = top; row <= bottom; ++row) {
        copy(cell_pointer(row, left, columns, page), done, static_cast<size_t>(width));
        done += static_cast<size_t>(width) * 2;
    }
    return 0;
}

}  // namespace

uint8_t scr_attribute(int16_t foreground, int16_t background) {
    // Foreground 30 on background 1 gives 0x1E here and 0x9E once the blink bit is added. Masking
    // the background to three bits keeps it out of bit 7.
    uint8_t attr = static_cast<uint8_t>(((background & 7) << 4) | (foreground & 15));
    if (foreground >= 16) attr |= 0x80;
    return attr;
}

void scr_set_cursor(int16_t row, int16_t column) {
    vid_set_cursor(active_page(), static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

void scr_get_cursor(int16_t& row, int16_t& column) {
    uint8_t r = 0, c = 0, start = 0, end = 0;
    vid_get_cursor(active_page(), r, c, start, end);
    row = r;
    column = c;
}

void scr_get_mode(int16_t& mode, int16_t& columns, int16_t& page) {
    uint8_t m = 0, c = 0, p = 0;
    vid_get_mode(m, c, p);
    mode = m;
    columns = c;
    page = p;
}

void scr_put_cells(int16_t count, uint8_t character, int16_t foreground, int16_t background) {
    // Must come before the unsigned cast, which would turn -1 into 65535 cells. scr_box relies on
    // it for frames too narrow to have a horizontal run.
    if (count <= 0) return;
    vid_write_cell(active_page(), character, scr_attribute(foreground, background),
                   static_cast<uint16_t>(count));
}

void scr_put_char(uint8_t character, int16_t foreground, int16_t background) {
    scr_put_cells(1, character, foreground, background);
    int16_t row = 0, column = 0;
    scr_get_cursor(row, column);
    scr_set_cursor(row, static_cast<int16_t>(column + 1));
}

void scr_put_text(const char* text, int16_t count, int16_t foreground, int16_t background) {
    if (count <= 0) return;
    int16_t row = 0, column = 0;
    scr_get_cursor(row, column);
    const uint8_t attr = scr_attribute(foreground, background);
    // A cell that already shows the character in its colour is not written
    // again: the screen ends the same, and the cycles' progress line changes
    // only a digit or two each time. Off the row (or in a graphics mode)
    // every cell is written, as scr_put_char would.
    const uint8_t* held =
        vid_peek_cells(active_page(), static_cast<uint8_t>(row), static_cast<uint8_t>(column),
                       static_cast<unsigned>(count));
    for (int16_t i = 0; i < count; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        // Both bytes of the cell must match, since the same character in another colour still has
        // to be written.
        if (held != nullptr && held[2 * i] == c && held[2 * i + 1] == attr) continue;
        scr_set_cursor(row, static_cast<int16_t>(column + i));
        scr_put_cells(1, c, foreground, background);
    }
    // Needed even when every cell was skipped, so that the cursor ends just past the text in all
    // cases.
    scr_set_cursor(row, static_cast<int16_t>(column + count));
}

void scr_put_string(const char* text, int16_t foreground, int16_t background) {
    if (!text) return;
    scr_put_text(text, static_cast<int16_t>(std::strlen(text)), foreground, background);
}

void scr_read_cell(uint8_t& character, int16_t& foreground, int16_t& background) {
    uint8_t attr = 0;
    vid_read_cell(active_page(), character, attr);
    // The reverse of scr_attribute: 0x9E reads back as foreground 14 + 16 = 30 and background 1.
    foreground = static_cast<int16_t>((attr & 15) + ((attr & 0x80) ? 16 : 0));
    background = static_cast<int16_t>((attr >> 4) & 7);
}

// The buffer must hold two bytes for each cell of the rectangle.
int16_t scr_save_rect(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t* buffer) {
    return copy_rect(top, left, bottom, right, [buffer](uint8_t* video, size_t at, size_t words) {
        copy_cells(buffer + at, video, words);
    });
}

int16_t scr_restore_rect(int16_t top, int16_t left, int16_t bottom, int16_t right,
                         const uint8_t* buffer) {
    const int16_t result =
        copy_rect(top, left, bottom, right, [buffer](uint8_t* video, size_t at, size_t words) {
            copy_cells(video, buffer + at, words);
        });
    // The copy wrote video memory directly, so the change is announced here; a refused copy
    // touched nothing.
    if (result == 0) pc_video_changed();
    return result;
}

int16_t scr_fill_rect(int16_t lines, int16_t foreground, int16_t background, int16_t top,
                      int16_t left, int16_t bottom, int16_t right, int16_t down) {
    if (top < 0 || left < 0 || bottom > last_row || right > last_column || top > bottom ||
        left > right)
        return -1;
    // Rows 5 to 7 accept 0 to 3 lines.
    if (lines < 0 || lines > bottom - top + 1) return -1;
    vid_scroll(down != 0, static_cast<uint8_t>(lines), scr_attribute(foreground, background),
               static_cast<uint8_t>(top), static_cast<uint8_t>(left), static_cast<uint8_t>(bottom),
               static_cast<uint8_t>(right));
    return 0;
}

void scr_box(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t foreground,
             int16_t background, int16_t set) {
    static constexpr uint8_t single_set[6] = {218, 191, 192, 217, 196, 179};
    static constexpr uint8_t double_set[6] = {201, 187, 200, 188, 205, 186};
    uint8_t pieces[6];
    if (set == -1 || set == -2) {
        std::memcpy(pieces, set == -1 ? single_set : double_set, sizeof pieces);
    } else {
        std::memset(pieces, static_cast<uint8_t>(set), sizeof pieces);
    }
    // The names fix the order of the tables above: four corners, then the horizontal and vertical
    // pieces.
    const auto [top_left, top_right, bottom_left, bottom_right, horizontal, vertical] = pieces;

    int16_t saved_row = 0, saved_column = 0;
    scr_get_cursor(saved_row, saved_column);
    // Cells are written at the cursor, so each piece moves it first; that is why the caller's
    // position is saved above and put back at the end.
    auto put = [&](int16_t row, int16_t column, int16_t count, uint8_t character) {
        scr_set_cursor(row, column);
        scr_put_cells(count, character, foreground, background);
    };
    // The columns strictly between the corners: left 10 and right 20 give 9, drawn from column 11.
    const int16_t run = static_cast<int16_t>(right - left - 1);
    put(top, left, 1, top_left);
    put(top, static_cast<int16_t>(left + 1), run, horizontal);
    put(top, right, 1, top_right);
    for (int16_t row = static_cast<int16_t>(top + 1); row < bottom; ++row) {
        put(row, left, 1, vertical);
        put(row, right, 1, vertical);
    }
    put(bottom, left, 1, bottom_left);
    put(bottom, static_cast<int16_t>(left + 1), run, horizontal);
    put(bottom, right, 1, bottom_right);
    scr_set_cursor(saved_row, saved_column);
}

void scr_frame(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t foreground,
               int16_t background, int16_t double_line) {
    scr_box(top, left, bottom, right, foreground, background, double_line ? -2 : -1);
}

int16_t scr_set_attr_rect(int16_t top, int16_t left, int16_t bottom, int16_t right,
                          int16_t foreground, int16_t background) {
    if (top < 0 || left < 0 || bottom > last_row || right > last_column || top > bottom ||
        left > right)
        return -1;
    pc_write_held();  // written here, not through the video services
    const uint8_t attr = scr_attribute(foreground, background);
    const uint16_t segment = video_segment();
    const uint16_t port = crt_status_port();
    for (int16_t row = top; row <= bottom; ++row) {
        for (int16_t column = left; column <= right; ++column) {
            wait_retrace_start(port, 0x01);
            // The + 1 selects the attribute byte and leaves the character alone: row 1, column 2
            // is 160 + 4 + 1 = 165. The 160 bytes a row and the missing page offset tie this to 80
            // columns on page 0.
            mem_write8(segment, static_cast<uint16_t>(row * 160 + column * 2 + 1), attr);
        }
    }
    pc_video_changed();
    return 0;
}

int16_t scr_cursor_shape(int16_t hide, int16_t start, int16_t end) {
    if (start < 0 || start > 13 || end < 0 || end > 13) return -1;
    // Hiding sets bit 4 of the start line, so (1, 0, 0) passes 16. The range check above keeps
    // that bit clear for a visible cursor.
    const uint8_t ch = hide ? static_cast<uint8_t>(start | 16) : static_cast<uint8_t>(start & 15);
    vid_set_cursor_shape(ch, static_cast<uint8_t>(end));
    return 0;
}

int16_t scr_clear_to_end(int16_t foreground, int16_t background) {
    int16_t mode = 0, columns = 0, page = 0, row = 0, column = 0;
    scr_get_mode(mode, columns, page);
    scr_get_cursor(row, column);
    // The rest of the cursor's row plus the full rows below: row 23, column 70 in 80 columns gives
    // 10 + 80 = 90. One write covers them all, so it depends on running on past the end of a row.
    const int count = (columns - column) + (last_row - row) * columns;
    scr_put_cells(static_cast<int16_t>(count), ' ', foreground, background);
    return 0;
}
