// pc/printer: turns the byte stream of printer 0 into the pages a printer
// would print. It understands the commands the screen print sends, in the
// two languages it speaks:
//   dot matrix:   ESC @, ESC A n (n/72 inch), ESC 2, ESC K / ESC L / ESC Z /
//                 ESC * m with nL nH and their column bytes, CR, LF, FF;
//   page printer: ESC E, ESC*t#R, ESC*r#A, ESC*b#W and its bytes, ESC*rB,
//                 ESC&l#X, and (tolerated) ESC&l0E and ESC*b0M.
// Anything else is passed over byte by byte and counted. Any byte sequence
// is safe: every size is bounded by a sheet of paper.
//
// ESC A applies its spacing at once and ESC 2 applies the last ESC A again,
// which prints both dot-matrix dialects alike. CR and LF move only the
// dot-matrix head; raster rows follow each other down from the top of the
// page, starting at its left edge.
#ifndef TAVREK_PC_PRINTER_PRINTER_DECODER_H
#define TAVREK_PC_PRINTER_PRINTER_DECODER_H

#include <cstdint>
#include <vector>

enum class PrinterPageKind : uint8_t { DotMatrix, PagePrinter };

// One printed sheet, at the printer's own resolution (dot-matrix pages at the
// horizontal density of their first bit image and 72 pins an inch; page
// printer pages at the raster resolution of their first row).
struct PrinterPage {
    PrinterPageKind kind = PrinterPageKind::DotMatrix;
    int width = 0, height = 0;  // dots
    int dpi_x = 0, dpi_y = 0;
    int stride = 0;             // bytes per row of `bits`
    std::vector<uint8_t> bits;  // 1 = ink, rows of `stride` bytes, leftmost dot in bit 7
    uint32_t unknown = 0;       // bytes and commands passed over while it was printed
};

bool printer_page_dot(const PrinterPage& page, int x, int y);

enum class PrinterParse : uint8_t {
    Text,       // between commands
    Esc,        // after ESC
    EscA,       // ESC A: its n
    EscStar,    // ESC *: a bit-image mode, or a page-printer group character
    ImageLow,   // bit image: nL
    ImageHigh,  // bit image: nH
    ImageData,  // bit image: column bytes
    PclGroup,   // ESC & or another parameterised command: its group character
    PclValue,   // value field and parameter character
    PclData,    // the bytes of a ESC*b#W (or of an unknown ...W)
};

struct PrinterDecoder {
    bool lf_also_cr = false;  // some encoders send LF alone between bands

    PrinterParse parse = PrinterParse::Text;

    // Dot-matrix head.
    int64_t head_x = 0;          // 1/720 inch from the left margin
    int64_t head_y = 0;          // 1/216 inch from the top of the sheet
    int line_spacing = 36;       // 1/216 inch (1/6 inch after reset)
    int esc_a_spacing = 36;      // the last ESC A; ESC 2 applies it
    int image_dpi = 0;           // density of the bit image being received
    uint32_t image_columns = 0;  // columns announced by nL nH
    uint32_t image_left = 0;     // columns still to come

    // Page-printer raster state.
    int raster_dpi = 75;
    int64_t raster_y = 0;     // 1/600 inch from the top of the page
    int64_t row_y = 0;        // position of the row being received
    uint32_t row_index = 0;   // bytes of the row received so far
    bool compressed = false;  // ESC*b#M other than 0: rows cannot be drawn

    // Parameterised command being read (ESC ! to ESC /, group, values).
    uint8_t pcl_family = 0;  // the character after ESC
    uint8_t pcl_group = 0;
    int32_t pcl_value = 0;  // saturates at 32767, as the language clamps it
    bool pcl_negative = false;
    bool pcl_fraction = false;     // digits after the point are read and dropped
    bool pcl_data_is_row = false;  // PclData draws (ESC*b#W) or skips (unknown ...W)
    uint32_t pcl_data_left = 0;

    // The sheet in the printer.
    bool page_open = false;  // something has been printed on it
    PrinterPage page;
    uint32_t unknown = 0;  // not yet attached to a page

    std::vector<PrinterPage> finished;  // taken by the caller
};

// Feeds one byte of the printer stream.
void printer_decoder_feed(PrinterDecoder& d, uint8_t b);

// Ends the sheet in the printer (end of the run, a long pause): a sheet with
// anything printed on it joins `finished`; the next print starts at the top.
void printer_decoder_end_page(PrinterDecoder& d);

#endif
