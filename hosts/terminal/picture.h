// The mode-4 picture on a terminal, through libchafa: sixel or kitty
// graphics at full resolution, else Unicode block symbols in the cells, with
// the character rows of the picture drawn as text where the symbols would
// make them unreadable. No chafa type leaves picture.cpp.
#ifndef TAVREK_HOSTS_TERMINAL_PICTURE_H
#define TAVREK_HOSTS_TERMINAL_PICTURE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "hosts/terminal/term_frame.h"
#include "pc/render.h"

enum class GraphicsProtocol : uint8_t { Symbols, Sixel, Kitty };

// The characters the picture is drawn with in symbols: sextants (2 x 3 dots
// a cell, Unicode 13), quadrants (2 x 2), half blocks (1 x 2), or ASCII
// letters and punctuation for terminals without any of them.
enum class SymbolSet : uint8_t { Sextant, Quadrant, Half, Ascii };

// TAVREK_TERMINAL_SYMBOLS: sextant, quadrant, half or ascii; false for
// anything else.
bool symbol_set_from_name(const char* name, SymbolSet& set);
const char* symbol_set_name(SymbolSet set);

// The character grid of the CGA graphics screen: 40 x 25 cells of 8 x 8.
inline constexpr int picture_text_cols = 40;
inline constexpr int picture_text_rows = 25;

// What a cell of that grid holds, read back from its pixels.
struct PictureTextCell {
    enum class Kind : uint8_t { Picture, Blank, Glyph };
    Kind kind = Kind::Picture;
    uint8_t ch = ' ';  // CP437 code of the glyph
    uint8_t fg = 0;    // picture colour numbers
    uint8_t bg = 0;
};

// A letter or digit drawn anywhere, off the character grid (the chart's
// labels, scale and marks): its top-left pixel, code and colour; `sideways`
// when drawn a quarter turn counter-clockwise, to read upward: a number
// along a column, whose characters come one under the other, each 8 pixels
// above the one before, and which is only kept whole ("5.07").
struct PictureGlyph {
    int x = 0, y = 0;
    uint8_t ch = 0;
    uint8_t colour = 0;
    bool sideways = false;
    uint64_t pattern = 0;  // its pixels in the 8 x 8 window, bit 63 top left
    int rows_shown = 8;    // fewer where text written after it covers its foot
};

struct PictureText {
    PictureTextCell cells[picture_text_rows][picture_text_cols];
    // Each with no pixel of its colour around it; pixels of other colours
    // (a line drawn across a mark) may touch it. A number along a column is
    // also read where marks of its own colour cross it, as a whole number
    // only.
    std::vector<PictureGlyph> free_glyphs;
    // A row of text: glyphs and blanks only, with at least one letter,
    // digit or punctuation; or a row with at least two letters or digits
    // among the picture (a prompt written across a line of the chart).
    bool row_is_text[picture_text_rows] = {};
    bool row_has_picture[picture_text_rows] = {};
    int text_end[picture_text_rows] = {};  // one past the row's last letter, digit or punctuation
};

// Recognises 8 x 8 glyphs drawn in one colour on one other colour.
class GlyphTable {
  public:
    // `glyphs`: 256 glyphs of 8 bytes in CP437 order; a second table (the
    // ROM's first 128, say) may be added; the first match of a pattern wins.
    void add(const uint8_t* glyphs, int count);
    bool find(uint64_t pattern, uint8_t& ch) const;
    // The same for glyphs turned a quarter turn counter-clockwise.
    bool find_sideways(uint64_t pattern, uint8_t& ch) const;
    // A letter or digit of at least 16 pixels drawn in `pattern` with lines
    // across it: none of its pixels on the background, at most 6 of them
    // drawn over in other colours (`covered`), at most `extra` more of its
    // colour; of several, the one that fits best. `sideways`: a digit or the
    // point turned as find_sideways reads them, of any size.
    bool find_within(uint64_t pattern, uint64_t covered, bool sideways, int extra, uint8_t& ch,
                     uint64_t& own) const;
    // Whether `ch`, a letter or digit of find_within's or the point turned,
    // lies in `pattern` as find_within sees it, whatever else is drawn there.
    bool fits(uint8_t ch, uint64_t pattern, uint64_t covered, bool sideways, uint64_t& own) const;
    // The one letter or digit whose top `rows` rows (4 to 7) are those of
    // `pattern`, where the rows below are gone.
    bool find_top(uint64_t pattern, int rows, uint8_t& ch) const;
    bool empty() const { return table_.empty(); }

  private:
    std::unordered_map<uint64_t, uint8_t> table_;
    std::unordered_map<uint64_t, uint8_t> sideways_;
    struct Mark {
        uint64_t pattern;
        int bits;
        uint8_t ch;
    };
    std::vector<Mark> marks_;       // letters and digits of at least 16 pixels
    std::vector<Mark> side_marks_;  // the digits and the point turned
    std::vector<Mark> alnum_;
};

// Reads back the character grid, and the letters and digits that stand
// alone on the background anywhere else.
void find_picture_text(const ScreenImage& image, const GlyphTable& glyphs, PictureText& out);

// Where the picture lies on the terminal, in cells.
struct PictureGeometry {
    int left = 0, top = 0, cols = 0, rows = 0;
};

// Where the picture goes, centred. In symbols the whole terminal where its
// shape lies between 4:3 and 8:5, else the largest area of the nearer of
// the two; in pixels the largest 4:3 area in the rows above the last one
// (so the image never scrolls the screen) and whole cells of `cell_w` x
// `cell_h` pixels.
PictureGeometry picture_geometry(int term_cols, int term_rows, int cell_w, int cell_h,
                                 GraphicsProtocol protocol);

// Symbols at this size leave an 8 x 8 character legible.
bool symbols_show_text(const PictureGeometry& g, SymbolSet set = SymbolSet::Sextant);

struct ChafaCanvas;

class PictureRenderer {
  public:
    PictureRenderer() = default;
    explicit PictureRenderer(SymbolSet set) : symbols_(set) {}
    ~PictureRenderer();
    PictureRenderer(const PictureRenderer&) = delete;
    PictureRenderer& operator=(const PictureRenderer&) = delete;

    // Draws the picture into `frame` at g as symbols and colours, the rest of
    // the frame black; text rows are laid over it where symbols_show_text is
    // false (from the picture's left edge, one cell a character; the rest of
    // a row that also holds picture keeps its symbols), and so are the free
    // glyphs, each in the cell under its centre.
    void draw_symbols(const ScreenImage& image, const PictureText& text, const PictureGeometry& g,
                      TermFrame& frame);

    // The escape sequence that shows the picture as an image of g.cols x
    // g.rows cells of cell_w x cell_h pixels at the cursor. The picture is
    // scaled (nearest pixel) to exactly that size first, so every pixel keeps
    // one of the screen's colours.
    std::string encode_pixels(const ScreenImage& image, GraphicsProtocol protocol,
                              const PictureGeometry& g, int cell_w, int cell_h);

    void set_symbols(SymbolSet set);

  private:
    SymbolSet symbols_ = SymbolSet::Sextant;
    ChafaCanvas* canvas_ = nullptr;
    int canvas_cols_ = 0, canvas_rows_ = 0;
    GraphicsProtocol canvas_protocol_ = GraphicsProtocol::Symbols;
    int canvas_cell_w_ = 0, canvas_cell_h_ = 0;

    void ensure_canvas(GraphicsProtocol protocol, int cols, int rows, int cell_w, int cell_h);
};

#endif
