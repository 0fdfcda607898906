// The pieces of the terminal front end: the cell diff (read back through
// libvterm, as a terminal would show it), colours, keys, the text found in
// the graphics screen, and the sixel and kitty images decoded again.
#include <gtest/gtest.h>

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "hosts/terminal/picture.h"
#include "hosts/terminal/term_frame.h"
#include "hosts/terminal/term_keys.h"
#include "pc/cp437.h"
#include "pc/fonts.h"
#include "pc/render.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

#include <curses.h>  // last: its macros must not reach the headers above

namespace {

// A terminal that has been sent the bytes, as libvterm sees it.
class VirtualTerminal {
  public:
    // Rows come first here, as libvterm wants them, while TermFrame::resize takes the columns
    // first: a 25 by 80 terminal pairs with resize(80, 25).
    VirtualTerminal(int rows, int cols) : vt_(vterm_new(rows, cols)) {
        // UTF-8 has to be on before the first bytes arrive, or the three bytes of a frame
        // character would not be read as one character in one cell.
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    // The screen belongs to the VTerm and goes with it, so screen_ is not freed on its own.
    ~VirtualTerminal() { vterm_free(vt_); }
    // Bytes add to what the terminal already shows, pen and cursor included, so a diff can be fed
    // after the frame it was made against.
    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        return c;
    }
    Rgb fg(int row, int col) const { return rgb(cell(row, col).fg); }
    Rgb bg(int row, int col) const { return rgb(cell(row, col).bg); }
    // libvterm leaves 0, not a space, in a cell that was never written, so a comparison with U' '
    // also shows that the blank was really sent.
    char32_t ch(int row, int col) const { return cell(row, col).chars[0]; }
    VTermPos cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }

  private:
    VTerm* vt_;
    VTermScreen* screen_;

    // Taken by value because the conversion rewrites its argument in place, turning a palette
    // index into red, green and blue.
    Rgb rgb(VTermColor c) const {
        vterm_screen_convert_color_to_rgb(screen_, &c);
        return Rgb{c.rgb.red, c.rgb.green, c.rgb.blue};
    }
};

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Character and foreground follow r + c and the background follows r, so a cell drawn one place
// off shows up. Cell (3, 5) has the sum 8: letter 'I', foreground 8, background 3. Sums divisible
// by 7 give blanks.
TermFrame sample_frame() {
    TermFrame f;
    f.resize(80, 25);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            f.at(r, c) = text_cell(
                (r + c) % 7 == 0 ? U' '
                                 : cp437_to_unicode(static_cast<uint8_t>('A' + (r + c) % 26)),
                static_cast<uint8_t>((r + c) % 16), static_cast<uint8_t>(r % 8), false);
    f.at(0, 0) = text_cell(cp437_to_unicode(0xC9), 14, 1, false);  // a frame corner
    f.cursor_on = true;
    // The cursor rests inside row 22, not after the last cell, so drawing the cells alone does not
    // leave it there.
    f.cursor_row = 22;
    f.cursor_col = 37;
    return f;
}

// An ASSERT in a void helper ends only the helper: the first wrong cell stops the comparison, with
// its row and column in the trace, and the calling test goes on.
void expect_shows(const VirtualTerminal& vt, const TermFrame& f) {
    for (int r = 0; r < f.rows; ++r)
        for (int c = 0; c < f.cols; ++c) {
            const TermCell& want = f.at(r, c);
            SCOPED_TRACE(testing::Message() << "row " << r << " col " << c);
            ASSERT_EQ(vt.ch(r, c), want.ch);
            if (want.ch != U' ') {  // a blank shows no foreground
                ASSERT_TRUE(same(vt.fg(r, c), want.fg));
            }
            ASSERT_TRUE(same(vt.bg(r, c), want.bg));
        }
}

