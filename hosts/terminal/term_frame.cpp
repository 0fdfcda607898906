/*
 * Turns a grid of coloured cells into the escape sequences that bring a terminal up to date. Cells
 * are filled through text_cell and put_plain after resize has set the grid size. term_diff then
 * walks the new frame against the one before, skips cells that already match and tracks the cursor
 * and the colours in force, so that it sends moves and colour changes only where they are needed.
 * Each cell carries both RGB values and 16-colour numbers, and sgr_for picks between them by
 * colour depth. No state is kept between calls: the caller holds on to the previous frame.
 */
#include "hosts/terminal/term_frame.h"

#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"

namespace {

// CGA colour order (blue first) to ANSI order (red first).
constexpr uint8_t cga_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t cube_levels[6] = {0, 95, 135, 175, 215, 255};

int distance2(Rgb a, Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// Returns an index 0-5 into cube_levels, not the level itself. A tie keeps the lower level: 115
// lies 20 from both 95 and 135 and gives index 1.
int nearest_level(uint8_t v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(cube_levels[i] - v) < std::abs(cube_levels[best] - v)) best = i;
    return best;
}

void append_int(std::string& out, int v) { out += std::to_string(v); }

// Appends one colour without a leading or trailing semicolon; sgr_for puts in the separators. Only
// Ansi16 uses index16, the others go by c.
void append_colour(std::string& out, bool background, Rgb c, uint8_t index16, ColourDepth depth) {
    switch (depth) {
        case ColourDepth::Truecolor:
            out += background ? "48;2;" : "38;2;";
            append_int(out, c.r);
            out += ';';
            append_int(out, c.g);
            out += ';';
            append_int(out, c.b);
            break;
        case ColourDepth::Indexed256:
            out += background ? "48;5;" : "38;5;";
            append_int(out, nearest_256(c));
            break;
        case ColourDepth::Mono:
            break;
        case ColourDepth::Ansi16: {
            // Bit 3 of the number is brightness and the low three bits the hue. Number 12 has hue
            // 4, ANSI 1, so it becomes 91 as foreground and 101 as background.
            const int ansi = cga_to_ansi[index16 & 7];
            const bool bright = (index16 & 8) != 0;
            append_int(out, (background ? (bright ? 100 : 40) : (bright ? 90 : 30)) + ansi);
            break;
        }
    }
}

// Rows and columns count from 0 here and from 1 in the escape sequence, so the top left cell is
// sent as 1;1.
void move_to(std::string& out, int row, int col) {
    out += "\x1b[";
    append_int(out, row + 1);
    out += ';';
    append_int(out, col + 1);
    out += 'H';
}

}  // namespace

// The order matters: COLORTERM outranks TERM and the terminfo count, and a TERM containing 256
// wins even where terminfo reports no colours. Both strings may be null.
ColourDepth colour_depth_from_env(const char* colorterm, const char* term, int terminfo_colours) {
    if (colorterm && (std::strstr(colorterm, "truecolor") || std::strstr(colorterm, "24bit")))
        return ColourDepth::Truecolor;
    if ((term && std::strstr(term, "256")) || terminfo_colours >= 256)
        return ColourDepth::Indexed256;
    if (terminfo_colours < 8) return ColourDepth::Mono;
    return ColourDepth::Ansi16;
}

// The nearest cube colour is found channel by channel, then the 24 greys compete with it. For
// 170,170,170 the cube offers 175 (index 145, distance 75) and the ramp 168 (distance 12), so the
// result is 248. On a tie the cube entry stays.
uint8_t nearest_256(Rgb c) {
    const int r = nearest_level(c.r), g = nearest_level(c.g), b = nearest_level(c.b);
    const Rgb cube{cube_levels[r], cube_levels[g], cube_levels[b]};
    int best_index = 16 + 36 * r + 6 * g + b;
    int best = distance2(c, cube);
    for (int i = 0; i < 24; ++i) {
        const uint8_t v = static_cast<uint8_t>(8 + 10 * i);
        const int d = distance2(c, Rgb{v, v, v});
        if (d < best) {
            best = d;
            best_index = 232 + i;
        }
    }
    return static_cast<uint8_t>(best_index);
}

uint8_t nearest_text_colour(Rgb c) {
    int best_index = 0;
    int best = distance2(c, text_palette[0]);
    for (int i = 1; i < 16; ++i) {
        const int d = distance2(c, text_palette[i]);
        if (d < best) {
            best = d;
            best_index = i;
        }
    }
    return static_cast<uint8_t>(best_index);
}

