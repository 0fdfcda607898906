#include "hosts/terminal/picture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <chafa.h>

#include "pc/cp437.h"

namespace {

constexpr int max_image_height = 1200;

uint64_t glyph_pattern(const uint8_t* rows8) {
    uint64_t p = 0;
    for (int i = 0; i < 8; ++i) p = (p << 8) | rows8[i];
    return p;
}

bool is_text_char(uint8_t ch) { return ch > 0x20 && ch < 0x7F; }

TermCell picture_cell(const ScreenImage& image, char32_t ch, uint8_t fg, uint8_t bg) {
    TermCell cell;
    cell.ch = ch;
    cell.fg = image.palette[fg & 15];
    cell.bg = image.palette[bg & 15];
    cell.fg16 = nearest_text_colour(cell.fg);
    cell.bg16 = nearest_text_colour(cell.bg);
    return cell;
}

// Chafa averages colours at the edges of a symbol; the screen has only its
// four, so each cell's colours snap back to the nearest of them.
uint8_t nearest_picture_colour(const ScreenImage& image, uint32_t packed) {
    const int r = (packed >> 16) & 0xFF, g = (packed >> 8) & 0xFF, b = packed & 0xFF;
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < 4; ++i) {
        const Rgb p = image.palette[i];
        const int d = (r - p.r) * (r - p.r) + (g - p.g) * (g - p.g) + (b - p.b) * (b - p.b);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

void put_rgba(std::vector<uint8_t>& out, int width, int x, int y, Rgb c) {
    uint8_t* p = &out[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 255;
}

std::vector<uint8_t> rgba_scaled(const ScreenImage& image, int width, int height) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>(static_cast<int64_t>(y) * image.height / height);
        for (int x = 0; x < width; ++x) {
            const int sx = static_cast<int>(static_cast<int64_t>(x) * image.width / width);
            put_rgba(out, width, x, y,
                     image.palette[image.pixels[static_cast<size_t>(sy) * image.width + sx] & 15]);
        }
    }
    return out;
}

// The chart's lines are one pixel wide, thinner than a symbol's dot at
// terminal sizes: scaled down plainly they vanish. So the picture is first
// reduced to the dots of the symbols' grid (2 x 3 a cell for sextants), where a dot takes
// the most frequent colour other than the background that its pixels hold,
// then laid out at chafa's 8 x 8 pixels a cell.
struct Dots {
    int across, down;  // dots a cell
};

Dots dots_of(SymbolSet set) {
    switch (set) {
        case SymbolSet::Quadrant:
            return {2, 2};
        case SymbolSet::Half:
            return {1, 2};
        case SymbolSet::Sextant:
        case SymbolSet::Ascii:
            break;
    }
    return {2, 3};
}

std::vector<uint8_t> rgba_for_symbols(const ScreenImage& image, int cols, int rows, Dots cell) {
    const int dots_w = cols * cell.across, dots_h = rows * cell.down;
    std::vector<uint8_t> dots(static_cast<size_t>(dots_w) * dots_h, 0);
    for (int dy = 0; dy < dots_h; ++dy) {
        const int y0 = dy * image.height / dots_h;
        const int y1 = std::max(y0 + 1, (dy + 1) * image.height / dots_h);
        for (int dx = 0; dx < dots_w; ++dx) {
            const int x0 = dx * image.width / dots_w;
            const int x1 = std::max(x0 + 1, (dx + 1) * image.width / dots_w);
            int count[16] = {};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    ++count[image.pixels[static_cast<size_t>(y) * image.width + x] & 15];
            int best = 0;
            for (int i = 1; i < 16; ++i)
                if (count[i] > 0 && (best == 0 || count[i] >= count[best])) best = i;
            dots[static_cast<size_t>(dy) * dots_w + dx] = static_cast<uint8_t>(best);
        }
    }
    const int width = cols * 8, height = rows * 8;
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            put_rgba(out, width, x, y,
                     image.palette[dots[static_cast<size_t>(y * cell.down / 8) * dots_w +
                                        x * cell.across / 8]]);
        }
    return out;
}

}  // namespace

namespace {

// A glyph turned a quarter turn counter-clockwise, as the graphics layer
// draws rotation 6: its row r becomes column r, its column c row 7 - c.
uint64_t turned_pattern(const uint8_t* rows8) {
    uint8_t turned[8] = {};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (rows8[r] & (0x80 >> c)) turned[7 - c] |= static_cast<uint8_t>(0x80 >> r);
    return glyph_pattern(turned);
}

}  // namespace

void GlyphTable::add(const uint8_t* glyphs, int count) {
    // Printable ASCII first: where two codes share a pattern, the text wins.
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < count; ++c) {
            if ((pass == 0) != (c >= 0x20 && c < 0x7F)) continue;
            table_.emplace(glyph_pattern(glyphs + 8 * c), static_cast<uint8_t>(c));
            // Sideways only digits and the point: the numbers along a column.
            if (std::isdigit(c) || c == '.') {
                const uint64_t turned = turned_pattern(glyphs + 8 * c);
                sideways_.emplace(turned, static_cast<uint8_t>(c));
                side_marks_.push_back(
                    Mark{turned, __builtin_popcountll(turned), static_cast<uint8_t>(c)});
            }
            const uint64_t p = glyph_pattern(glyphs + 8 * c);
            const int bits = __builtin_popcountll(p);
            if (c < 0x80 && std::isalnum(c) && bits >= 16)
                marks_.push_back(Mark{p, bits, static_cast<uint8_t>(c)});
            if (c < 0x80 && std::isalnum(c))
                alnum_.push_back(Mark{p, bits, static_cast<uint8_t>(c)});
        }
}

