#include "pc/printer/printer_decoder.h"

#include <algorithm>
#include <utility>

namespace {

// The sheet bounds every size: a dot-matrix head on 8-inch continuous paper
// with 11-inch sheets, a page printer on a letter page (8.5 x 11 inches).
// Bit images and raster rows beyond the sheet are read and dropped.
constexpr int64_t dot_width_720 = 8 * 720;    // head travel, 1/720 inch
constexpr int64_t dot_length_216 = 11 * 216;  // sheet length, 1/216 inch
constexpr int64_t raster_length_600 = 11 * 600;
constexpr int pins = 8;  // 1/72 inch apart, bit 7 on top
constexpr int32_t pcl_value_max = 32767;

constexpr uint8_t esc = 0x1b;
constexpr uint8_t cr = 0x0d;
constexpr uint8_t lf = 0x0a;
constexpr uint8_t ff = 0x0c;

void eject(PrinterDecoder& d) {
    if (!d.page_open) return;
    d.page.unknown = d.unknown;
    d.unknown = 0;
    d.finished.push_back(std::move(d.page));
    d.page = PrinterPage{};
    d.page_open = false;
}

// Puts a fresh sheet in the printer for output of `kind` unless the sheet in
// it already holds output of that kind; a sheet of the other kind is ejected.
void open_page(PrinterDecoder& d, PrinterPageKind kind, int dpi_x, int dpi_y) {
    if (d.page_open && d.page.kind == kind) return;
    eject(d);
    PrinterPage& p = d.page;
    p.kind = kind;
    p.dpi_x = dpi_x;
    p.dpi_y = dpi_y;
    if (kind == PrinterPageKind::DotMatrix) {
        p.width = static_cast<int>(dot_width_720 * dpi_x / 720);
        p.height = static_cast<int>(dot_length_216 * dpi_y / 216);
    } else {
        p.width = 17 * dpi_x / 2;
        p.height = 11 * dpi_y;
    }
    p.stride = (p.width + 7) / 8;
    p.bits.assign(static_cast<size_t>(p.stride) * static_cast<size_t>(p.height), 0);
    d.page_open = true;
}

// Inks the dots [x0, x1) x [y0, y1), clipped to the sheet.
void ink(PrinterPage& p, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, p.width);
    y1 = std::min<int64_t>(y1, p.height);
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* row = p.bits.data() + static_cast<size_t>(y) * static_cast<size_t>(p.stride);
        for (int64_t x = x0; x < x1; ++x)
            row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
    }
}

// Maps [a, a + len) in units of 1/unit inch to dots at dpi, never empty.
std::pair<int64_t, int64_t> span(int64_t a, int64_t len, int64_t unit, int dpi) {
    const int64_t from = a * dpi / unit;
    const int64_t to = std::max(from + 1, (a + len) * dpi / unit);
    return {from, to};
}

void image_column(PrinterDecoder& d, uint8_t column) {
    const int64_t step = 720 / d.image_dpi;
    if (column != 0 && d.head_x < dot_width_720) {
        // A pause may have ended the sheet in the middle of the image.
        open_page(d, PrinterPageKind::DotMatrix, d.image_dpi, 72);
        PrinterPage& p = d.page;
        const auto [x0, x1] = span(d.head_x, step, 720, p.dpi_x);
        const int64_t top = d.head_y * p.dpi_y / 216;
        for (int pin = 0; pin < pins; ++pin)
            if (column & (0x80 >> pin)) ink(p, x0, x1, top + pin, top + pin + 1);
    }
    // Past the margin the head stops; further columns are dropped.
    d.head_x = std::min(d.head_x + step, dot_width_720);
}

void raster_byte(PrinterDecoder& d, uint8_t bits) {
    const int64_t first_dot = int64_t{d.row_index} * 8;
    ++d.row_index;
    if (bits == 0) return;
    open_page(d, PrinterPageKind::PagePrinter, d.raster_dpi, d.raster_dpi);
    PrinterPage& p = d.page;
    if (first_dot * p.dpi_x / d.raster_dpi >= p.width) return;
    const auto [y0, y1] = span(d.row_y, 600 / d.raster_dpi, 600, p.dpi_y);
    for (int bit = 0; bit < 8; ++bit) {
        if (!(bits & (0x80 >> bit))) continue;
        const auto [x0, x1] = span(first_dot + bit, 1, d.raster_dpi, p.dpi_x);
        ink(p, x0, x1, y0, y1);
    }
}

