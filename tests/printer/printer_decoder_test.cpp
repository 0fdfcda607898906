/*
 * Feeds printer byte streams to the decoder and compares the sheets it finishes with pictures
 * worked out independently. The streams come from external netpbm encoders, from builders that
 * imitate the two kinds of screen print, and from short hand-written commands. All take the same
 * path: bytes go in one at a time, ending the page ejects whatever is on the sheet, and the
 * finished pages are then checked for size, resolution, dots and the count of unknown commands.
 */
#include "pc/printer/printer_decoder.h"

#include "tests/printer/screen_pages.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A string literal with its NUL bytes.
template <size_t N>
std::string lit(const char (&s)[N]) {
    // The array length includes the closing NUL, hence N - 1. Building a string from the bare
    // literal would stop at the first zero, and many commands here carry zero count bytes.
    return std::string(s, N - 1);
}

void append(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// Feeds the whole stream and ends the sheet, as the end of a run does.
std::vector<PrinterPage> decode(const Bytes& stream, bool lf_also_cr = false) {
    // Each call starts with a new decoder, so nothing carries over between streams. The line feed
    // option has to be set before the first byte. The explicit move avoids copying the pages,
    // since a member of a local is not moved by itself on return.
    PrinterDecoder d;
    d.lf_also_cr = lf_also_cr;
    for (uint8_t b : stream) printer_decoder_feed(d, b);
    printer_decoder_end_page(d);
    return std::move(d.finished);
}

// ---------------------------------------------------------------- round trips

// A picture with lines, a border and odd sizes, so that the last band and the
// last byte of a row are only partly used.
constexpr int picture_width = 203;
// 37 rows make four bands of 8 and 5 rows over; 203 columns make 25 bytes and 3 dots over.
constexpr int picture_height = 37;

// The border shows lost edges, the slanted lines show shifted or mirrored rows, and the blocks of
// alternate dots show errors of a single column.
bool picture_dot(int x, int y) {
    if (x == 0 || y == 0 || x == picture_width - 1 || y == picture_height - 1) return true;
    if ((x + 2 * y) % 11 == 0) return true;
    return (x / 9 + y / 5) % 3 == 0 && x % 2 == 0;
}

class NetpbmRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        // Plain PBM text, where 1 is a black dot. The stream closes at the end of SetUp, so the
        // file is complete before an encoder opens it.
        std::ofstream pbm(dir / "picture.pbm");
        pbm << "P1\n" << picture_width << ' ' << picture_height << '\n';
        for (int y = 0; y < picture_height; ++y) {
            for (int x = 0; x < picture_width; ++x) pbm << (picture_dot(x, y) ? '1' : '0') << ' ';
            pbm << '\n';
        }
    }
    // Runs an encoder of Debian's netpbm over the picture.
    Bytes encode(const std::string& tool_and_options) {
        const fs::path out = dir / "encoded.bin";
        const std::string command = tool_and_options + " '" + (dir / "picture.pbm").string() +
                                    "' > '" + out.string() + "' 2>/dev/null";
        // A helper that returns a value cannot use ASSERT, so a failed command is recorded here
        // and the callers stop on an empty stream.
        EXPECT_EQ(std::system(command.c_str()), 0) << command << " (netpbm is needed)";
        std::ifstream in(out, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    Sheet picture_on(const PrinterPage& page) {
        // Starts from a blank sheet of the page's own size, so stray dots outside the picture
        // count as errors too.
        auto want = blank(page.width, page.height);
        for (int y = 0; y < picture_height; ++y)
            for (int x = 0; x < picture_width; ++x)
                if (picture_dot(x, y)) want.set(x, y);
        return want;
    }
    // Must stay above dir, because members are initialised in the order of declaration and dir
    // takes its path from this one.
    TempDir temp_{"printer-netpbm"};
    fs::path dir = temp_.path();
};

TEST_F(NetpbmRoundTrip, PagePrinterRasterAt100Dpi) {
    const Bytes stream = encode("pbmtolj -resolution 100");
    ASSERT_FALSE(stream.empty());
    const auto pages = decode(stream);
    ASSERT_EQ(pages.size(), 1u);
    const PrinterPage& page = pages[0];
    EXPECT_EQ(page.kind, PrinterPageKind::PagePrinter);
    EXPECT_EQ(page.dpi_x, 100);
    EXPECT_EQ(page.dpi_y, 100);
    EXPECT_EQ(page.width, 850);
    EXPECT_EQ(page.height, 1100);
    EXPECT_EQ(page.unknown, 0u);
    expect_page_is(page, picture_on(page));
}

TEST_F(NetpbmRoundTrip, NinePinBitImageWithLineFeedsAlone) {
    const Bytes stream = encode("pbmtoepson -protocol=escp9");
    ASSERT_FALSE(stream.empty());
    // This encoder moves to the next band with LF alone.
    const auto pages = decode(stream, /*lf_also_cr=*/true);
    ASSERT_EQ(pages.size(), 1u);
    const PrinterPage& page = pages[0];
    EXPECT_EQ(page.kind, PrinterPageKind::DotMatrix);
    EXPECT_EQ(page.dpi_x, 72);
    EXPECT_EQ(page.dpi_y, 72);
    EXPECT_EQ(page.unknown, 0u);
    expect_page_is(page, picture_on(page));
}

// ---------------------------------------------------------------- the screen print's streams

// The dot-matrix stream of the screen print: ESC A 8, LF CR, fifty passes of
// ESC Z with 1780 columns (five per screen pixel, 180 blank ones first), CR,
// [ESC 2,] LF, then [ESC A 12 ESC 2] and a form feed.
Bytes dot_matrix_stream(bool esc2_dialect, int passes = 50) {
    Bytes s;
    // The literal is split after the escape code because A is a hex digit and would otherwise
    // become part of the number. The same holds for the other split strings that continue with A,
    // E or 2.
    append(s,
           "\x1b"
           "A\x08\n\r");
    for (int p = 0; p < passes; ++p) {
        // 1780 columns are the 180 blank ones and 5 for each of the 320 screen pixels.
        std::vector<uint8_t> line(1780, 0);
        for (int x = 0; x < 320; ++x)
            for (int r = 0; r < 4; ++r) {
                // Each pass prints four screen rows with two pins apiece, the top row on the
                // highest bits: m is 0xC0, 0x30, 0x0C, 0x03. Dividing by 3 leaves the lower pin of
                // the pair, 0xC0 / 3 = 0x40, and twice that is the upper pin, 0x80.
                const int m = 0xC0 >> (2 * r);
                uint8_t* c = &line[static_cast<size_t>(180 + 5 * x)];
                // Each colour gets its own dot pattern: 1 fills all five columns on both pins, 2
                // uses columns 0, 2 and 4 on the lower pin, 3 sets one dot in each of columns 1
                // and 2, and 0 stays white.
                switch (screen_colour(x, 4 * p + r)) {
                    case 1:
                        for (int k = 0; k < 5; ++k) c[k] = static_cast<uint8_t>(c[k] | m);
                        break;
                    case 2:
                        for (int k : {0, 2, 4}) c[k] = static_cast<uint8_t>(c[k] | m / 3);
                        break;
                    case 3:
                        c[1] = static_cast<uint8_t>(c[1] | m / 3);
                        c[2] = static_cast<uint8_t>(c[2] | 2 * m / 3);
                        break;
                    default:
                        break;
                }
            }
        append(s, "\x1bZ");
        // The column count goes low byte first: 1780 is 6 * 256 + 244.
        s.push_back(1780 % 256);
        s.push_back(1780 / 256);
        s.insert(s.end(), line.begin(), line.end());
        s.push_back('\r');
        // In this dialect ESC A only stores the spacing and ESC 2 puts it into force, so ESC 2 is
        // sent before the line feed that depends on it.
        if (esc2_dialect)
            append(s,
                   "\x1b"
                   "2");
        s.push_back('\n');
    }
    if (esc2_dialect)
        append(s,
               "\x1b"
               "A\x0c\x1b"
               "2");
    s.push_back('\f');
    return s;
}

TEST(ScreenPrintStreams, DotMatrixDialectsPrintTheScreenAtQuadrupleDensity) {
    for (bool esc2 : {false, true}) {
        SCOPED_TRACE(esc2 ? "dialect with ESC 2" : "standard dialect");
        const auto pages = decode(dot_matrix_stream(esc2));
        ASSERT_EQ(pages.size(), 1u);  // the form feed ejects; the end of the run finds no more
        const PrinterPage& page = pages[0];
        EXPECT_EQ(page.kind, PrinterPageKind::DotMatrix);
        EXPECT_EQ(page.dpi_x, 240);
        EXPECT_EQ(page.dpi_y, 72);
        // The sheet is 8 by 11 inches: 8 * 240 dots across and 11 * 72 down.
        EXPECT_EQ(page.width, 1920);
        EXPECT_EQ(page.height, 792);
        EXPECT_EQ(page.unknown, 0u);
        expect_page_is(page, dot_matrix_expected(page.width, page.height));
    }
}

// The page-printer stream: ESC*t100R, 20 blank one-byte rows, each screen row
// twice (colour 3 as colour 1 on odd rows and as colour 2 on even ones), then
// ESC&l1X ESC*rB ESC E, or after Esc at row `stop_row` just ESC*rB ESC E.
Bytes page_printer_stream(int stop_row = 200) {
    Bytes s;
    append(s, "\x1b*t100R");
    for (int i = 0; i < 20; ++i) {
        append(s, "\x1b*r0A\x1b*b1W");
        s.push_back(0);
        append(s, "\x1b*rB");
    }
    for (int y = 0; y < stop_row; ++y) {
        std::vector<uint8_t> row(400, 0);
        for (int x = 0; x < 320; ++x) {
            // Each screen pixel becomes two dots, so four pixels fill a byte: m is the pair for x,
            // and m / 3 its right-hand dot. Colour 1 prints both dots and colour 2 just the right
            // one. The picture starts at byte 10, which leaves a margin of 80 dots.
            const int m = 0xC0 >> (2 * (x % 4));
            int c = screen_colour(x, y);
            if (c == 3) c = y % 2 == 1 ? 1 : 2;
            uint8_t& b = row[static_cast<size_t>(10 + x / 4)];
            if (c == 1) b = static_cast<uint8_t>(b | m);
            if (c == 2) b = static_cast<uint8_t>(b | m / 3);
        }
        // Trailing zero bytes are left out, so the announced length varies from row to row and the
        // decoder has to treat the rest of the row as white. An all-zero row is sent with length
        // 0.
        size_t n = row.size();
        while (n > 0 && row[n - 1] == 0) --n;
        for (int twice = 0; twice < 2; ++twice) {
            append(s, "\x1b*r0A\x1b*b" + std::to_string(n) + "W");
            s.insert(s.end(), row.begin(), row.begin() + static_cast<long>(n));
            append(s, "\x1b*rB");
        }
    }
    if (stop_row == 200) append(s, "\x1b&l1X");
    append(s,
           "\x1b*rB\x1b"
           "E");
    return s;
}

TEST(ScreenPrintStreams, PagePrinterPrintsEachRowTwiceAt100Dpi) {
    struct Case {
        const char* what;
        int stop_row;
    };
    // Stopping at row 77 must still give a page, holding just the rows sent so far.
    static constexpr Case cases[] = {{"whole screen", 200}, {"stopped by Esc in row 77", 77}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pages = decode(page_printer_stream(c.stop_row));
        ASSERT_EQ(pages.size(), 1u);  // ESC E ejects the page
        const PrinterPage& page = pages[0];
        EXPECT_EQ(page.kind, PrinterPageKind::PagePrinter);
        EXPECT_EQ(page.dpi_x, 100);
        EXPECT_EQ(page.dpi_y, 100);
        EXPECT_EQ(page.unknown, 0u);
        expect_page_is(page, page_printer_expected(page.width, page.height, c.stop_row));
    }
}

// ---------------------------------------------------------------- page ends

TEST(PrinterDecoder, EachPageEndsWhereThePrinterWouldEjectIt) {
    struct Case {
        const char* what;
        std::string stream;
        size_t pages;
    };
    // The smallest streams that leave a mark: one bit-image column with the top pin, and one
    // raster row of a single byte. A sheet counts as used once dots are on it.
    const std::string dots = lit("\x1bK\x01\x00\x80");
    const std::string row = lit("\x1b*b1W\x80");
    const Case cases[] = {
        {"form feed", dots + "\f" + dots, 2},
        {"form feeds on a clean sheet eject nothing", "\f\f" + dots + "\f\f\f", 1},
        {"reset of the page printer",
         row +
             "\x1b"
             "E" +
             row,
         2},
        {"bit image after raster rows starts a new sheet", row + dots, 2},
        // 66 lines of 1/6 inch fill an 11-inch sheet; the next line is on a new one.
        {"continuous paper", dots + std::string(66, '\n') + dots, 2},
        {"line spacing and lines only",
         "\x1b"
         "A\x08" +
             std::string(500, '\n'),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The streams without a closing form feed rely on the end of the run to eject the last
        // sheet, which is why two marks with one form feed between them give two pages.
        const auto pages = decode(Bytes(c.stream.begin(), c.stream.end()));
        EXPECT_EQ(pages.size(), c.pages);
        for (const auto& page : pages) EXPECT_EQ(page.unknown, 0u);
    }
}

TEST(PrinterDecoder, BitImageDensitiesAndLineSpacingPlaceTheDots) {
    // One column with the top pin, after moving down and across.
    struct Case {
        const char* what;
        std::string stream;
        int dpi_x;
        int x;
        int y;
    };
    // Line spacing is in 1/72 inch, one dot row at 72 dpi. Two line feeds at spacing 5 reach row
    // 10, and the 1/6 inch default gives row 12. Blank leading columns move the head: three
    // columns of which only the last prints put the dot at x = 2. Bit 7 is the top pin and bit 0
    // the eighth, so 0x01 lands on row 7.
    const Case cases[] = {
        {"single density", lit("\x1bK\x03\x00\x00\x00\x80"), 60, 2, 0},
        {"double density", lit("\x1bL\x02\x00\x00\x80"), 120, 1, 0},
        {"quadruple density", lit("\x1bZ\x02\x00\x00\x80"), 240, 1, 0},
        {"ESC * 5 is 72 dpi", lit("\x1b*\x05\x01\x00\x80"), 72, 0, 0},
        {"ESC * 3 is 240 dpi", lit("\x1b*\x03\x01\x00\x01"), 240, 0, 7},
        {"ESC A 8 applies at once",
         lit("\x1b"
             "A\x08\n\x1bK\x01\x00\x80"),
         60, 0, 8},
        {"ESC 2 applies the last ESC A",
         lit("\x1b"
             "A\x05\x1b"
             "2\n\n\x1bK\x01\x00\x80"),
         60, 0, 10},
        {"ESC @ restores 1/6 inch",
         lit("\x1b"
             "A\x05\x1b@\n\x1bK\x01\x00\x80"),
         60, 0, 12},
        {"CR returns the head", lit("\x1bK\x01\x00\x00\r\x1bK\x01\x00\x80"), 60, 0, 0},
        {"LF alone keeps the column", lit("\x1bK\x01\x00\x00\n\x1bK\x01\x00\x80"), 60, 1, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pages = decode(Bytes(c.stream.begin(), c.stream.end()));
        ASSERT_EQ(pages.size(), 1u);
        const PrinterPage& page = pages[0];
        EXPECT_EQ(page.dpi_x, c.dpi_x);
        EXPECT_EQ(page.width, 8 * c.dpi_x);
        // Exactly one dot is expected on the sheet, so a dot printed twice or in a second place
        // fails as well.
        auto want = blank(page.width, page.height);
        want.set(c.x, c.y);
        expect_page_is(page, want);
    }
}

// ---------------------------------------------------------------- anything else

TEST(PrinterDecoder, MalformedAndTruncatedCommandsNeverCrashAndAreCounted) {
    struct Case {
        const char* what;
        std::string stream;
        size_t pages;
        uint32_t unknown;
    };
    // A command cut off by the end of the stream is not counted as unknown, whereas plain text
    // counts once for each byte. A truncated image or row still gives a page, since dots already
    // received are printed. For an unknown command ending in W its data must be skipped: after
    // ESC(s3W the bytes abc are swallowed, and the Z that follows counts on its own, making 2.
    const Case cases[] = {
        {"ESC alone", "\x1b", 0, 0},
        {"ESC A without n",
         "\x1b"
         "A",
         0, 0},
        {"ESC Z without nH", "\x1bZ\xff", 0, 0},
        {"ESC Z cut short in its columns", "\x1bZ\xff\xff\x01\x02", 1, 0},
        {"ESC Z with no columns", lit("\x1bZ\x00\x00"), 0, 0},
        {"ESC * with a mode it lacks",
         "\x1b*\x09"
         "A",
         0, 3},
        {"ESC * alone", "\x1b*", 0, 0},
        {"ESC ESC", "\x1b\x1b@", 0, 1},
        {"unknown ESC command", "\x1bq", 0, 1},
        {"text and control bytes", lit("Hi\x00\x07"), 0, 4},
        {"raster row cut short", "\x1b*b5W\x01", 1, 0},
        {"row length beyond the language's limit", "\x1b*b99999999999W\x01\x02", 1, 0},
        {"negative row length", "\x1b*b-5W\x80", 1, 1},
        {"resolution it lacks", "\x1b*t123R\x1b*b1W\x80", 1, 1},
        {"resolution without a number", "\x1b*tR", 0, 1},
        {"compressed rows are skipped", "\x1b*b2M\x1b*b2W\xff\xff", 1, 1},
        {"ESC&l0E tolerated, ESC&l5E not", "\x1b&l0E\x1b&l5E", 0, 1},
        {"group that is not a letter", "\x1b&1X", 0, 3},
        {"value broken by a control byte", "\x1b*t1\r", 0, 1},
        {"unknown ...W skips its bytes", "\x1b(s3WabcZ", 0, 2},
        {"combined commands of one group", "\x1b*b0m2W\x80\x80", 1, 0},
        {"bit image wider than the sheet", "\x1bK\xff\xff" + std::string(65535, '\xff'), 1, 0},
        {"raster rows longer than the page", "\x1b*t600R\x1b*b32767W" + std::string(32767, '\xff'),
         1, 0},
        {"raster rows past the bottom",
         [] {
             // One page is expected, so raster rows beyond the bottom edge do not start a new
             // sheet, unlike line feeds on continuous paper.
             std::string s;
             for (int i = 0; i < 1500; ++i) s += "\x1b*b1W\xff";
             return s;
         }(),
         1, 0},
        {"widest line spacing over many lines",
         "\x1b"
         "A\xff" +
             std::string(10000, '\n') + lit("\x1bK\x01\x00\xff"),
         1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterDecoder d;
        for (char ch : c.stream) printer_decoder_feed(d, static_cast<uint8_t>(ch));
        printer_decoder_end_page(d);
        EXPECT_EQ(d.finished.size(), c.pages);
        // Counts are kept on the finished pages and in the decoder itself, so the total has to add
        // both. Streams that give no page leave theirs in the decoder.
        uint32_t unknown = d.unknown;
        for (const auto& page : d.finished) {
            unknown += page.unknown;
            // The largest sheet is 8.5 by 11 inches at 600 dpi, 5100 by 6600 dots. However long a
            // row the stream announces, the page must stay within that, and its bitmap must match
            // stride times height.
            EXPECT_LE(page.width, 17 * 600 / 2);
            EXPECT_LE(page.height, 11 * 600);
            EXPECT_EQ(page.bits.size(),
                      static_cast<size_t>(page.stride) * static_cast<size_t>(page.height));
        }
        EXPECT_EQ(unknown, c.unknown);
    }
}

}  // namespace
