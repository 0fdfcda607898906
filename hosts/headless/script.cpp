// The key script reader. It reads any bytes: a line it cannot use is an
// error that names the line, never a crash.
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

#include "hosts/headless/headless_host.h"
#include "pc/cp437.h"
#include "pc/keys.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A piece of the script made safe to echo: printable ASCII kept, other bytes
// as \xNN, at most 40 bytes.
std::string shown(std::string_view s) {
    std::string out;
    size_t n = 0;
    for (unsigned char c : s) {
        // Input bytes are counted, not output characters: 40 bytes that all need escaping give 160
        // characters, and a 41st byte adds "..." and ends the loop.
        if (++n > 40) {
            out += "...";
            break;
        }
        if (c >= 32 && c < 127) {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool starts_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equal_nocase(s.substr(0, prefix.size()), prefix);
}

// Appends the events of one line at a time to the caller's vector. It holds references, so the
// vector and the error string must outlive it, and pasting_ carries an open paste from one line to
// the next. A line that fails may already have added events; headless_parse_script clears them.
class Reader {
  public:
    Reader(std::vector<ScriptEvent>& events, std::string& error) : events_(events), error_(error) {}

    bool line(int number, std::string_view text) {
        line_ = number;
        size_t i = 0;
        while (i < text.size() && is_blank(text[i])) ++i;
        // In the free-text words a later '#' is text: "type # 5" types all three characters.
        if (i == text.size() || text[i] == '#') return true;
        size_t word_end = i;
        while (word_end < text.size() && !is_blank(text[word_end])) ++word_end;
        std::string_view word = text.substr(i, word_end - i);
        // Free text starts after the one blank that ends the word.
        std::string_view rest =
            word_end < text.size() ? text.substr(word_end + 1) : std::string_view();
        if (equal_nocase(word, "paste")) {
            if (!no_more_words(rest, "paste")) return false;
            if (pasting_) return fail("a paste is already open");
            push(ScriptEvent::Kind::Paste, 0);
            pasting_ = true;
            return true;
        }
        if (equal_nocase(word, "end")) {
            if (!no_more_words(rest, "end")) return false;
            if (!pasting_) return fail("end without paste");
            pasting_ = false;
            return true;
        }
        // Refusing the other words here keeps the Paste event last in events_, which push relies
        // on when it adds a key to events_.back().
        if (pasting_ && !equal_nocase(word, "key") && !equal_nocase(word, "type") &&
            !equal_nocase(word, "line"))
            return fail("only keys, type and line between paste and end");
        if (equal_nocase(word, "key")) return keys(rest);
        if (equal_nocase(word, "type")) return type(rest, false);
        if (equal_nocase(word, "line")) return type(rest, true);
        if (equal_nocase(word, "interrupt")) {
            if (!no_more_words(rest, "interrupt")) return false;
            push(ScriptEvent::Kind::Interrupt, key_word_ctrl_break);
            return true;
        }
        if (equal_nocase(word, "poll")) return poll(rest);
        if (equal_nocase(word, "snapshot")) return snapshot(rest);
        if (equal_nocase(word, "expect")) return expect(rest);
        return fail("unknown word '" + shown(word) + "'");
    }

  private:
    bool fail(const std::string& what) {
        error_ = "headless: key script line " + std::to_string(line_) + ": " + what;
        return false;
    }

    void push(ScriptEvent::Kind kind, uint16_t word) {
        // Inside a paste a key makes no event of its own: "type ab" adds two words to the open
        // Paste event, which keeps the line number of the paste word.
        if (pasting_ && kind == ScriptEvent::Kind::Key) {
            events_.back().words.push_back(word);
            return;
        }
        ScriptEvent e;
        e.kind = kind;
        e.word = word;
        e.line = line_;
        events_.push_back(std::move(e));
    }

    // The words of a line without free text, up to a comment.
    static std::vector<std::string_view> words(std::string_view rest) {
        std::vector<std::string_view> out;
        size_t i = 0;
        while (i < rest.size()) {
            while (i < rest.size() && is_blank(rest[i])) ++i;
            // A '#' counts only where a word would begin: "a#b # c" gives the single word "a#b".
            if (i == rest.size() || rest[i] == '#') break;
            size_t j = i;
            while (j < rest.size() && !is_blank(rest[j])) ++j;
            out.push_back(rest.substr(i, j - i));
            i = j;
        }
        return out;
    }

    bool no_more_words(std::string_view rest, const char* word) {
        if (words(rest).empty()) return true;
        return fail(std::string(word) + " takes nothing after it");
    }

    bool keys(std::string_view rest) {
        std::vector<std::string_view> names = words(rest);
        if (names.empty()) return fail("key needs a key name");
        for (std::string_view token : names) {
            KeyMods mods;
            std::string_view name = token;
            // Prefixes are taken off in whatever order they come: "Ctrl+Shift+X" sets both flags
            // and leaves "X". The size tests keep at least one character as the name, so "Ctrl++"
            // leaves "+".
            for (;;) {
                if (starts_nocase(name, "ctrl+") && name.size() > 5) {
                    mods.ctrl = true;
                    name.remove_prefix(5);
                } else if (starts_nocase(name, "alt+") && name.size() > 4) {
                    mods.alt = true;
                    name.remove_prefix(4);
                } else if (starts_nocase(name, "shift+") && name.size() > 6) {
                    mods.shift = true;
                    name.remove_prefix(6);
                } else {
                    break;
                }
            }
            uint8_t scan_code = 0;
            bool needs_shift = false;
            if (!key_by_name(name, scan_code, needs_shift))
                return fail("unknown key name '" + shown(name) + "'");
            // A name can need Shift by itself, as K does; a written "shift+" must not be lost when
            // it does not.
            mods.shift = mods.shift || needs_shift;
            uint16_t word = 0;
            if (!key_word(scan_code, mods, word))
                return fail("the keyboard gives no key word for '" + shown(token) + "'");
            // This must come before the push: an Interrupt event would become the last one, and
            // the next pasted keys would be added to it instead of the Paste event.
            if (key_is_interrupt(scan_code, mods) && pasting_)
                return fail("an interrupt cannot be pasted");
            if (key_is_interrupt(scan_code, mods)) push(ScriptEvent::Kind::Interrupt, word);
            else push(ScriptEvent::Kind::Key, word);
        }
        return true;
    }

    // Sends one key for each character; n is the character's length in bytes, so i stays on a
    // character boundary. With no text, "line" sends just Enter.
    bool type(std::string_view text, bool enter) {
        for (size_t i = 0; i < text.size();) {
            char32_t cp = 0;
            size_t n = utf8_decode(text, i, cp);
            if (n == 0) return fail("the text is not UTF-8");
            // A script may type the symbols the PC shows for its control
            // codes, copied from a screen; the control characters are keys.
            if (cp == '\t') {
                // A key word has the scan code in the high byte and the character in the low one:
                // here 0x0F and 9, for Tab.
                push(ScriptEvent::Kind::Key, 0x0F09);
            } else if (cp < 0x20 || cp == 0x7F) {
                return fail("cannot type control character " + shown(text.substr(i, n)));
            } else if (const auto c = cp437_from_unicode(cp, Cp437Controls::Glyphs)) {
                push(ScriptEvent::Kind::Key, key_word_for_char(*c));
            } else {
                return fail("no code page 437 character for '" + shown(text.substr(i, n)) + "'");
            }
            i += n;
        }
        if (enter) push(ScriptEvent::Kind::Key, 0x1C0D);
        return true;
    }

    bool poll(std::string_view rest) {
        std::vector<std::string_view> w = words(rest);
        uint64_t n = 0;
        // Nine digits keep n within 999999999, which fits the 32-bit count. When ok is already
        // false the loop below runs over an empty view, so w[0] is not read on a line without
        // words. Leading zeros pass: "007" gives 7.
        bool ok = w.size() == 1 && w[0].size() <= 9;
        for (char c : ok ? w[0] : std::string_view()) {
            if (c < '0' || c > '9') ok = false;
            else n = n * 10 + uint64_t(c - '0');
        }
        if (!ok || n == 0) return fail("poll needs a count of key tests from 1 to 999999999");
        push(ScriptEvent::Kind::Poll, 0);
        events_.back().count = uint32_t(n);
        return true;
    }

    bool snapshot(std::string_view rest) {
        std::vector<std::string_view> w = words(rest);
        // w[0][0] exists because words returns no empty word. The name becomes part of file names,
        // so a slash is not among the characters allowed.
        bool ok = w.size() == 1 && w[0].size() <= 64 && w[0][0] != '.';
        for (char c : ok ? w[0] : std::string_view())
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
                ok = false;
        if (!ok)
            return fail(
                "snapshot needs one name of letters, digits, '-', '_' and '.' "
                "(not starting with '.', at most 64)");
        push(ScriptEvent::Kind::Snapshot, 0);
        events_.back().text = std::string(w[0]);
        return true;
    }

    bool expect(std::string_view text) {
        if (text.empty()) return fail("expect needs the text to look for");
        // The decoded characters are dropped: the loop only checks the encoding, so that a bad
        // byte is reported with its line while the script is read. Blanks and '#' stay in the
        // text.
        for (size_t i = 0; i < text.size();) {
            char32_t cp = 0;
            size_t n = utf8_decode(text, i, cp);
            if (n == 0) return fail("the text is not UTF-8");
            i += n;
        }
        push(ScriptEvent::Kind::Expect, 0);
        events_.back().text = std::string(text);
        return true;
    }

    std::vector<ScriptEvent>& events_;
    std::string& error_;
    int line_ = 0;
    bool pasting_ = false;  // between paste and end: keys join the paste
};

}  // namespace

// Splits the text into lines and feeds them to one Reader. On failure events is left empty and
// error is set; on success error is empty.
bool headless_parse_script(std::string_view text, std::vector<ScriptEvent>& events,
                           std::string& error) {
    events.clear();
    error.clear();
    Reader reader(events, error);
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Dropped before the length test, so a line ended by CR LF has the same limit as one ended
        // by LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number;
        if (line.size() > headless_script_line_limit) {
            error = "headless: key script line " + std::to_string(number) + ": longer than " +
                    std::to_string(headless_script_line_limit) + " characters";
            events.clear();
            return false;
        }
        if (!reader.line(number, line)) {
            events.clear();
            return false;
        }
        // For a last line without a newline this is text.size() + 1, which ends the loop; a
        // newline at the very end starts no further line.
        start = end + 1;
    }
    return true;
}