bool GlyphTable::find_top(uint64_t pattern, int rows, uint8_t& ch) const {
    if (rows < 4 || rows > 7) return false;
    const uint64_t mask = ~uint64_t{0} << (64 - 8 * rows);
    if (__builtin_popcountll(pattern & mask) < 8) return false;
    int found = 0;
    for (const Mark& m : alnum_)
        if ((m.pattern & mask) == (pattern & mask)) {
            if (found++ && m.ch != ch) return false;  // not one glyph's
            ch = m.ch;
        }
    return found > 0;
}

bool GlyphTable::find_within(uint64_t pattern, uint64_t covered, bool sideways, int extra,
                             uint8_t& ch, uint64_t& own) const {
    // The best fit, not the first: a 3 lies inside an 8, an F inside an E.
    int best = -65;
    for (const Mark& m : sideways ? side_marks_ : marks_) {
        if ((m.pattern & ~(pattern | covered)) != 0) continue;
        const int shown = __builtin_popcountll(m.pattern & pattern);
        if (shown < m.bits - 6) continue;
        const int more = __builtin_popcountll(pattern & ~m.pattern);
        if (more > extra || shown - more <= best) continue;
        best = shown - more;
        ch = m.ch;
        own = m.pattern & pattern;
    }
    return best > -65;
}

bool GlyphTable::fits(uint8_t ch, uint64_t pattern, uint64_t covered, bool sideways,
                      uint64_t& own) const {
    for (const Mark& m : sideways ? side_marks_ : marks_)
        if (m.ch == ch && (m.pattern & ~(pattern | covered)) == 0 &&
            __builtin_popcountll(m.pattern & pattern) >= m.bits - 6) {
            own = m.pattern & pattern;
            return true;
        }
    return false;
}

bool GlyphTable::find(uint64_t pattern, uint8_t& ch) const {
    const auto it = table_.find(pattern);
    if (it == table_.end()) return false;
    ch = it->second;
    return true;
}

bool GlyphTable::find_sideways(uint64_t pattern, uint8_t& ch) const {
    const auto it = sideways_.find(pattern);
    if (it == sideways_.end()) return false;
    ch = it->second;
    return true;
}

namespace {

// A number along a column as the chart writes it ("5.07", one to three
// digits, the point, two digits), read upward.
bool whole_number(const std::string& text) {
    const size_t point = text.find('.');
    return point != std::string::npos && point >= 1 && point <= 3 && text.size() == point + 3 &&
           std::all_of(
               text.begin(), text.end(),
               [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)); }) &&
           text.find('.', point + 1) == std::string::npos;
}

// Anything else read sideways was read wrong or in part, and stays picture.
void keep_whole_numbers(std::vector<PictureGlyph>& glyphs) {
    std::vector<bool> keep(glyphs.size(), true);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (!glyphs[i].sideways) continue;
        // The run through glyph i: the same column and colour, 8 apart.
        std::vector<size_t> run;
        for (size_t j = 0; j < glyphs.size(); ++j)
            if (glyphs[j].sideways && glyphs[j].x == glyphs[i].x &&
                glyphs[j].colour == glyphs[i].colour)
                run.push_back(j);
        std::sort(run.begin(), run.end(),
                  [&](size_t a, size_t b) { return glyphs[a].y > glyphs[b].y; });  // bottom first
        std::string text;
        bool steps = true;
        for (size_t k = 0; k < run.size(); ++k) {
            text += static_cast<char>(glyphs[run[k]].ch);
            if (k > 0) steps = steps && glyphs[run[k - 1]].y - glyphs[run[k]].y == 8;
        }
        if (!steps || !whole_number(text)) keep[i] = false;
    }
    size_t n = 0;
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (keep[i]) glyphs[n++] = glyphs[i];
    glyphs.resize(n);
}

// The 8 x 8 window at (x, y) of a picture of 8-pixel runs (bit 7 first).
uint64_t window_at(const std::vector<uint8_t>& runs, int w, int x, int y) {
    uint64_t p = 0;
    for (int k = 0; k < 8; ++k) p = (p << 8) | runs[static_cast<size_t>(y + k) * w + x];
    return p;
}

// A number along a column whose top glyph, its last decimal, lies at (x,
// y), read downward: two digits, the point, one to three digits, with lines,
// a circle and a letter of its colour across them. A digit may have up to
// 16 more pixels of its colour in its window; the point, four pixels that
// a circle easily buries, any number. Empty when it does not read so.
struct NumberReading {
    int fit = 0;  // pixels of the glyphs less the others of their colour
    std::vector<PictureGlyph> glyphs;
};

NumberReading read_number_down(const GlyphTable& glyphs, const std::vector<uint8_t>& lit,
                               const std::vector<uint8_t>& any_lit, int w, int h, uint8_t colour,
                               int x, int y) {
    NumberReading r;
    for (int k = 0; k < 6 && y + 8 * k + 8 <= h; ++k) {
        const int gy = y + 8 * k;
        const uint64_t p = window_at(lit, w, x, gy);
        const uint64_t covered = window_at(any_lit, w, x, gy) & ~p;
        uint8_t ch = '.';
        uint64_t own = 0;
        const bool found = k == 2 ? glyphs.fits('.', p, covered, true, own)
                                  : glyphs.find_within(p, covered, true, 16, ch, own);
        if (!found || (k != 2 && ch == '.')) break;
        r.fit += __builtin_popcountll(own) - __builtin_popcountll(p & ~own);
        r.glyphs.push_back(PictureGlyph{x, gy, ch, colour, true, own});
    }
    if (r.glyphs.size() < 4) r.glyphs.clear();
    return r;
}

