#include "textwin/transcript.h"

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace {

struct Transcript {
    std::string begun;             // the line being written
    bool row = false;              // it is a row of its own: the next text starts a new line
    const void* where = nullptr;   // the window it is written into
    std::vector<uint32_t> fields;  // the interrupt depth of each field being edited

    bool echoing() const { return !fields.empty() && fields.back() == pc.interrupt_depth; }
};

Transcript transcript;

bool is_blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Blanks around a line are layout; an answer is as it was taken.
void say(TextLine kind, const std::string& text) {
    if (kind == TextLine::Answer) {
        pc_text_line(kind, text.c_str());
        return;
    }
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return;
    const size_t last = text.find_last_not_of(' ');
    pc_text_line(kind, text.substr(first, last - first + 1).c_str());
}

// Without a host nobody listens, and runs without a screen (several at once,
// on threads of their own) touch nothing here.
bool listened() { return pc.host != nullptr; }

void end_line(TextLine kind) {
    if (!is_blank(transcript.begun)) say(kind, transcript.begun);
    transcript.begun.clear();
    transcript.row = false;
}

}  // namespace

void transcript_text(const char* text, size_t length, const void* where) {
    if (!listened()) return;
    if (transcript.echoing() || text == nullptr) return;
    if (transcript.row || where != transcript.where) end_line(TextLine::Text);
    transcript.where = where;
    std::string& begun = transcript.begun;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c > 32) {  // a run of plain characters at once
            size_t end = i + 1;
            while (end < length && static_cast<unsigned char>(text[end]) >= 32) ++end;
            begun.append(text + i, end - i);
            i = end - 1;
        } else if (c == '\n') end_line(TextLine::Text);
        else if (c == '\b') {
            if (!begun.empty()) begun.pop_back();
        } else if (c == '\t') begun += ' ';
        else if (c >= 32) begun += static_cast<char>(c);
    }
}

void transcript_row(const char* text) {
    if (!listened()) return;
    if (transcript.echoing() || text == nullptr) return;
    end_line(TextLine::Text);
    transcript.begun = text;
    transcript.row = true;
}

void transcript_key_wait() {
    if (!listened()) return;
    if (!transcript.echoing()) end_line(TextLine::Prompt);
}

void transcript_moved() {
    if (!listened()) return;
    if (transcript.echoing()) return;
    transcript.begun.clear();
    transcript.row = false;
}

void transcript_line(TextLine kind, const char* text) {
    if (!listened()) return;
    end_line(TextLine::Text);
    say(kind, text != nullptr ? text : "");
}

void transcript_answer(const char* answer) {
    if (!listened()) return;
    end_line(TextLine::Prompt);
    std::string text = answer != nullptr ? answer : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    say(TextLine::Answer, text);
}

TranscriptField::TranscriptField(const char* answer) : answer_(answer), on_(listened()) {
    if (!on_) return;
    transcript_key_wait();
    transcript.fields.push_back(pc.interrupt_depth);
}

TranscriptField::~TranscriptField() {
    if (!on_) return;
    if (!transcript.fields.empty()) transcript.fields.pop_back();
    transcript_answer(answer_);
}

void transcript_reset_for_tests() { transcript = Transcript{}; }