// Characters written, not counting escape sequences.
int printed_chars(const std::string& out) {
    int n = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        // An escape without '[' is taken as two bytes long: the escape and the byte after it.
        if (c == 0x1B) {
            ++i;
            // A sequence opened by '[' runs up to its final byte, 0x40 to 0x7E. In "\x1b[4;6Hx"
            // the loop stops on the 6, the step after it lands on the H, and counting resumes at
            // the x.
            if (i < out.size() && out[i] == '[') {
                while (i + 1 < out.size() && !(out[i + 1] >= 0x40 && out[i + 1] <= 0x7E)) ++i;
                ++i;
            }
            continue;
        }
        // UTF-8 continuation bytes (10xxxxxx) are left out, so '╔' with its three bytes counts
        // once. A control byte such as a carriage return would count as a character.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

TEST(TermDiff, FirstFrameDrawsEveryCellInItsColours) {
    const TermFrame f = sample_frame();
    std::string out;
    term_diff(nullptr, f, ColourDepth::Truecolor, out);
    VirtualTerminal vt(25, 80);
    vt.feed(out);
    expect_shows(vt, f);
    EXPECT_EQ(vt.cursor().row, 22);
    EXPECT_EQ(vt.cursor().col, 37);
    EXPECT_EQ(vt.ch(0, 0), U'╔');
}

TEST(TermDiff, RedrawsOnlyTheCellsThatChanged) {
    const TermFrame before = sample_frame();
    TermFrame after = before;
    after.at(3, 5) = text_cell(U'x', 15, 4, false);
    after.at(3, 6) = text_cell(U'y', 15, 4, false);
    // The bottom right corner: writing there can make a terminal wrap or scroll, which the
    // comparison of the whole screen below would show.
    after.at(24, 79) = text_cell(U'z', 0, 7, false);
    after.cursor_row = 3;
    after.cursor_col = 7;
    std::string first, second;
    term_diff(nullptr, before, ColourDepth::Truecolor, first);
    term_diff(&before, after, ColourDepth::Truecolor, second);
    // Three cells differ between the frames, so three characters may be written; moves and colour
    // changes are not counted.
    EXPECT_EQ(printed_chars(second), 3);
    VirtualTerminal vt(25, 80);
    vt.feed(first);
    // The diff holds only changes, so it is right only on a screen that already shows the first
    // frame.
    vt.feed(second);
    expect_shows(vt, after);
    EXPECT_EQ(vt.cursor().row, 3);
    EXPECT_EQ(vt.cursor().col, 7);

    std::string none;
    // Equal frames may still produce escape sequences, for the cursor for instance; only
    // characters are ruled out.
    term_diff(&after, after, ColourDepth::Truecolor, none);
    EXPECT_EQ(printed_chars(none), 0);
}

TEST(TermDiff, BlinkAndHiddenCursor) {
    TermFrame f = sample_frame();
    // Only this cell blinks. The check of its right neighbour shows that the attribute is switched
    // off again and does not run on along the row.
    f.at(13, 0) = text_cell(U'B', 14, 0, true);
    f.cursor_on = false;
    std::string out;
    term_diff(nullptr, f, ColourDepth::Truecolor, out);
    VirtualTerminal vt(25, 80);
    vt.feed(out);
    EXPECT_TRUE(vt.cell(13, 0).attrs.blink);
    EXPECT_FALSE(vt.cell(13, 1).attrs.blink);
    // This sequence makes the cursor visible, so a frame with cursor_on false must not contain it
    // anywhere.
    EXPECT_EQ(out.rfind("\x1b[?25h"), std::string::npos);
}

TEST(ColourDepth, FromTheEnvironment) {
    struct Case {
        const char* colorterm;
        const char* term;
        int colours;
        ColourDepth want;
    };
    // COLORTERM wins over a colour count of 8, and an empty one counts as unset. A name with
    // 256color is enough even when the count is -1, and sixteen million colours without COLORTERM
    // still give the 256-colour palette.
    const Case cases[] = {
        {"truecolor", "xterm-256color", 256, ColourDepth::Truecolor},
        {"24bit", "xterm", 8, ColourDepth::Truecolor},
        {nullptr, "xterm-256color", 256, ColourDepth::Indexed256},
        {"", "tmux-256color", -1, ColourDepth::Indexed256},
        {nullptr, "xterm-direct", 16777216, ColourDepth::Indexed256},
        {nullptr, "screen", 8, ColourDepth::Ansi16},
        {nullptr, "linux", 8, ColourDepth::Ansi16},
        {nullptr, "vt100", -1, ColourDepth::Mono},  // terminfo has no colours for it
        {"", "vt220", -2, ColourDepth::Mono},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.colorterm ? c.colorterm : "(unset)") << " " << c.term);
        EXPECT_EQ(colour_depth_from_env(c.colorterm, c.term, c.colours), c.want);
    }
}

TEST(Charset, AsciiStandInsAndNoColourAtAll) {
    const std::pair<char32_t, char32_t> cases[] = {
        {U'a', U'a'}, {U'╔', U'+'},      {U'═', U'='},  {U'║', U'|'},    {U'─', U'-'}, {U'┼', U'+'},
        {U'░', U'.'}, {U'▒', U':'},      {U'▓', U'#'},  {U'█', U'#'},    {U'▀', U'#'}, {U'↑', U'^'},
        {U'↓', U'v'}, {U'→', U'>'},      {U'←', U'<'},  {U'é', U'e'},    {U'Ü', U'U'}, {U'ñ', U'n'},
        {U'±', U'+'}, {U'\u00A0', U' '}, {U'丁', U'?'}, {U'🬭', U'?'},
    };
    for (const auto& [ch, want] : cases) EXPECT_EQ(ascii_for(ch), want) << uint32_t(ch);

    // Mono: the colours go, black on grey turns to reverse video, bright
    // text to bold; and the whole output is ASCII.
    TermFrame f;
    // One row of four columns: a bright frame corner, a reversed letter, a reversed blank and a
    // plain blank.
    f.resize(4, 1);
    f.at(0, 0) = text_cell(U'╔', 14, 1, false);
    f.at(0, 1) = text_cell(U'x', 0, 7, false);
    f.at(0, 2) = text_cell(U' ', 0, 7, false);
    f.at(0, 3) = text_cell(U' ', 7, 0, false);
    // Colour 14 is above 7, so it becomes bold (1); the blue background leaves no trace.
    EXPECT_EQ(sgr_for(f.at(0, 0), ColourDepth::Mono), "0;1");
    EXPECT_EQ(sgr_for(f.at(0, 1), ColourDepth::Mono), "0;7");
    std::string out;
    term_diff(nullptr, f, ColourDepth::Mono, out, Charset::Ascii);
    // The loop variable must be unsigned: where plain char is signed, bytes from 0x80 up would be
    // negative and pass the check.
    for (unsigned char c : out) EXPECT_LT(c, 0x80);
    EXPECT_EQ(out.find("38;"), std::string::npos);
    // The reversed blank is not written in the pen of the plain one after it.
    EXPECT_NE(out.find("\x1b[0;7mx \x1b[0m "), std::string::npos) << out;
}