// Where lines, a circle and a letter of its colour cross a number, no digit
// of it reads whole and nothing seeds it. The chart writes every number in
// the same rows, a column apart: the rows of the numbers of `colour` in
// out[first..] are read at each place they leave free. Where there are
// none, every place is tried, and what is found lends its rows in turn. Of
// two readings that overlap, the one that fits better.
void read_numbers_in_rows(const GlyphTable& glyphs, const std::vector<uint8_t>& lit,
                          const std::vector<uint8_t>& any_lit, int w, int h, uint8_t colour,
                          std::vector<PictureGlyph>& out, size_t first) {
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> tops, columns;
        for (size_t i = first; i < out.size(); ++i) {
            if (!out[i].sideways) continue;
            columns.push_back(out[i].x);
            bool top = true;  // no glyph of its number above it
            for (size_t j = first; j < out.size() && top; ++j)
                top = !(out[j].sideways && out[j].x == out[i].x && out[j].y < out[i].y);
            if (top) tops.push_back(out[i].y);
        }
        if (pass == 1 && tops.empty()) return;
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        std::vector<NumberReading> readings;
        for (int x = 0; x + 8 <= w; ++x) {
            if (std::any_of(columns.begin(), columns.end(),
                            [&](int c) { return std::abs(c - x) < 8; }))
                continue;
            auto read_at = [&](int y) {
                NumberReading r = read_number_down(glyphs, lit, any_lit, w, h, colour, x, y);
                if (!r.glyphs.empty()) readings.push_back(std::move(r));
            };
            for (int y : tops) read_at(y);
            if (tops.empty())
                for (int y = 0; y + 32 <= h; ++y)
                    if (__builtin_popcountll(window_at(lit, w, x, y)) >= 8) read_at(y);
        }
        std::stable_sort(
            readings.begin(), readings.end(),
            [](const NumberReading& a, const NumberReading& b) { return a.fit > b.fit; });
        std::vector<const NumberReading*> kept;
        for (const NumberReading& r : readings) {
            auto overlaps = [&](const NumberReading* k) {
                return std::abs(k->glyphs.front().x - r.glyphs.front().x) < 8 &&
                       k->glyphs.front().y < r.glyphs.back().y + 8 &&
                       r.glyphs.front().y < k->glyphs.back().y + 8;
            };
            if (std::none_of(kept.begin(), kept.end(), overlaps)) kept.push_back(&r);
        }
        for (const NumberReading* r : kept)
            out.insert(out.end(), r->glyphs.begin(), r->glyphs.end());
        if (!tops.empty()) return;
    }
}

