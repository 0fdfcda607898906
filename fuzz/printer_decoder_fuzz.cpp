// libFuzzer target: any byte stream is safe for the printer decoder, and
// every page it makes stays within a sheet of paper.
#include "pc/printer/printer_decoder.h"

#include <cstdlib>

namespace {

void check(const PrinterPage& page) {
    if (page.width <= 0 || page.height <= 0 || page.width > 17 * 600 / 2 ||
        page.height > 11 * 600 ||
        page.bits.size() != static_cast<size_t>(page.stride) * static_cast<size_t>(page.height))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PrinterDecoder d;
    if (size > 0) d.lf_also_cr = (data[0] & 1) != 0;
    for (size_t i = 0; i < size; ++i) {
        printer_decoder_feed(d, data[i]);
        for (const PrinterPage& page : d.finished) check(page);
        d.finished.clear();
    }
    printer_decoder_end_page(d);
    for (const PrinterPage& page : d.finished) check(page);
    return 0;
}