TEST(Colours, TextPaletteInEachDepth) {
    struct Case {
        uint8_t colour;
        const char* sgr16;   // foreground, background in 16 colours
        const char* sgr256;  // nearest entries of the 256-colour palette
    };
    // CGA blue first; the terminal's red first. Brown becomes yellow.
    const Case cases[] = {
        {0, "0;30;40", "0;38;5;16;48;5;16"},     {1, "0;34;44", "0;38;5;19;48;5;19"},
        {4, "0;31;41", "0;38;5;124;48;5;124"},   {6, "0;33;43", "0;38;5;130;48;5;130"},
        {7, "0;37;47", "0;38;5;248;48;5;248"},   {8, "0;90;100", "0;38;5;240;48;5;240"},
        {14, "0;93;103", "0;38;5;227;48;5;227"}, {15, "0;97;107", "0;38;5;231;48;5;231"},
    };
    // In 16 colours the red and blue bits change places: 1 becomes 4 (34;44), and 6, binary 110,
    // becomes 3 (33;43). Colours from 8 up use the bright ranges at 90 and 100, so 14 gives
    // 93;103.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << int(c.colour));
        const TermCell cell = text_cell(U'x', c.colour, c.colour, false);
        EXPECT_EQ(sgr_for(cell, ColourDepth::Ansi16), c.sgr16);
        // Entries 16 to 231 are a 6x6x6 cube, 16 + 36 r + 6 g + b: 130 is red level 3, green level
        // 1, blue 0. The greys come from the ramp at 232 where it is nearer, as 240 and 248 do.
        EXPECT_EQ(sgr_for(cell, ColourDepth::Indexed256), c.sgr256);
        // The expected text is built from the palette itself, so this check follows a change of
        // palette while the two tables above would have to be edited.
        const Rgb p = text_palette[c.colour];
        EXPECT_EQ(sgr_for(cell, ColourDepth::Truecolor),
                  "0;38;2;" + std::to_string(p.r) + ";" + std::to_string(p.g) + ";" +
                      std::to_string(p.b) + ";48;2;" + std::to_string(p.r) + ";" +
                      std::to_string(p.g) + ";" + std::to_string(p.b));
    }
}

TEST(TermKeys, CursesResultsToBiosKeyWords) {
    struct Case {
        // Tells curses key codes from characters. The two number ranges overlap, so the code alone
        // would not do: KEY_UP has the same value as a letter beyond Latin-1.
        bool is_code;
        uint32_t code;
        bool alt;
        // Scan code in the high byte, character in the low byte: 0x1E61 is key 1Eh with 'a'. Keys
        // without a character, and letters with Alt, have 0 in the low byte.
        uint16_t word;
    };
    // Function keys come in blocks: F1 to F10 start at 3Bh, so F10 is 3Bh + 9 = 44h, while F12
    // lies apart at 86h. Curses numbers the shifted ones on from 13, 25 and 49. Alt with F7 gives
    // 68h + 6 = 6Eh, the same block that KEY_F(49) opens.
    const Case cases[] = {
        {false, 'a', false, 0x1E61},
        {false, 'A', false, 0x1E41},
        {false, '1', false, 0x0231},
        {false, '!', false, 0x0221},
        {false, '.', false, 0x342E},
        {false, ' ', false, 0x3920},
        {false, 13, false, 0x1C0D},
        {false, 27, false, 0x011B},
        {false, 127, false, 0x0E08},
        {false, 8, false, 0x0E08},
        {false, 9, false, 0x0F09},
        {false, 1, false, 0x1E01},
        {false, 'x', true, 0x2D00},
        {false, 'q', true, 0x1000},
        {false, 0xE9, false, 0x0082},  // é: CP437 82h, as Alt+keypad gives it
        {true, KEY_UP, false, 0x4800},
        {true, KEY_DOWN, false, 0x5000},
        {true, KEY_LEFT, false, 0x4B00},
        {true, KEY_RIGHT, false, 0x4D00},
        {true, KEY_HOME, false, 0x4700},
        {true, KEY_END, false, 0x4F00},
        {true, KEY_PPAGE, false, 0x4900},
        {true, KEY_NPAGE, false, 0x5100},
        {true, KEY_IC, false, 0x5200},
        {true, KEY_DC, false, 0x5300},
        {true, KEY_BACKSPACE, false, 0x0E08},
        {true, KEY_BTAB, false, 0x0F00},
        {true, static_cast<uint32_t>(KEY_F(1)), false, 0x3B00},
        {true, static_cast<uint32_t>(KEY_F(10)), false, 0x4400},
        {true, static_cast<uint32_t>(KEY_F(12)), false, 0x8600},
        {true, static_cast<uint32_t>(KEY_F(13)), false, 0x5400},  // Shift+F1
        {true, static_cast<uint32_t>(KEY_F(25)), false, 0x5E00},  // Ctrl+F1
        {true, static_cast<uint32_t>(KEY_F(49)), false, 0x6800},  // Alt+F1
        {true, static_cast<uint32_t>(KEY_F(7)), true, 0x6E00},    // Escape, F7: Alt+F7
        {true, KEY_SLEFT, false, 0x4B00},  // Shift changes nothing on the grey keys
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.is_code ? "key code " : "char ") << c.code << (c.alt ? " alt" : ""));
        const TermKeyAction a = term_key_action(c.is_code, c.code, c.alt);
        EXPECT_EQ(a.kind, TermKeyAction::Kind::Press);
        EXPECT_EQ(a.word, c.word);
    }
}

TEST(TermKeys, CtrlCInterruptsAndStrayCodesAreDropped) {
    const TermKeyAction ctrl_c = term_key_action(false, 3, false);
    EXPECT_EQ(ctrl_c.kind, TermKeyAction::Kind::Interrupt);
    // The interrupt still carries the key word, scan code 2Eh with character 3, so a caller can
    // also pass it on as a key.
    EXPECT_EQ(ctrl_c.word, 0x2E03);
    // Curses reports a change of window size through the same channel as keys, and it must not
    // turn into a key press.
    EXPECT_EQ(term_key_action(true, KEY_RESIZE, false).kind, TermKeyAction::Kind::None);
    EXPECT_EQ(term_key_action(false, 0x4E00, false).kind,
              TermKeyAction::Kind::None);  // 丁: not in CP437
}