// The masks keep the palette lookups within its 16 entries. RGB and number are set together so
// that the cell shows the same colour at every depth.
TermCell text_cell(char32_t ch, uint8_t fg, uint8_t bg, bool blink) {
    TermCell cell;
    cell.ch = ch;
    cell.fg16 = fg & 15;
    cell.bg16 = bg & 15;
    cell.fg = text_palette[cell.fg16];
    cell.bg = text_palette[cell.bg16];
    cell.blink = blink;
    return cell;
}

// Discards the old contents, but leaves the cursor fields as they were.
void TermFrame::resize(int c, int r) {
    cols = c;
    rows = r;
    TermCell blank;
    blank.plain = true;
    cells.assign(static_cast<size_t>(c) * r, blank);
}

// Each byte fills one cell, so the text has to be ASCII; a multi-byte character would be spread
// over several cells.
void TermFrame::put_plain(int row, int col, const std::string& ascii) {
    if (row < 0 || row >= rows) return;
    for (size_t i = 0; i < ascii.size() && col + static_cast<int>(i) < cols; ++i) {
        // Text starting left of the frame loses only its hidden part: "abc" at column -2 shows "c"
        // in column 0.
        if (col + static_cast<int>(i) < 0) continue;
        TermCell& cell = at(row, col + static_cast<int>(i));
        // Starting from a fresh cell drops any colours or blink left by what was drawn here
        // before.
        cell = TermCell{};
        cell.plain = true;
        cell.ch = static_cast<unsigned char>(ascii[i]);
    }
}

namespace {

// Brightness weighted 3:6:1 and not divided by 10, since it is only compared with other results of
// this function.
int grey(Rgb c) { return 3 * c.r + 6 * c.g + c.b; }

// The letters 80h-9Ah of code page 437 (Ç to Ü) without their accents.
constexpr char latin_letters[] = "CueaaaaceeeiiiAAEaAooouuyOU";

}  // namespace

char32_t ascii_for(char32_t ch) {
    if (ch < 0x80) return ch;
    switch (ch) {
        case 0x2500:
        case 0x2504:
        case 0x2508:
        case 0x254C:
            return '-';
        case 0x2550:
            return '=';
        case 0x2502:
        case 0x2506:
        case 0x250A:
        case 0x254E:
        case 0x2551:
            return '|';
        case 0x2591:
            return '.';
        case 0x2592:
            return ':';
        case 0x2593:
        case 0x2588:
        case 0x25A0:
            return '#';
        case 0x2191:
        case 0x25B2:
            return '^';
        case 0x2193:
        case 0x25BC:
            return 'v';
        case 0x2192:
        case 0x25BA:
            return '>';
        case 0x2190:
        case 0x25C4:
            return '<';
        case 0x2195:
            return '|';
        case 0x2194:
            return '-';
        case 0x00B1:
            return '+';
        case 0x2265:
            return '>';
        case 0x2264:
            return '<';
        case 0x00F7:
            return '/';
        case 0x00B0:
            return 'o';
        case 0x00B7:
        case 0x2219:
            return '.';
        case 0x2022:
            return '*';
        case 0x2248:
            return '~';
        case 0x2261:
            return '=';
        case 0x00A0:
            return ' ';
        case 0x00E1:
            return 'a';
        case 0x00ED:
            return 'i';
        case 0x00F3:
            return 'o';
        case 0x00FA:
            return 'u';
        case 0x00F1:
            return 'n';
        case 0x00D1:
            return 'N';
        case 0x00DF:
            return 's';
        default:
            break;
    }
    // These ranges also cover characters handled in the switch, such as the straight lines and
    // shades, so they must come after it.
    if (ch >= 0x2500 && ch <= 0x257F) return '+';  // corners, tees, crossings
    if (ch >= 0x2580 && ch <= 0x259F) return '#';  // the other block elements
    // The position in the string is the offset from code 80h, so the letters must stay in code
    // page order.
    for (int i = 0; latin_letters[i]; ++i)
        if (cp437_to_unicode(static_cast<uint8_t>(0x80 + i)) == ch) return latin_letters[i];
    return '?';
}

