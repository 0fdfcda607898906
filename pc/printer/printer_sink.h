// pc/printer: where the bytes of printer 0 (LPT1) go. Every host feeds its
// printer bytes here: they are appended unchanged to a raw file (for a real
// printer), and the page decoder turns them into PNG pages beside it.
#ifndef TAVREK_PC_PRINTER_PRINTER_SINK_H
#define TAVREK_PC_PRINTER_PRINTER_SINK_H

#include "pc/printer/printer_decoder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class PrinterSink {
  public:
    // Bytes are appended to raw_path; the file is created only when the
    // first byte comes, so a run that prints nothing leaves no file.
    explicit PrinterSink(std::string raw_path);
    ~PrinterSink();  // finishes a page in progress
    PrinterSink(const PrinterSink&) = delete;
    PrinterSink& operator=(const PrinterSink&) = delete;

    // TAVREK_PRINTER, else "lpt1.prn" (current directory).
    static std::string path_from_env();

    // Appends one byte (written at once, so an interrupted run keeps it) and
    // feeds the page decoder. The raw file is a regular file or a device (a
    // printer's, /dev/null): a symbolic link is followed only to a device,
    // and a folder, a named pipe or a socket is refused, which loses the
    // printout as a printer that is not there does. A SIGTERM or SIGHUP
    // gives up a write that waits on a device.
    void byte(uint8_t b, uint64_t now_us);

    // Desktop and terminal hosts call this from pump(): a pause of more than
    // a second after the last byte finishes a page in progress.
    void tick(uint64_t now_us);

    // At exit: finishes a page in progress. Safe to call more than once.
    void finish();

    const std::string& raw_path() const { return raw_path_; }
    // The raw file could not be opened or written: the bytes from then on
    // are lost (said at once on the program's next text screen, and once on
    // stderr by finish(); the exit status becomes 5).
    bool failed() const { return failed_; }
    // The PNG files written so far, in order. Each is a new file: a name that
    // is taken, by a file or by a link (even to nothing), is passed over.
    const std::vector<std::string>& pages() const { return pages_; }

  private:
    void open_raw();
    void lose(int error);
    void write_finished_pages();

    std::string raw_path_;
    int raw_ = -1;
    bool failed_ = false;
    bool reported_ = false;
    int error_ = 0;
    uint64_t lost_bytes_ = 0;
    PrinterDecoder decoder_;
    uint64_t last_byte_us_ = 0;
    int next_number_ = 1;  // the search for a free page name starts here
    std::vector<std::string> pages_;
};

#endif