// A mode-4 screen: the palette of the chart, text on character rows 0 and
// 1 drawn with the 8x8 glyphs, a one-pixel line on row 9, a filled box.
ScreenImage chart_like_screen() {
    ScreenImage img;
    img.width = 320;
    img.height = 200;
    img.graphics = true;
    // Pixels hold numbers 0 to 3 into this palette. Checks on a TermFrame see the resolved colours
    // instead, so picture colour 3 is compared with text_palette[7] there.
    img.palette[0] = text_palette[0];
    img.palette[1] = text_palette[3];
    img.palette[2] = text_palette[5];
    img.palette[3] = text_palette[7];
    img.pixels.assign(320 * 200, 0);
    // 79 is the last pixel line of character row 9 (72 to 79), the line on which '_' has its
    // stroke.
    for (int x = 45; x <= 273; ++x) img.pixels[79 * 320 + x] = 1;
    // This has to come before the text of row 24: the prompt then erases the border in its 16
    // cells, up to x = 127, and the rest up to x = 273 stays.
    for (int x = 45; x <= 273; ++x) img.pixels[196 * 320 + x] = 1;  // the border, under row 24
    // Glyphs fill their whole cell, background included, as the teletype draws them.
    auto text = [&](int row, int col, const char* s, uint8_t colour) {
        // The font has eight bytes for each character, top line first, with bit 0x80 as the
        // leftmost pixel.
        for (int i = 0; s[i]; ++i)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    img.pixels[(row * 8 + y) * 320 + (col + i) * 8 + x] =
                        (font_8x8[static_cast<uint8_t>(s[i]) * 8 + y] & (0x80 >> x)) ? colour : 0;
    };
    text(0, 0, "PERIOD 1: Defect Expectancy = 12", 3);
    text(1, 0, "Quit = q", 2);
    text(24, 0, "Press Any KEY...", 2);
    // Labels off the character grid, as the chart's column numbers are.
    for (int i = 0; i < 2; ++i)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (font_8x8[static_cast<uint8_t>("7A"[i]) * 8 + y] & (0x80 >> x))
                    img.pixels[(29 + y) * 320 + 150 + 18 * i + x] = 3;
    for (int y = 100; y < 150; ++y)
        for (int x = 100; x < 130; ++x) img.pixels[y * 320 + x] = 2;
    return img;
}

GlyphTable rom_glyphs() {
    GlyphTable t;
    // The same font that drew the screen, 256 glyphs in CP437 order, so a match yields a CP437
    // number and not a Unicode character.
    t.add(font_8x8, 256);
    return t;
}

TEST(PictureText, FindsTheCharacterRowsAndNotThePicture) {
    const ScreenImage img = chart_like_screen();
    PictureText text;
    find_picture_text(img, rom_glyphs(), text);
    EXPECT_TRUE(text.row_is_text[0]);
    EXPECT_TRUE(text.row_is_text[1]);
    EXPECT_FALSE(text.row_is_text[9]);   // the line, which matches '_' in places
    EXPECT_FALSE(text.row_is_text[13]);  // the box
    EXPECT_FALSE(text.row_is_text[5]);   // empty
    EXPECT_TRUE(text.row_is_text[24]);   // a prompt written across the border
    // A row can be both: text in columns 0 to 15 and border to the right of them.
    EXPECT_TRUE(text.row_has_picture[24]);
    // The end is exclusive: the prompt has 16 characters, the last of them in column 15.
    EXPECT_EQ(text.text_end[24], 16);
    std::string row0;
    for (int c = 0; c < 32; ++c) row0 += static_cast<char>(text.cells[0][c].ch);
    EXPECT_EQ(row0, "PERIOD 1: Defect Expectancy = 12");
    // The colour here is a picture palette number, not an RGB value.
    EXPECT_EQ(text.cells[0][0].fg, 3);
    // The labels are found where they are, and nothing in the box or lines.
    ASSERT_EQ(text.free_glyphs.size(), 2u);
    // The row y = 29 is no multiple of 8, so the labels straddle character rows 3 and 4 and can
    // only be found by a search off the grid.
    EXPECT_EQ(text.free_glyphs[0].ch, '7');
    EXPECT_EQ(text.free_glyphs[0].x, 150);
    EXPECT_EQ(text.free_glyphs[0].y, 29);
    EXPECT_EQ(text.free_glyphs[1].ch, 'A');
    EXPECT_EQ(text.free_glyphs[1].colour, 3);
    EXPECT_EQ(text.cells[1][0].fg, 2);
}

TEST(PictureSymbols, TextRowsReadableAndThinLinesKeptAt80x25) {
    const ScreenImage img = chart_like_screen();
    PictureText text;
    find_picture_text(img, rom_glyphs(), text);
    // Symbols need no pixel size for the cells, hence the zeros.
    const PictureGeometry g = picture_geometry(80, 25, 0, 0, GraphicsProtocol::Symbols);
    EXPECT_EQ(g.rows, 25);
    EXPECT_EQ(g.cols, 80);  // 8:5 in cells twice as high as wide
    EXPECT_FALSE(symbols_show_text(g));
    TermFrame frame;
    frame.resize(80, 25);
    PictureRenderer renderer;
    renderer.draw_symbols(img, text, g, frame);
    std::string row0;
    for (int c = 0; c < 32; ++c) append_utf8(row0, frame.at(0, g.left + c).ch);
    EXPECT_EQ(row0, "PERIOD 1: Defect Expectancy = 12");
    EXPECT_TRUE(same(frame.at(0, g.left).fg, text_palette[7]));
    EXPECT_TRUE(same(frame.at(1, g.left).fg, text_palette[5]));
    std::string row24;
    for (int c = 0; c < 16; ++c) append_utf8(row24, frame.at(24, g.left + c).ch);
    EXPECT_EQ(row24, "Press Any KEY...");
    // The labels in the cells under their centres.
    EXPECT_EQ(frame.at(33 * g.rows / 200, g.left + 154 * g.cols / 320).ch, U'7');
    // 33 and 172 are the glyph's corner (168, 29) plus 4, its centre: row 33 * 25 / 200 = 4,
    // column 172 * 80 / 320 = 43. The top offset is left out because it is 0 at this size.
    EXPECT_EQ(frame.at(33 * g.rows / 200, g.left + 172 * g.cols / 320).ch, U'A');
    // Right of the prompt the border is still drawn.
    const TermCell& border = frame.at(24, g.left + 200 * g.cols / 320);
    // Pixel 200 falls in column 50, well past the prompt's end at column 16 and inside the border,
    // which ends at pixel 273.
    EXPECT_NE(border.ch, U' ');
    EXPECT_TRUE(same(border.fg, text_palette[3]));
    // The one-pixel line (device row 79) leaves cyan marks along its row.
    const int line_row = 79 * g.rows / 200;
    int cyan = 0;
    // Columns 12 to 67 lie inside the line, which runs from pixel 45 to 273. That makes 56 cells,
    // of which more than 40 must show it, so a few gaps are allowed.
    for (int c = 12 * g.cols / 80; c < 68 * g.cols / 80; ++c) {
        const TermCell& cell = frame.at(line_row, g.left + c);
        if (cell.ch != U' ' && same(cell.fg, text_palette[3])) ++cyan;
    }
    EXPECT_GT(cyan, 40);
    // Inside the box: magenta.
    const TermCell& inside = frame.at(125 * g.rows / 200, g.left + 115 * g.cols / 320);
    // A filled cell may be a blank on a magenta background or a block in a magenta foreground.
    // Both look the same, so the test takes whichever colour is visible.
    EXPECT_TRUE(same(inside.ch == U' ' ? inside.bg : inside.fg, text_palette[5]));
}