// Letters and digits anywhere: an 8 x 8 window whose pixels of one colour
// make a glyph, with no pixel of that colour in the ring of pixels around
// it (inside a drawing a window can look like a letter by chance). Pixels of
// the other colours are passed over: a line may cross a mark. Sideways, only
// digits, and the point between two of them.
void find_free_glyphs(const ScreenImage& image, const GlyphTable& glyphs, const PictureText& grid,
                      std::vector<PictureGlyph>& out) {
    out.clear();
    const int w = image.width, h = image.height;
    if (w < 8 || h < 8) return;
    std::vector<uint8_t> lit(static_cast<size_t>(w) * h, 0);
    // any[y][x]: the same for every colour but the background.
    std::vector<uint8_t> any_lit(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        unsigned acc = 0;
        for (int x = w - 1; x >= 0; --x) {
            acc = (acc >> 1) | ((image.pixels[static_cast<size_t>(y) * w + x] & 15) ? 0x80u : 0u);
            any_lit[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(acc);
        }
    }
    // The pixels looked at: the screen's, then with a number along a column
    // taken out, to find the marks beside it.
    const uint8_t* src = image.pixels.data();
    std::vector<uint8_t> work;
    auto pixel = [&](int x, int y) { return src[static_cast<size_t>(y) * w + x] & 15; };
    for (uint8_t colour = 1; colour < 16; ++colour) {
        src = image.pixels.data();
        // lit[y][x]: the 8 pixels from x on of this colour, bit 7 first.
        bool any = false;
        auto light = [&] {
            for (int y = 0; y < h; ++y) {
                unsigned acc = 0;
                for (int x = w - 1; x >= 0; --x) {
                    const bool on = pixel(x, y) == colour;
                    any = any || on;
                    acc = (acc >> 1) | (on ? 0x80u : 0u);
                    lit[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(acc);
                }
            }
        };
        light();
        if (!any) continue;
        auto lit_at = [&](int x, int y) -> bool {
            return x >= 0 && y >= 0 && x < w && y < h && pixel(x, y) == colour;
        };
        const size_t first = out.size();
        auto found_at = [&](int x, int y) {
            for (size_t j = first; j < out.size(); ++j)
                if (out[j].x == x && out[j].y == y) return true;
            return false;
        };
        // Windows from (x0, y0) to before (x1, y1); `again`: a second look,
        // for what the first did not find.
        auto scan = [&](int x0, int y0, int x1, int y1, bool again) {
            for (int y = std::max(0, y0); y + 8 <= std::min(h, y1 + 8) && y < y1; ++y)
                for (int x = std::max(0, x0); x + 8 <= w && x < x1; ++x) {
                    if (again && found_at(x, y)) continue;
                    if (lit[static_cast<size_t>(y) * w + x] == 0 &&
                        lit[static_cast<size_t>(y + 1) * w + x] == 0)
                        continue;  // most windows
                    uint64_t p = 0;
                    for (int i = 0; i < 8; ++i)
                        p = (p << 8) | lit[static_cast<size_t>(y + i) * w + x];
                    uint8_t ch = 0;
                    bool sideways = false;
                    uint64_t own = p;
                    // Text written across its foot (a prompt over the index
                    // scale): what is left of the glyph above the text row.
                    const int r = (y + 7) / 8;
                    const int shown = 8 * r - y;
                    if (shown >= 4 && shown < 8 && grid.row_is_text[r] &&
                        x + 8 <=
                            8 * (grid.row_has_picture[r] ? grid.text_end[r] : picture_text_cols)) {
                        const uint64_t top = p & (~uint64_t{0} << (64 - 8 * shown));
                        bool clear = true;  // nothing of its colour just above
                        for (int i = -1; i <= 8 && clear; ++i) clear = !lit_at(x + i, y - 1);
                        if (clear && !lit_at(x - 1, y) && !lit_at(x + 8, y) &&
                            glyphs.find_top(top, shown, ch))
                            out.push_back(PictureGlyph{x, y, ch, colour, false, top, shown});
                        continue;
                    }
                    // A mark with a line of its colour across or beside it may
                    // touch its ring a few times; a glyph on its own may not.
                    int ring_allowed = 0;
                    if (!glyphs.find(p, ch) || !std::isalnum(ch)) {
                        if (glyphs.find_sideways(p, ch) && std::isdigit(ch)) {
                            // Only a whole number is kept: a line may touch it.
                            sideways = true;
                            ring_allowed = 3;
                        } else if (uint64_t covered = 0; [&] {
                                       for (int i = 0; i < 8; ++i)
                                           covered = (covered << 8) |
                                                     any_lit[static_cast<size_t>(y + i) * w + x];
                                       covered &= ~p;
                                       return __builtin_popcountll(p) >= 10 &&
                                              glyphs.find_within(p, covered, false, 5, ch, own);
                                   }()) {
                            ring_allowed = 6;
                        } else {
                            continue;
                        }
                    } else {
                        ring_allowed = __builtin_popcountll(p) >= 16 ? 6 : 0;
                    }
                    // Already read as a cell of a text row.
                    if (x % 8 == 0 && y % 8 == 0 && grid.row_is_text[y / 8]) continue;
                    // A number reading upward touches its neighbours above and
                    // below: only its sides count.
                    int ring = 0;
                    for (int i = -1; i <= 8 && ring <= ring_allowed; ++i)
                        ring += (sideways ? 0 : lit_at(x + i, y - 1) + lit_at(x + i, y + 8)) +
                                (i >= 0 && i < 8 ? lit_at(x - 1, y + i) + lit_at(x + 8, y + i) : 0);
                    if (ring > ring_allowed) continue;
                    if (again && sideways) continue;
                    out.push_back(PictureGlyph{x, y, ch, colour, sideways, own});
                }
        };
        scan(0, 0, w, h, false);
        // A number along a column grows from the digits read whole: up and
        // down, a glyph's height at a time, through its point and the
        // digits that a line of its colour crosses.
        auto has_at = [&](int x, int y) {
            for (size_t j = first; j < out.size(); ++j)
                if (out[j].sideways && out[j].x == x && out[j].y == y) return true;
            return false;
        };
        for (size_t i = first; i < out.size(); ++i) {
            if (!out[i].sideways) continue;
            const int x = out[i].x;
            for (int step : {-8, 8})
                for (int y = out[i].y + step; y >= 0 && y + 8 <= h && !has_at(x, y); y += step) {
                    const uint64_t p = window_at(lit, w, x, y);
                    uint8_t ch = 0;
                    uint64_t own = 0;
                    if (!glyphs.find_within(p, window_at(any_lit, w, x, y) & ~p, true, 8, ch, own))
                        break;
                    out.push_back(PictureGlyph{x, y, ch, colour, true, own});
                }
        }
        keep_whole_numbers(out);
        read_numbers_in_rows(glyphs, lit, any_lit, w, h, colour, out, first);
        // A mark beside a number shares pixels with it: look again around
        // each number, without it.
        bool numbers = false;
        for (size_t i = first; i < out.size(); ++i) numbers = numbers || out[i].sideways;
        if (!numbers) continue;
        work = image.pixels;
        for (size_t i = first; i < out.size(); ++i)
            if (out[i].sideways)
                for (int k = 0; k < 64; ++k)
                    if ((out[i].pattern >> (63 - k)) & 1)
                        work[static_cast<size_t>(out[i].y + k / 8) * w + out[i].x + k % 8] = 0;
        src = work.data();
        light();
        const size_t end = out.size();
        for (size_t i = first; i < end; ++i)
            if (out[i].sideways) scan(out[i].x - 8, out[i].y - 8, out[i].x + 9, out[i].y + 9, true);
    }
    keep_whole_numbers(out);
    std::sort(out.begin(), out.end(), [](const PictureGlyph& a, const PictureGlyph& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
}

}  // namespace

void find_picture_text(const ScreenImage& image, const GlyphTable& glyphs, PictureText& out) {
    out = PictureText{};
    const int rows = std::min(picture_text_rows, image.height / 8);
    const int cols = std::min(picture_text_cols, image.width / 8);
    for (int r = 0; r < rows; ++r) {
        bool any_text = false, any_picture = false;
        int alnum = 0;
        for (int c = 0; c < cols; ++c) {
            int count[16] = {};
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ++count[image.pixels[static_cast<size_t>(8 * r + y) * image.width + 8 * c + x] &
                            15];
            int colours[16], n = 0;
            for (int i = 0; i < 16; ++i)
                if (count[i]) colours[n++] = i;
            PictureTextCell& cell = out.cells[r][c];
            if (n == 1) {
                cell.kind = PictureTextCell::Kind::Blank;
                cell.bg = static_cast<uint8_t>(colours[0]);
                continue;
            }
            if (n == 2) {
                // Text is drawn on black: try the other colour as the glyph
                // first, else the rarer one.
                const int a = colours[0], b = colours[1];  // a < b
                const bool a_first = a != 0 && count[a] < count[b];
                const int fg1 = a_first ? a : b, bg1 = a_first ? b : a;
                const int order[2][2] = {{fg1, bg1}, {bg1, fg1}};
                for (const auto& [fg, bg] : order) {
                    uint64_t p = 0;
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 8; ++x)
                            p = (p << 1) |
                                ((image.pixels[static_cast<size_t>(8 * r + y) * image.width +
                                               8 * c + x] &
                                  15) == fg);
                    uint8_t ch = 0;
                    if (glyphs.find(p, ch)) {
                        cell.kind = PictureTextCell::Kind::Glyph;
                        cell.ch = ch;
                        cell.fg = static_cast<uint8_t>(fg);
                        cell.bg = static_cast<uint8_t>(bg);
                        break;
                    }
                }
            }
            if (cell.kind == PictureTextCell::Kind::Picture) any_picture = true;
            if (cell.kind == PictureTextCell::Kind::Glyph && is_text_char(cell.ch))
                out.text_end[r] = c + 1;
            if (cell.kind == PictureTextCell::Kind::Glyph && is_text_char(cell.ch)) {
                any_text = true;
                if (std::isalnum(cell.ch)) ++alnum;
            }
        }
        out.row_has_picture[r] = any_picture;
        out.row_is_text[r] = (any_text && !any_picture) || alnum >= 2;
    }
    find_free_glyphs(image, glyphs, out, out.free_glyphs);
}

PictureGeometry picture_geometry(int term_cols, int term_rows, int cell_w, int cell_h,
                                 GraphicsProtocol protocol) {
    PictureGeometry g;
    if (cell_w <= 0 || cell_h <= 0) {
        cell_w = 1;
        cell_h = 2;  // the usual terminal cell, twice as high as wide
    }
    if (protocol == GraphicsProtocol::Symbols) {
        // Symbols have no pixels to keep square: any shape from the
        // monitor's 4:3 to the screen's own 8:5 (320 x 200 square pixels)
        // reads as the chart, so the whole terminal is used where its
        // shape lies between them.
        const double shape = static_cast<double>(term_cols) * cell_w / (term_rows * cell_h);
        g.cols = term_cols;
        g.rows = term_rows;
        if (shape > 8.0 / 5.0)
            g.cols = static_cast<int>(term_rows * 8.0 * cell_h / (5.0 * cell_w) + 0.5);
        else if (shape < 4.0 / 3.0)
            g.rows = static_cast<int>(term_cols * 3.0 * cell_w / (4.0 * cell_h) + 0.5);
    } else {
        const int avail_w = term_cols * cell_w;
        const int avail_h = std::max(1, term_rows - 1) * cell_h;
        // However large the terminal says it is, an image of at most
        // 1600 x 1200 pixels: more shows nothing the screen's 320 x 200 has not.
        const int w = std::min({avail_w, avail_h * 4 / 3, max_image_height * 4 / 3});
        const int h = w * 3 / 4;
        g.cols = std::max(1, w / cell_w);
        g.rows = std::max(1, h / cell_h);
    }
    g.cols = std::max(1, g.cols);
    g.rows = std::max(1, std::min(g.rows, term_rows));
    g.left = std::max(0, (term_cols - g.cols) / 2);
    g.top = protocol == GraphicsProtocol::Symbols ? std::max(0, (term_rows - g.rows) / 2) : 0;
    return g;
}

bool symbols_show_text(const PictureGeometry& g, SymbolSet set) {
    // An 8 x 8 glyph needs 8 x 8 dots: 4 x 3 sextant cells, say.
    const Dots d = dots_of(set);
    return g.cols * d.across >= 8 * picture_text_cols && g.rows * d.down >= 8 * picture_text_rows;
}

bool symbol_set_from_name(const char* name, SymbolSet& set) {
    for (SymbolSet s : {SymbolSet::Sextant, SymbolSet::Quadrant, SymbolSet::Half, SymbolSet::Ascii})
        if (std::strcmp(name, symbol_set_name(s)) == 0) {
            set = s;
            return true;
        }
    return false;
}

const char* symbol_set_name(SymbolSet set) {
    switch (set) {
        case SymbolSet::Quadrant:
            return "quadrant";
        case SymbolSet::Half:
            return "half";
        case SymbolSet::Ascii:
            return "ascii";
        case SymbolSet::Sextant:
            break;
    }
    return "sextant";
}

void PictureRenderer::set_symbols(SymbolSet set) {
    if (set == symbols_) return;
    symbols_ = set;
    if (canvas_) chafa_canvas_unref(canvas_);
    canvas_ = nullptr;
}

namespace {

// The pixels of what draw_symbols writes as text, as background: the free
// glyphs' own, and the cells of the text rows' text.
void erase_text(ScreenImage& image, const PictureText& text) {
    auto px = [&](int x, int y) -> uint8_t& {
        return image.pixels[static_cast<size_t>(y) * image.width + x];
    };
    for (const PictureGlyph& glyph : text.free_glyphs)
        for (int i = 0; i < 8 && glyph.y + i < image.height; ++i)
            for (int j = 0; j < 8 && glyph.x + j < image.width; ++j)
                if ((glyph.pattern >> (63 - 8 * i - j)) & 1) px(glyph.x + j, glyph.y + i) = 0;
    const int rows = std::min(picture_text_rows, image.height / 8);
    const int cols = std::min(picture_text_cols, image.width / 8);
    for (int r = 0; r < rows; ++r) {
        if (!text.row_is_text[r]) continue;
        const int end = text.row_has_picture[r] ? std::min(text.text_end[r], cols) : cols;
        for (int c = 0; c < end; ++c) {
            const PictureTextCell& t = text.cells[r][c];
            if (t.kind == PictureTextCell::Kind::Picture) continue;
            for (int y = 8 * r; y < 8 * r + 8; ++y)
                for (int x = 8 * c; x < 8 * c + 8; ++x) px(x, y) = t.bg;
        }
    }
}

}  // namespace

PictureRenderer::~PictureRenderer() {
    if (canvas_) chafa_canvas_unref(canvas_);
}

void PictureRenderer::ensure_canvas(GraphicsProtocol protocol, int cols, int rows, int cell_w,
                                    int cell_h) {
    if (canvas_ && protocol == canvas_protocol_ && cols == canvas_cols_ && rows == canvas_rows_ &&
        cell_w == canvas_cell_w_ && cell_h == canvas_cell_h_)
        return;
    if (canvas_) chafa_canvas_unref(canvas_);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, cols, rows);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    if (protocol == GraphicsProtocol::Symbols) {
        chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
        chafa_canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_MEDIAN);
        ChafaSymbolMap* map = chafa_symbol_map_new();
        unsigned tags = CHAFA_SYMBOL_TAG_SPACE;
        switch (symbols_) {
            case SymbolSet::Sextant:
                tags |= CHAFA_SYMBOL_TAG_SEXTANT;
                [[fallthrough]];
            case SymbolSet::Quadrant:
                tags |= CHAFA_SYMBOL_TAG_QUAD;
                [[fallthrough]];
            case SymbolSet::Half:
                tags |= CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF;
                break;
            case SymbolSet::Ascii:
                tags |= CHAFA_SYMBOL_TAG_ASCII;
                break;
        }
        chafa_symbol_map_add_by_tags(map, static_cast<ChafaSymbolTags>(tags));
        chafa_canvas_config_set_symbol_map(config, map);
        chafa_symbol_map_unref(map);
    } else {
        chafa_canvas_config_set_cell_geometry(config, cell_w, cell_h);
        chafa_canvas_config_set_pixel_mode(config, protocol == GraphicsProtocol::Sixel
                                                       ? CHAFA_PIXEL_MODE_SIXELS
                                                       : CHAFA_PIXEL_MODE_KITTY);
    }
    canvas_ = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    canvas_protocol_ = protocol;
    canvas_cols_ = cols;
    canvas_rows_ = rows;
    canvas_cell_w_ = cell_w;
    canvas_cell_h_ = cell_h;
}

