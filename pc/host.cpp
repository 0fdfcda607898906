#include "pc/host.h"

#include "pc/cp437.h"
#include "pc/pc.h"
#include "pc/printable.h"

// A host that goes away while still attached (main returning) must not be
// called by the exit net.
Host::~Host() {
    if (pc.host == this) pc.host = nullptr;
}

void pc_status_message(const char* text) {
    if (pc.host != nullptr) pc.host->status_message(text);
}

void pc_quality_note(QualityVerdict verdict, int month) {
    if (pc.host != nullptr) pc.host->quality_note(verdict, month);
}

void pc_text_line(TextLine kind, const char* text) {
    if (pc.host == nullptr || text == nullptr) return;
    std::string utf8;
    // A tab parts the values of a row.
    for (const char* c = text; *c != '\0'; ++c)
        if (*c == '\t') utf8 += '\t';
        else append_utf8(utf8, cp437_to_unicode(static_cast<uint8_t>(*c)));
    pc.host->text_line(kind, utf8.c_str());
}

std::string pc_printable(const char* text, size_t limit) {
    std::string out;
    for (size_t i = 0; text != nullptr && text[i] != '\0' && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    return out;
}