// The chart's marks on the chart-like screen: a white T with a cyan line
// drawn across it after, and a magenta number reading upward along a
// column, as the chart writes a lower end below the plot, with a line across
// it and a mark at its foot.
ScreenImage chart_with_marks() {
    ScreenImage img = chart_like_screen();
    auto glyph = [&](int x, int y, char c, uint8_t colour, bool sideways) {
        // Only the set pixels are written, unlike the text of the base screen, so what lies under
        // a glyph stays visible between its strokes.
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k)
                if (font_8x8[static_cast<uint8_t>(c) * 8 + r] & (0x80 >> k)) {
                    // Sideways is a quarter turn to the left: the font's top line becomes the left
                    // edge, and its leftmost column (k = 0) lands at the bottom, y + 7.
                    const int px = sideways ? x + r : x + k, py = sideways ? y + 7 - k : y + r;
                    img.pixels[py * 320 + px] = colour;
                }
    };
    glyph(200, 120, 'T', 3, false);
    // Drawn after the T, so the line replaces the T's own pixels on its fifth line and the glyph
    // no longer matches exactly.
    for (int x = 190; x < 215; ++x) img.pixels[124 * 320 + x] = 1;
    const char* number = "0.25";  // reads upward from y = 180
    // Each character sits 8 pixels above the one before: '0' at y = 180, '.' at 172, '2' at 164
    // and '5' at 156.
    for (int k = 0; k < 4; ++k) glyph(60, 180 - 8 * k, number[k], 2, true);
    // A diagonal from (56, 160) to (65, 169). It enters the cell of the 2 at (60, 164) and has the
    // number's own colour, so colour cannot separate the two.
    for (int y = 160; y < 170; ++y) img.pixels[y * 320 + 56 + (y - 160)] = 2;  // across the 2
    // Its cell, x 54 to 61 and y 184 to 191, overlaps that of the '0' in columns 60 and 61.
    glyph(54, 184, 'T', 2, false);  // a mark that shares pixels with the number's foot
    return img;
}

TEST(PictureText, FindsMarksWithLinesAcrossAndNumbersReadingUpward) {
    const ScreenImage img = chart_with_marks();
    PictureText text;
    find_picture_text(img, rom_glyphs(), text);
    std::string marks, upward;
    for (const PictureGlyph& g : text.free_glyphs) {
        if (!g.sideways) marks += static_cast<char>(g.ch);
        // The finder gives the upper glyphs first, 5 then 2, '.' and 0; putting each in front
        // turns that into reading order.
        if (g.sideways) upward.insert(upward.begin(), static_cast<char>(g.ch));  // bottom first
        if (g.ch == 'T') {
            EXPECT_TRUE((g.x == 200 && g.y == 120) || (g.x == 54 && g.y == 184));
        }
    }
    EXPECT_EQ(marks, "7ATT");
    EXPECT_EQ(upward, "0.25");
}

// The picture read and drawn in symbols on an 80 x 25 terminal.
struct SymbolsAt80x25 {
    PictureText text;
    PictureGeometry g = picture_geometry(80, 25, 0, 0, GraphicsProtocol::Symbols);
    TermFrame frame;
    explicit SymbolsAt80x25(const ScreenImage& img) {
        find_picture_text(img, rom_glyphs(), text);
        frame.resize(80, 25);
        PictureRenderer renderer;
        renderer.draw_symbols(img, text, g, frame);
    }
};

TEST(PictureSymbols, TextLeavesNoFragmentsBesideIt) {
    const ScreenImage img = chart_with_marks();
    const SymbolsAt80x25 shown(img);
    const PictureText& text = shown.text;
    const PictureGeometry& g = shown.g;
    const TermFrame& frame = shown.frame;
    for (const PictureGlyph& glyph : text.free_glyphs) {
        if (glyph.sideways) continue;
        SCOPED_TRACE(testing::Message()
                     << "glyph " << glyph.ch << " at " << glyph.x << "," << glyph.y);
        const int col = g.left + (2 * glyph.x + 8) * g.cols / 640;
        const int row = g.top + (2 * glyph.y + 8) * g.rows / 400;
        EXPECT_EQ(frame.at(row, col).ch, cp437_to_unicode(glyph.ch));
        // The cells beside the letter: blank, or the line across the T.
        for (int dc : {-1, 1}) {
            const TermCell& beside = frame.at(row, col + dc);
            if (glyph.ch == 'T') {
                EXPECT_TRUE(beside.ch == U' ' || same(beside.fg, text_palette[3]));
                EXPECT_FALSE(same(beside.fg, text_palette[7]) && beside.ch != U' ');
            } else {
                EXPECT_EQ(beside.ch, U' ');
            }
        }
    }
    // The number down the cells of its column, centred on its middle, as it
    // reads: never across into a neighbour's.
    const int row = g.top + (156 + 188) * g.rows / 400;
    const int centre = g.left + (2 * 60 + 8) * g.cols / 640;
    std::string down;
    for (int r = row - 1; r < row + 3; ++r) append_utf8(down, frame.at(r, centre).ch);
    EXPECT_EQ(down, "0.25");
}