namespace {

// The marks of a column that symbols blur into one smudge: the observed
// index's cross (white), the process average's circle (magenta) and the
// best-estimate bar (cyan), found by their shapes as the chart draws them
// at 320 x 200 and taken out of `image`. The bar and the circle are looked
// for as `drawn`, before the text was taken out of it: a number or a letter
// over them shares their pixels.
struct ColumnMark {
    int x0, x1, y;  // pixels across, and the row of the centre
    char32_t ch;
    uint8_t colour;
};

std::vector<ColumnMark> take_column_marks(const ScreenImage& drawn, ScreenImage& image) {
    std::vector<ColumnMark> marks;
    const int w = image.width, h = image.height;
    auto px = [&](int x, int y) -> uint8_t& {
        return image.pixels[static_cast<size_t>(y) * w + x];
    };
    auto was = [&](int x, int y) { return drawn.pixels[static_cast<size_t>(y) * w + x] & 15; };
    // The bar, 60 units against the end bars' 40: a run of cyan 10 to 14
    // pixels long, the cross and the average line drawn over it counted in.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            if (was(x, y) != 1) {
                ++x;
                continue;
            }
            int end = x, cyan = 0, lines = 0;
            for (int k = x; k < w && was(k, y) != 0 && (was(k, y) != 2 || ++lines <= 8); ++k)
                if (was(k, y) == 1) {
                    end = k + 1;
                    ++cyan;
                }
            if (end - x >= 10 && end - x <= 14 && cyan >= 6) {
                marks.push_back(ColumnMark{x, end - 1, y, U'\u2550', 1});
                for (int k = x; k < end; ++k)
                    if (px(k, y) == 1) px(k, y) = 0;
            }
            x = std::max(end, x + 1);
        }
    // The circle, 9 pixels across: its ring with the line of its colour
    // through the middle, boxes, crosses, letters and numbers drawn over it
    // up to half of it.
    static constexpr int ring[9][2] = {{-1, 1}, {-2, 2}, {-3, 3}, {-4, 4}, {-4, 4},
                                       {-4, 4}, {-3, 3}, {-2, 2}, {-1, 1}};
    std::vector<std::pair<int, int>> circles;
    for (int cy = 4; cy + 4 < h; ++cy)
        for (int cx = 4; cx + 4 < w; ++cx) {
            int own = 0, over = 0;
            for (int r = 0; r < 9; ++r) {
                const int y = cy - 4 + r;
                const int a = ring[r][0], b = ring[r][1];
                const bool flat = r == 0 || r == 8;
                for (int dx = a; dx <= b; dx += flat ? 1 : b - a) {
                    const int c = was(cx + dx, y);
                    own += c == 2;
                    over += c != 0 && c != 2;
                }
            }
            if (own < 10 || own + over != 20) continue;
            int hollow = 0;
            for (int dy : {-2, 2})
                for (int dx : {-2, 2}) hollow += was(cx + dx, cy + dy) != 2;
            if (hollow >= 2) circles.emplace_back(cx, cy);
        }
    for (const auto& [cx, cy] : circles) {
        marks.push_back(ColumnMark{cx, cx, cy, U'o', 2});
        for (int r = 0; r < 9; ++r) {
            const int a = ring[r][0], b = ring[r][1];
            for (int dx = a; dx <= b; ++dx)
                if (r == 0 || r == 8 || dx == a || dx == b)
                    if (px(cx + dx, cy - 4 + r) == 2) px(cx + dx, cy - 4 + r) = 0;
        }
    }
    // The cross: two white diagonals 7 or 8 pixels across and 8 to 10
    // high, corner to corner, with little white between them. The next
    // month's average line may cross it and a T share pixels with it: its
    // shape tells it, not its outline.
    struct Cross {
        int x0, y0, across, down, fit;
    };
    std::vector<Cross> crosses;
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
    auto white = [&](int x, int y) { return inside(x, y) && was(x, y) == 3; };
    // Where diagonal `d` (0 falling, 1 rising) of a cross lies in row i, and
    // where it has its white pixel there, within one pixel: -1 for none, -2
    // where another colour is drawn over it.
    auto diagonal_x = [](const Cross& c, int d, int i) {
        const int step = (i * c.across + c.down / 2) / c.down;
        return d == 0 ? c.x0 + step : c.x0 + c.across - step;
    };
    auto on_diagonal = [&](const Cross& c, int d, int i) {
        const int at = diagonal_x(c, d, i);
        for (int x : {at, at - 1, at + 1})
            if (white(x, c.y0 + i)) return x;
        return inside(at, c.y0 + i) && was(at, c.y0 + i) != 0 ? -2 : -1;
    };
    for (int y0 = 0; y0 + 8 <= h; ++y0)
        for (int x0 = 0; x0 + 7 <= w; ++x0) {
            if (!white(x0, y0)) continue;
            for (int across = 6; across <= 7; ++across)
                for (int down = 7; down <= 9; ++down) {
                    Cross c{x0, y0, across, down, 0};
                    const int x1 = x0 + across;
                    // The ends of the diagonals, where they were drawn from.
                    if (!inside(x1, y0 + down) || was(x1, y0) == 0 || was(x0, y0 + down) == 0 ||
                        was(x1, y0 + down) == 0)
                        continue;
                    // On the line counts twice as much as beside it.
                    int hits = 0, over = 0;
                    bool broken = false;
                    for (int i = 0; i <= down; ++i)
                        for (int d = 0; d < 2; ++d) {
                            const int at = on_diagonal(c, d, i);
                            hits += (at >= 0) + (at == diagonal_x(c, d, i));
                            over += at == -2;
                            broken = broken || at == -1;
                        }
                    if (broken || over > 4) continue;
                    // Between the diagonals: the four triangles, nearly empty.
                    int between = 0;
                    for (int i = 1; i < down; ++i) {
                        const int a = diagonal_x(c, 0, i), b = diagonal_x(c, 1, i);
                        const int lo = std::min(a, b) - 1, hi = std::max(a, b) + 1;
                        for (int x = x0; x <= x1; ++x)
                            between += (x < lo || x > hi || (x > lo + 2 && x < hi - 2)) &&
                                       white(x, y0 + i);
                    }
                    if (between > 3) continue;
                    c.fit = hits - between;
                    crosses.push_back(c);
                }
        }
    std::stable_sort(crosses.begin(), crosses.end(),
                     [](const Cross& a, const Cross& b) { return a.fit > b.fit; });
    std::vector<Cross> kept;
    for (const Cross& c : crosses) {
        const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const Cross& k) {
            return k.x0 <= c.x0 + c.across && c.x0 <= k.x0 + k.across && k.y0 <= c.y0 + c.down &&
                   c.y0 <= k.y0 + k.down;
        });
        if (overlaps) continue;
        kept.push_back(c);
        marks.push_back(
            ColumnMark{c.x0 + c.across / 2, c.x0 + c.across / 2, c.y0 + c.down / 2, U'X', 3});
        for (int i = 0; i <= c.down; ++i)
            for (int d = 0; d < 2; ++d)
                if (const int x = on_diagonal(c, d, i); x >= 0 && px(x, c.y0 + i) == 3)
                    px(x, c.y0 + i) = 0;
    }
    return marks;
}

}  // namespace