void line_feed(PrinterDecoder& d) {
    d.head_y += d.line_spacing;
    if (d.lf_also_cr) d.head_x = 0;
    // Continuous paper: the head moves on to the next sheet.
    while (d.head_y >= dot_length_216) {
        eject(d);
        d.head_y -= dot_length_216;
    }
}

void start_image(PrinterDecoder& d, int dpi) {
    d.image_dpi = dpi;
    d.parse = PrinterParse::ImageLow;
}

int bit_image_dpi(uint8_t m) {
    static constexpr int dpi[] = {60, 120, 120, 240, 80, 72, 90, 144};
    return dpi[m];
}

bool valid_raster_dpi(int32_t v) {
    return v == 75 || v == 100 || v == 150 || v == 200 || v == 300 || v == 600;
}

// Starts `n` bytes of command data: a raster row to draw, or bytes to skip.
void start_data(PrinterDecoder& d, uint32_t n, bool is_row) {
    d.pcl_data_is_row = is_row;
    d.pcl_data_left = n;
    if (n > 0) d.parse = PrinterParse::PclData;
}

// One parameterised command: family (after ESC), group, parameter in upper
// case, value. May switch to PclData for its bytes.
void pcl_command(PrinterDecoder& d, uint8_t parameter) {
    const uint8_t family = d.pcl_family, group = d.pcl_group;
    const int32_t value = d.pcl_negative ? -d.pcl_value : d.pcl_value;
    const uint32_t count = static_cast<uint32_t>(std::max(value, 0));
    if (family == '*' && group == 't' && parameter == 'R') {
        if (valid_raster_dpi(value)) d.raster_dpi = value;
        else ++d.unknown;
    } else if (family == '*' && group == 'r' && (parameter == 'A' || parameter == 'B')) {
        // Rows always start at the left edge and follow each other down the
        // page, so start and end need no state of their own.
    } else if (family == '*' && group == 'b' && parameter == 'M') {
        d.compressed = value != 0;
        if (d.compressed) ++d.unknown;
    } else if (family == '*' && group == 'b' && parameter == 'W') {
        open_page(d, PrinterPageKind::PagePrinter, d.raster_dpi, d.raster_dpi);
        d.row_y = d.raster_y;
        d.row_index = 0;
        d.raster_y = std::min(d.raster_y + 600 / d.raster_dpi, raster_length_600);
        start_data(d, count, !d.compressed);
    } else if (family == '&' && group == 'l' && parameter == 'X') {
        // Copies: one picture of the page is enough.
    } else if (family == '&' && group == 'l' && parameter == 'E' && value == 0) {
        // Top margin 0: rows are placed from the top of the page anyway.
    } else {
        ++d.unknown;
        // Every ...W of the language carries its value's count of bytes.
        if (parameter == 'W') start_data(d, count, false);
    }
}

void clear_value(PrinterDecoder& d) {
    d.pcl_value = 0;
    d.pcl_negative = false;
    d.pcl_fraction = false;
}

// The group letter of a parameterised command (ESC & l, ESC * b, ...).
bool pcl_group(PrinterDecoder& d, uint8_t b) {
    if (b >= 0x60 && b <= 0x7e) {
        d.pcl_group = b;
        clear_value(d);
        d.parse = PrinterParse::PclValue;
        return true;
    }
    ++d.unknown;
    d.parse = PrinterParse::Text;
    return false;
}