// Drawing as the chart does at 320 x 200: glyphs (sideways: a quarter turn
// counter-clockwise, reading upward), one-pixel lines, the process
// average's circle, the observed index's cross.
void draw_glyph(ScreenImage& img, int x, int y, char c, uint8_t colour, bool sideways) {
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k)
            if (font_8x8[static_cast<uint8_t>(c) * 8 + r] & (0x80 >> k))
                img.pixels[(sideways ? y + 7 - k : y + r) * 320 + (sideways ? x + r : x + k)] =
                    colour;
}

void draw_line(ScreenImage& img, int x0, int y0, int x1, int y1, uint8_t colour) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i)
        img.pixels[(y0 + (y1 - y0) * i / std::max(n, 1)) * 320 + x0 +
                   (x1 - x0) * i / std::max(n, 1)] = colour;
}

void draw_circle(ScreenImage& img, int cx, int cy) {
    static constexpr int half[9] = {1, 2, 3, 4, 4, 4, 3, 2, 1};
    for (int r = 0; r < 9; ++r)
        for (int dx = -half[r]; dx <= half[r]; ++dx)
            if (r == 0 || r == 8 || dx == -half[r] || dx == half[r])
                img.pixels[(cy - 4 + r) * 320 + cx + dx] = 2;
}

void draw_cross(ScreenImage& img, int x, int y) {
    draw_line(img, x - 3, y + 4, x + 4, y - 4, 3);
    draw_line(img, x + 4, y + 4, x - 3, y - 4, 3);
}

// Month 7 of docs/legend.sim at the foot of its column (x 167): its lower
// end, 5.53, written upward below the plot, its circle just above the
// bottom level, the average line coming down through both and going on to
// the next month, its true index pinned beside the number; all magenta.
// The next month's number, 5.47, stands clear of them. Over another column,
// a circle under a cross and a best-estimate bar, as month 1 has them.
ScreenImage chart_with_crossed_number(bool clear_number, bool crossed_number) {
    ScreenImage img = chart_like_screen();
    auto number = [&](int x, const char* text) {
        for (int k = 0; text[k]; ++k) draw_glyph(img, x, 180 - 8 * k, text[k], 2, true);
    };
    if (clear_number) number(181, "5.47");
    if (crossed_number) number(163, "5.53");
    draw_circle(img, 167, 182);
    draw_line(img, 150, 124, 167, 182, 2);
    draw_line(img, 167, 182, 180, 195, 2);
    draw_glyph(img, 157, 184, 'T', 2, false);
    for (int x = 57; x <= 67; ++x) img.pixels[68 * 320 + x] = 1;
    draw_circle(img, 62, 71);
    draw_cross(img, 62, 66);
    return img;
}

// The numbers read upward along columns, by their x.
std::map<int, std::string> numbers_read(const PictureText& text) {
    std::map<int, std::string> numbers;
    for (const PictureGlyph& g : text.free_glyphs)
        if (g.sideways) numbers[g.x].insert(numbers[g.x].begin(), static_cast<char>(g.ch));
    return numbers;
}

TEST(PictureText, ReadsANumberThatMarksOfItsColourCross) {
    struct Case {
        bool clear, crossed;
        std::map<int, std::string> want;
    } cases[] = {
        // In the rows of the number found whole.
        {true, true, {{163, "5.53"}, {181, "5.47"}}},
        // Alone: looked for at every place.
        {false, true, {{163, "5.53"}}},
        // The marks without a number: nothing read into them.
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clear << c.crossed);
        PictureText text;
        find_picture_text(chart_with_crossed_number(c.clear, c.crossed), rom_glyphs(), text);
        EXPECT_EQ(numbers_read(text), c.want);
        int pinned = 0;
        for (const PictureGlyph& g : text.free_glyphs) pinned += g.ch == 'T' && g.x == 157;
        EXPECT_EQ(pinned, 1);
    }
}

TEST(PictureText, ADigitCrossedReadsAsDrawnNotAsOneInsideIt) {
    // A 3 lies inside an 8: with a mark beside it (pixels of its colour in
    // its window) the 8 still reads 8.
    ScreenImage img = chart_like_screen();
    for (int k = 0; k < 4; ++k) draw_glyph(img, 100, 180 - 8 * k, "5.38"[k], 2, true);
    draw_line(img, 107, 157, 107, 159, 2);
    PictureText text;
    find_picture_text(img, rom_glyphs(), text);
    EXPECT_EQ(numbers_read(text), (std::map<int, std::string>{{100, "5.38"}}));
}

