#include "pc/printer/printer_sink.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

PrinterSink::PrinterSink(std::string raw_path) : raw_path_(std::move(raw_path)) {}

PrinterSink::~PrinterSink() {
    if (raw_ != nullptr) std::fclose(raw_);
}

std::string PrinterSink::path_from_env() {
    const char* env = std::getenv("TAVREK_PRINTER");
    if (env != nullptr && env[0] != '\0') return env;
    return "lpt1.prn";
}

void PrinterSink::byte(uint8_t b, uint64_t) {
    if (raw_ == nullptr && !failed_) {
        raw_ = std::fopen(raw_path_.c_str(), "ab");
        if (raw_ == nullptr) {
            // A printer that is not there: the program never learns of it.
            failed_ = true;
            std::fprintf(stderr, "printer: %s: %s (printer output is lost)\n", raw_path_.c_str(),
                         std::strerror(errno));
        }
    }
    if (raw_ != nullptr) {
        std::fputc(b, raw_);
        std::fflush(raw_);
    }
}

void PrinterSink::tick(uint64_t) {}

void PrinterSink::finish() {
    if (raw_ != nullptr) std::fflush(raw_);
}