void after_escape(PrinterDecoder& d, uint8_t b) {
    d.parse = PrinterParse::Text;
    switch (b) {
        case '@':
            d.line_spacing = d.esc_a_spacing = 36;
            break;
        case 'A':
            d.parse = PrinterParse::EscA;
            break;
        case '2':
            // One dialect applies a spacing only with ESC 2, the other at once;
            // applying it in both places serves both.
            d.line_spacing = d.esc_a_spacing;
            break;
        case 'K':
            start_image(d, 60);
            break;
        case 'L':
            start_image(d, 120);
            break;
        case 'Z':
            start_image(d, 240);
            break;
        case '*':
            d.parse = PrinterParse::EscStar;
            break;
        case 'E':
            printer_decoder_end_page(d);
            d.raster_dpi = 75;
            d.compressed = false;
            break;
        case esc:
            ++d.unknown;
            d.parse = PrinterParse::Esc;
            break;
        default:
            if (b >= 0x21 && b <= 0x2f) {
                d.pcl_family = b;
                d.parse = PrinterParse::PclGroup;
            } else {
                ++d.unknown;
            }
            break;
    }
}

// Returns false when b must be read again in the Text state.
bool feed_once(PrinterDecoder& d, uint8_t b) {
    switch (d.parse) {
        case PrinterParse::Text:
            if (b == esc) d.parse = PrinterParse::Esc;
            else if (b == cr) d.head_x = 0;
            else if (b == lf) line_feed(d);
            else if (b == ff) printer_decoder_end_page(d);
            else ++d.unknown;
            return true;
        case PrinterParse::Esc:
            after_escape(d, b);
            return true;
        case PrinterParse::EscA:
            d.line_spacing = d.esc_a_spacing = 3 * b;
            d.parse = PrinterParse::Text;
            return true;
        case PrinterParse::EscStar:
            if (b <= 7) {
                start_image(d, bit_image_dpi(b));
                return true;
            }
            d.pcl_family = '*';
            return pcl_group(d, b);
        case PrinterParse::ImageLow:
            d.image_columns = b;
            d.parse = PrinterParse::ImageHigh;
            return true;
        case PrinterParse::ImageHigh:
            d.image_columns |= uint32_t{b} << 8;
            d.image_left = d.image_columns;
            d.parse = PrinterParse::Text;
            if (d.image_left > 0) {
                open_page(d, PrinterPageKind::DotMatrix, d.image_dpi, 72);
                d.parse = PrinterParse::ImageData;
            }
            return true;
        case PrinterParse::ImageData:
            image_column(d, b);
            if (--d.image_left == 0) d.parse = PrinterParse::Text;
            return true;
        case PrinterParse::PclGroup:
            return pcl_group(d, b);
        case PrinterParse::PclValue:
            if (b >= '0' && b <= '9') {
                if (!d.pcl_fraction)
                    d.pcl_value = std::min(pcl_value_max, d.pcl_value * 10 + (b - '0'));
                return true;
            }
            if (b == '+' || b == '-') {
                d.pcl_negative = b == '-';
                return true;
            }
            if (b == '.') {
                d.pcl_fraction = true;
                return true;
            }
            if (b >= 0x60 && b <= 0x7e) {
                // A lower-case parameter: more commands of the same group follow.
                pcl_command(d, static_cast<uint8_t>(b - 0x20));
                clear_value(d);
                return true;
            }
            if (b >= 0x40 && b <= 0x5e) {
                d.parse = PrinterParse::Text;
                pcl_command(d, b);
                // The group ended: data, if any, is followed by plain text.
                d.pcl_group = 0;
                return true;
            }
            ++d.unknown;
            d.parse = PrinterParse::Text;
            return false;
        case PrinterParse::PclData:
            if (d.pcl_data_is_row) raster_byte(d, b);
            if (--d.pcl_data_left == 0)
                d.parse = d.pcl_group != 0 ? PrinterParse::PclValue : PrinterParse::Text;
            return true;
    }
    return true;
}

}  // namespace

bool printer_page_dot(const PrinterPage& page, int x, int y) {
    if (x < 0 || y < 0 || x >= page.width || y >= page.height) return false;
    return (page.bits[static_cast<size_t>(y) * static_cast<size_t>(page.stride) +
                      static_cast<size_t>(x >> 3)] &
            (0x80 >> (x & 7))) != 0;
}

void printer_decoder_feed(PrinterDecoder& d, uint8_t b) {
    if (!feed_once(d, b)) feed_once(d, b);
}

void printer_decoder_end_page(PrinterDecoder& d) {
    eject(d);
    d.head_x = 0;
    d.head_y = 0;
    d.raster_y = 0;
}