TEST(PictureSymbols, LettersAndMarksStepAsideFromEachOther) {
    const ScreenImage img = chart_with_crossed_number(true, true);
    PictureText text;
    find_picture_text(img, rom_glyphs(), text);
    // At 80 x 25, and at 40 x 25 where the pinned T falls in the cell of
    // the number's last digit.
    for (const PictureGeometry& g : {picture_geometry(80, 25, 0, 0, GraphicsProtocol::Symbols),
                                     PictureGeometry{0, 0, 40, 25}}) {
        SCOPED_TRACE(testing::Message() << g.cols << " x " << g.rows);
        TermFrame frame;
        frame.resize(g.cols, g.rows);
        PictureRenderer renderer;
        renderer.draw_symbols(img, text, g, frame);
        const int col = g.left + (2 * 163 + 8) * g.cols / 640;
        const int row = g.top + (156 + 180 + 8) * g.rows / 400 - 1;
        std::string down;
        for (int r = row; r < row + 4; ++r) append_utf8(down, frame.at(r, col).ch);
        EXPECT_EQ(down, "5.53");
        // Each mark once, in its colour, beside its place.
        auto count = [&](char32_t ch, int r0, int r1, int c0, int c1, Rgb colour) {
            int n = 0;
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    n += frame.at(r, c).ch == ch && same(frame.at(r, c).fg, colour);
            return n;
        };
        const int foot = g.top + (2 * 184 + 8) * g.rows / 400;
        EXPECT_EQ(count(U'T', foot - 1, foot + 1, col - 2, col + 1, text_palette[5]), 1);
        EXPECT_EQ(count(U'o', row, row + 4, col - 2, col + 2, text_palette[5]), 1);
        const int r1 = g.top + 66 * g.rows / 200, c1 = g.left + 62 * g.cols / 320;
        EXPECT_EQ(count(U'X', r1 - 1, r1 + 1, c1 - 2, c1 + 2, text_palette[7]), 1);
        EXPECT_EQ(count(U'o', r1 - 1, r1 + 1, c1 - 2, c1 + 2, text_palette[5]), 1);
        // The bar in the cells they leave, where there are any.
        if (g.cols >= 80) {
            EXPECT_GE(count(U'\u2550', r1 - 1, r1 + 1, c1 - 2, c1 + 2, text_palette[3]), 1);
        }
    }
}

TEST(PictureSymbols, MarksFoundWhereOthersTouchOrCoverThem) {
    ScreenImage img = chart_like_screen();
    // In the order the chart draws them. At x 202, a cross with its T
    // beside it, sharing pixels, as where the observed index lies near the
    // true one. At x 150, a best-estimate bar across its whisker with the
    // average line running along it for a few pixels. At x 132, a circle on
    // the standard line under all the others: its T, its box's end bar,
    // whisker and bar, the average line, its cross.
    for (int x = 100; x < 170; ++x) img.pixels[79 * 320 + x] = 1;
    draw_circle(img, 132, 78);
    draw_glyph(img, 193, 80, 'T', 3, false);
    draw_glyph(img, 123, 80, 'T', 3, false);
    struct Line {
        int x0, y0, x1, y1;
        uint8_t colour;
    };
    for (const Line& l :
         {Line{150, 100, 150, 130, 1}, Line{145, 115, 155, 115, 1}, Line{130, 110, 148, 115, 2},
          Line{148, 115, 151, 115, 2}, Line{128, 74, 136, 74, 1}, Line{132, 74, 132, 100, 1},
          Line{126, 81, 137, 81, 1}, Line{114, 79, 129, 79, 2}})
        draw_line(img, l.x0, l.y0, l.x1, l.y1, l.colour);
    draw_cross(img, 202, 80);
    draw_cross(img, 132, 83);
    // The foot of a line of text whose top row the prompt strip cleared:
    // no cross in it.
    for (int i = 0; i < 2; ++i) draw_glyph(img, 8 * i, 24, "Pk"[i], 3, false);
    for (int x = 0; x < 16; ++x) img.pixels[24 * 320 + x] = 0;
    const SymbolsAt80x25 shown(img);
    const PictureGeometry& g = shown.g;
    const TermFrame& frame = shown.frame;
    auto count = [&](char32_t ch, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int r = g.top + y0 * g.rows / 200; r <= g.top + y1 * g.rows / 200; ++r)
            for (int c = g.left + x0 * g.cols / 320; c <= g.left + x1 * g.cols / 320; ++c)
                n += frame.at(r, c).ch == ch;
        return n;
    };
    EXPECT_EQ(count(U'X', 196, 210, 74, 86), 1);
    EXPECT_EQ(count(U'T', 190, 206, 74, 90), 1);
    EXPECT_GE(count(U'\u2550', 140, 160, 113, 117), 2);
    EXPECT_EQ(count(U'o', 124, 140, 74, 82), 1);
    EXPECT_EQ(count(U'X', 124, 140, 79, 87), 1);
    EXPECT_EQ(count(U'X', 0, 40, 16, 40), 0);
}

// Colour number of the palette entry nearest to a decoded pixel.
int nearest_index(const ScreenImage& img, const uint8_t* rgb) {
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < 4; ++i) {
        // Squared distance is enough for a comparison. Nearest instead of equal leaves room for
        // the rounding of colours in the image format.
        const int dr = rgb[0] - img.palette[i].r, dg = rgb[1] - img.palette[i].g,
                  db = rgb[2] - img.palette[i].b;
        const int d = dr * dr + dg * dg + db * db;
        // On a tie the lower colour number stays.
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// Every decoded pixel has the colour of the screen pixel it scales from.
void expect_same_picture(const ScreenImage& img, int width, int height, const uint8_t* rgb,
                         int stride_bytes, int bytes_per_pixel) {
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Whole-number scaling that rounds down, so the last pixel stays inside: with 512
            // columns, x = 511 maps to 511 * 320 / 512 = 319.
            const int want =
                img.pixels[(y * img.height / height) * img.width + x * img.width / width];
            if (nearest_index(img, rgb + y * stride_bytes + x * bytes_per_pixel) != want) ++wrong;
        }
    // Mismatches are counted and reported once; a check for each pixel could print hundreds of
    // thousands of failures.
    EXPECT_EQ(wrong, 0);
}