// Begins with 0, which resets all attributes, so the result never depends on the cell written
// before. A plain cell needs nothing more.
std::string sgr_for(const TermCell& cell, ColourDepth depth) {
    std::string s = "0";
    if (cell.plain) return s;
    if (cell.blink) s += ";5";
    if (depth == ColourDepth::Mono) {
        // Light on dark as the terminal's own, dark on light reversed,
        // bright text bold.
        if (grey(cell.bg) > grey(cell.fg)) s += ";7";
        else if (cell.fg16 >= 8) s += ";1";
        return s;
    }
    s += ';';
    append_colour(s, false, cell.fg, cell.fg16, depth);
    s += ';';
    append_colour(s, true, cell.bg, cell.bg16, depth);
    return s;
}

namespace {

// A blank shows no foreground: it can be written with the colours in force
// when their background is its own, which saves a colour change at every
// gap between words.
bool pen_fits(const TermCell& pen, const TermCell& cell, ColourDepth depth) {
    // Plain cells use the terminal's own colours, whose values are unknown here, so a plain cell
    // fits only a plain pen, even when it is blank.
    if (pen.plain || cell.plain) return pen.plain == cell.plain;
    // Without colours a blank's foreground can decide its reverse video.
    if (depth == ColourDepth::Mono) return sgr_for(pen, depth) == sgr_for(cell, depth);
    if (pen.blink != cell.blink) return false;
    const bool same_bg = pen.bg.r == cell.bg.r && pen.bg.g == cell.bg.g && pen.bg.b == cell.bg.b &&
                         pen.bg16 == cell.bg16;
    if (!same_bg) return false;
    if (cell.ch == U' ') return true;
    return pen.fg.r == cell.fg.r && pen.fg.g == cell.fg.g && pen.fg.b == cell.fg.b &&
           pen.fg16 == cell.fg16;
}

}  // namespace

void term_diff(const TermFrame* before, const TermFrame& after, ColourDepth depth, std::string& out,
               Charset charset) {
    const bool full = !before || before->cols != after.cols || before->rows != after.rows;
    // Hide the cursor while drawing, so it does not flicker across the screen.
    out += "\x1b[?25l";
    // Attributes are reset before the clear because many terminals erase with the current
    // background colour.
    if (full) out += "\x1b[0m\x1b[H\x1b[2J";
    TermCell pen;  // colours in force
    bool pen_known = false;
    bool pen_plain = true;         // the terminal's default colours are in force
    int at_row = -1, at_col = -1;  // where the terminal's cursor is; -1: unknown
    for (int r = 0; r < after.rows; ++r) {
        for (int c = 0; c < after.cols; ++c) {
            const TermCell& cell = after.at(r, c);
            if (!full && before->at(r, c) == cell) continue;
            if (full && cell.plain && cell.ch == U' ') continue;  // already cleared
            // Writing a character moves the cursor one column on, so a run of changed cells needs
            // a single move. The next row always gets its own, so nothing relies on line wrapping.
            if (r != at_row || c != at_col) move_to(out, r, c);
            if (!pen_known || !pen_fits(pen, cell, depth)) {
                out += "\x1b[";
                out += sgr_for(cell, depth);
                out += 'm';
                // The pen changes only when colours are sent. After a blank that merely fitted, it
                // still holds the foreground really in force, which the next letter is compared
                // with.
                pen = cell;
                pen_known = true;
                pen_plain = cell.plain;
            }
            // Codes below 20h would act as control characters on the terminal, so they are shown
            // as blanks.
            const char32_t ch = cell.ch < 0x20 ? U' ' : cell.ch;
            append_utf8(out, charset == Charset::Ascii ? ascii_for(ch) : ch);
            at_row = r;
            at_col = c + 1;
        }
    }
    // Leaves the terminal in its default colours, so that later output does not inherit those of
    // the last cell.
    if (pen_known && !pen_plain) out += "\x1b[0m";
    // A cursor that is off or lies outside the frame stays hidden, as set at the start.
    if (after.cursor_on && after.cursor_row >= 0 && after.cursor_row < after.rows &&
        after.cursor_col >= 0 && after.cursor_col < after.cols) {
        move_to(out, after.cursor_row, after.cursor_col);
        // Blinking block or blinking underline, as the adapter's cursor blinks.
        out += after.cursor_block ? "\x1b[1 q" : "\x1b[3 q";
        out += "\x1b[?25h";
    }
}