void PictureRenderer::draw_symbols(const ScreenImage& image, const PictureText& text,
                                   const PictureGeometry& g, TermFrame& frame) {
    const TermCell black = picture_cell(image, U' ', 0, 0);
    std::fill(frame.cells.begin(), frame.cells.end(), black);
    frame.cursor_on = false;
    const bool overlay = !symbols_show_text(g, symbols_);
    // What is drawn as text is left out of the symbols: its remains beside
    // the letters would only blur them.
    const ScreenImage* shown = &image;
    ScreenImage without_text;
    std::vector<ColumnMark> marks;
    if (overlay) {
        without_text = image;
        erase_text(without_text, text);
        marks = take_column_marks(image, without_text);
        shown = &without_text;
    }
    ensure_canvas(GraphicsProtocol::Symbols, g.cols, g.rows, 0, 0);
    const std::vector<uint8_t> rgba = rgba_for_symbols(*shown, g.cols, g.rows, dots_of(symbols_));
    chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), g.cols * 8,
                                 g.rows * 8, g.cols * 8 * 4);
    for (int y = 0; y < g.rows && g.top + y < frame.rows; ++y)
        for (int x = 0; x < g.cols && g.left + x < frame.cols; ++x) {
            gint fg = 0, bg = 0;
            const gunichar ch = chafa_canvas_get_char_at(canvas_, x, y);
            chafa_canvas_get_colors_at(canvas_, x, y, &fg, &bg);
            frame.at(g.top + y, g.left + x) =
                picture_cell(image, ch ? static_cast<char32_t>(ch) : U' ',
                             nearest_picture_colour(image, static_cast<uint32_t>(fg)),
                             nearest_picture_colour(image, static_cast<uint32_t>(bg)));
        }
    if (!overlay) return;
    // Each cell holds one character of the overlay: what is read first
    // keeps its cell, and a letter or mark whose cell is taken goes beside
    // it, to the nearer side in its row first, then above or below.
    std::vector<uint8_t> used(static_cast<size_t>(frame.rows) * frame.cols, 0);
    auto put = [&](int row, int col, char32_t ch, uint8_t colour) {
        frame.at(row, col) = picture_cell(image, ch, colour, 0);
        used[static_cast<size_t>(row) * frame.cols + col] = 1;
    };
    auto is_free = [&](int row, int col) {
        return row >= g.top && row < g.top + g.rows && row < frame.rows && col >= g.left &&
               col < g.left + g.cols && col < frame.cols &&
               !used[static_cast<size_t>(row) * frame.cols + col];
    };
    // At twice the picture's pixels, (x2, y2): the centre of what is placed.
    auto place = [&](int x2, int y2, char32_t ch, uint8_t colour) {
        const int across = x2 * g.cols, down = y2 * g.rows;
        const int per_col = 2 * image.width, per_row = 2 * image.height;
        const int col = g.left + across / per_col, row = g.top + down / per_row;
        const int side = 2 * (across % per_col) >= per_col ? 1 : -1;
        const int updown = 2 * (down % per_row) >= per_row ? 1 : -1;
        for (const auto& [dr, dc] :
             {std::pair{0, 0}, {0, side}, {0, -side}, {updown, 0}, {-updown, 0}})
            if (is_free(row + dr, col + dc)) {
                put(row + dr, col + dc, ch, colour);
                return;
            }
    };
    // A number along a column across the cells under the middle of it, to
    // be read as it is meant.
    for (size_t i = 0; i < text.free_glyphs.size(); ++i) {
        const PictureGlyph& first = text.free_glyphs[i];
        if (!first.sideways) continue;
        bool seen = false;  // the run's top glyph comes first (sorted by y)
        for (size_t j = 0; j < i && !seen; ++j)
            seen = text.free_glyphs[j].sideways && text.free_glyphs[j].x == first.x &&
                   text.free_glyphs[j].colour == first.colour;
        if (seen) continue;
        std::u32string number;
        int bottom = first.y;
        for (const PictureGlyph& gl : text.free_glyphs)
            if (gl.sideways && gl.x == first.x && gl.colour == first.colour) {
                number.insert(number.begin(), cp437_to_unicode(gl.ch));
                bottom = std::max(bottom, gl.y);
            }
        // Down the column, one character a row, centred on the number's
        // middle: across the row it would run into its neighbours' numbers,
        // which stand only a few cells apart.
        const int n = static_cast<int>(number.size());
        const int col = g.left + (2 * first.x + 8) * g.cols / (2 * image.width);
        const int row = g.top + (first.y + bottom + 8) * g.rows / (2 * image.height) - (n - 1) / 2;
        for (int k = 0; k < n; ++k)
            if (is_free(row + k, col))
                put(row + k, col, number[static_cast<size_t>(k)], first.colour);
    }
    // Every letter in the cell under its centre.
    for (const PictureGlyph& glyph : text.free_glyphs)
        if (!glyph.sideways)
            place(2 * glyph.x + 8, 2 * glyph.y + glyph.rows_shown, cp437_to_unicode(glyph.ch),
                  glyph.colour);
    // The marks in the reverse of the order the chart draws them, what lies
    // on top first: the cross, the circle, the bar (in the cells left).
    for (const char32_t kind : {U'X', U'o', U'\u2550'})
        for (const ColumnMark& m : marks) {
            if (m.ch != kind) continue;
            if (m.x0 == m.x1) {
                place(2 * m.x0 + 1, 2 * m.y + 1, m.ch, m.colour);
                continue;
            }
            const int row = g.top + (2 * m.y + 1) * g.rows / (2 * image.height);
            const int c0 = g.left + (2 * m.x0 + 1) * g.cols / (2 * image.width);
            const int c1 = g.left + (2 * m.x1 + 1) * g.cols / (2 * image.width);
            for (int c = c0; c <= c1; ++c)
                if (is_free(row, c)) put(row, c, m.ch, m.colour);
        }
    for (int r = 0; r < picture_text_rows; ++r) {
        if (!text.row_is_text[r]) continue;
        const int band_top = g.top + r * g.rows / picture_text_rows;
        const int band_end = std::max(band_top + 1, g.top + (r + 1) * g.rows / picture_text_rows);
        // Among picture, only the text's own stretch is replaced.
        const bool keep_picture = text.row_has_picture[r];
        const int end = keep_picture ? text.text_end[r] : g.cols;
        for (int y = band_top; y < band_end && y < frame.rows; ++y)
            for (int x = 0; x < end && x < g.cols && g.left + x < frame.cols; ++x) {
                if (y != band_top && keep_picture) break;
                TermCell cell = black;
                if (y == band_top && x < picture_text_cols) {
                    const PictureTextCell& t = text.cells[r][x];
                    const char32_t ch =
                        t.kind == PictureTextCell::Kind::Glyph ? cp437_to_unicode(t.ch) : U' ';
                    cell =
                        picture_cell(image, ch, t.kind == PictureTextCell::Kind::Picture ? 0 : t.fg,
                                     t.kind == PictureTextCell::Kind::Picture ? 0 : t.bg);
                }
                frame.at(y, g.left + x) = cell;
            }
    }
}

std::string PictureRenderer::encode_pixels(const ScreenImage& image, GraphicsProtocol protocol,
                                           const PictureGeometry& g, int cell_w, int cell_h) {
    const int width = g.cols * cell_w, height = g.rows * cell_h;
    ensure_canvas(protocol, g.cols, g.rows, cell_w, cell_h);
    const std::vector<uint8_t> rgba = rgba_scaled(image, width, height);
    chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), width,
                                 height, width * 4);
    // The fallback description knows every sequence; whether the terminal
    // takes them was decided by the caller.
    ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    GString* s = chafa_canvas_print(canvas_, info);
    std::string out(s->str, s->len);
    g_string_free(s, TRUE);
    chafa_term_info_unref(info);
    return out;
}