TEST(PicturePixels, SixelDecodesToTheScreenColours) {
#ifndef TAVREK_SIXEL2PNG
    // The decoder is an outside program whose path comes from the build; without it the test is
    // skipped rather than failed.
    GTEST_SKIP() << "sixel2png (libsixel-bin) not installed";
#else
    const ScreenImage img = chart_like_screen();
    const PictureGeometry g = picture_geometry(80, 25, 8, 16, GraphicsProtocol::Sixel);
    EXPECT_EQ(g.cols, 64);  // 640 x 384 pixels above the last row: 4:3 is 512 x 384
    PictureRenderer renderer;
    const std::string six = renderer.encode_pixels(img, GraphicsProtocol::Sixel, g, 8, 16);
    // rfind with position 0 tests for a prefix: the data must open with the sequence that starts a
    // sixel image.
    ASSERT_EQ(six.rfind("\x1bP", 0), 0u);
    const TempDir temp("terminal-sixel");
    const std::string base = temp.file("picture");
    {
        std::FILE* f = std::fopen((base + ".six").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(six.data(), 1, six.size(), f);
        // Closing flushes the buffered data, which must be on disk before the converter opens the
        // file.
        std::fclose(f);
    }
    const std::string cmd =
        std::string(TAVREK_SIXEL2PNG) + " -i " + base + ".six -o " + base + ".png";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(png_read_rgb(base + ".png", w, h, rgb, error)) << error;
    // The image must fill its cells exactly, 64 * 8 = 512 pixels across.
    EXPECT_EQ(w, g.cols * 8);
    EXPECT_EQ(h, g.rows * 16);
    expect_same_picture(img, w, h, rgb.data(), w * 3, 3);
#endif
}

std::vector<uint8_t> base64_decode(const std::string& s) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<uint8_t> out;
    int bits = 0, acc = 0;
    for (char c : s) {
        const int v = value(c);
        // Padding and other characters outside the alphabet are passed over.
        if (v < 0) continue;
        acc = (acc << 6) | v;
        bits += 6;
        // Each character brings six bits, and a byte leaves as soon as eight are there. "TWE="
        // gives 'M' after the W with 4 bits left, then 'a' after the E; the last 2 bits are
        // dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

TEST(PicturePixels, KittyImageCarriesTheScreenColours) {
    const ScreenImage img = chart_like_screen();
    const PictureGeometry g = picture_geometry(100, 30, 10, 20, GraphicsProtocol::Kitty);
    PictureRenderer renderer;
    const std::string out = renderer.encode_pixels(img, GraphicsProtocol::Kitty, g, 10, 20);
    // APC G <keys> ; <base64> ST, in chunks; the first names format and size.
    std::vector<uint8_t> rgba;
    std::string first_keys;
    size_t at = 0;
    while ((at = out.find("\x1b_G", at)) != std::string::npos) {
        const size_t end = out.find("\x1b\\", at);
        ASSERT_NE(end, std::string::npos);
        const std::string body = out.substr(at + 3, end - at - 3);
        // A chunk may have keys and no ';'. The position is then npos, the whole body counts as
        // keys, and no pixels are added.
        const size_t semi = body.find(';');
        if (first_keys.empty()) first_keys = body.substr(0, semi);
        // Each chunk is encoded on its own (padded at its end).
        if (semi != std::string::npos) {
            const std::vector<uint8_t> part = base64_decode(body.substr(semi + 1));
            rgba.insert(rgba.end(), part.begin(), part.end());
        }
        // Steps over the two bytes of the terminator, so the next search starts behind this chunk.
        at = end + 2;
    }
    const int w = g.cols * 10, h = g.rows * 20;
    // Format 32 is four bytes a pixel, red, green, blue and alpha; s and v are the width and
    // height in pixels.
    EXPECT_NE(first_keys.find("f=32"), std::string::npos) << first_keys;
    EXPECT_NE(first_keys.find("s=" + std::to_string(w)), std::string::npos) << first_keys;
    EXPECT_NE(first_keys.find("v=" + std::to_string(h)), std::string::npos) << first_keys;
    // This must hold before the comparison, which reads w * h pixels through a bare pointer
    // without a check of its own. Alpha is not compared.
    ASSERT_EQ(rgba.size(), static_cast<size_t>(w) * h * 4);
    expect_same_picture(img, w, h, rgba.data(), w * 4, 4);
}

TEST(PictureGeometryTest, PixelsStayAboveTheLastRowAndKeep4To3) {
    struct Case {
        int cols, rows, cell_w, cell_h;
    };
    const Case cases[] = {{80, 25, 8, 16}, {80, 25, 6, 13}, {200, 60, 10, 20}, {81, 50, 9, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.cols << "x" << c.rows << " cells of " << c.cell_w << "x" << c.cell_h);
        const PictureGeometry g =
            picture_geometry(c.cols, c.rows, c.cell_w, c.cell_h, GraphicsProtocol::Sixel);
        // The last terminal row stays free of pixels, so top plus height may reach at most rows -
        // 1.
        EXPECT_LE(g.top + g.rows, c.rows - 1);
        EXPECT_LE(g.left + g.cols, c.cols);
        const double aspect = double(g.cols * c.cell_w) / double(g.rows * c.cell_h);
        // The picture covers whole cells, so its sides are rounded and 4:3 is met only closely;
        // the tolerance takes up that rounding.
        EXPECT_NEAR(aspect, 4.0 / 3.0, 0.1);
    }
}

TEST(PictureGeometryTest, SymbolsFillTheTerminalBetween4To3And8To5Centred) {
    struct Case {
        int cols, rows;
        PictureGeometry want;  // left, top, cols, rows
    };
    // With cells twice as high as wide the shape is cols to 2 * rows. 100x30 is 100:60, too wide,
    // so the columns shrink to 60 * 8 / 5 = 96 with 2 free on the left. 80x40 is 80:80, too high,
    // so the rows shrink to 30 with 5 free above.
    const Case cases[] = {
        {80, 25, {0, 0, 80, 25}},                                // 8:5
        {100, 30, {2, 0, 96, 30}},                               // wider than 8:5
        {160, 50, {0, 0, 160, 50}}, {120, 40, {0, 0, 120, 40}},  // 3:2, between the two
        {80, 40, {0, 5, 80, 30}},                                // higher than 4:3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows);
        const PictureGeometry g = picture_geometry(c.cols, c.rows, 0, 0, GraphicsProtocol::Symbols);
        EXPECT_EQ(g.left, c.want.left);
        EXPECT_EQ(g.top, c.want.top);
        EXPECT_EQ(g.cols, c.want.cols);
        EXPECT_EQ(g.rows, c.want.rows);
    }
}

}  // namespace
