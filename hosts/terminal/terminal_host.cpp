#include "hosts/terminal/terminal_host.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "hosts/audio/square_wave.h"
#include "hosts/kit/host_kit.h"
#include "hosts/terminal/picture.h"
#include "hosts/terminal/term_frame.h"
#include "hosts/terminal/term_input.h"
#include "hosts/terminal/term_keys.h"
#include "hosts/terminal/term_restore.h"
#include "pc/cp437.h"
#include "pc/fonts.h"
#include "pc/pc.h"
#include "pc/printable.h"
#include "pc/printer/printer_sink.h"
#include "pc/render.h"

namespace {

constexpr uint64_t text_frame_us = 16000;     // at most about 60 text frames a second
constexpr uint64_t picture_frame_us = 50000;  // at most 20 pictures a second
constexpr int min_cols = 80, min_rows = 25;
// A terminal may claim any size (65535 x 65535 on a pseudo-terminal): we draw
// in at most this many cells, and cells of at most this many pixels.
constexpr int max_cols = 400, max_rows = 150;
constexpr int max_cell_w = 64, max_cell_h = 128;
// Nearly every terminal answers device attributes; a slow line may take a
// while, and an answer that came after we stopped waiting would be read as
// typed keys.
constexpr int reply_timeout_ms = 1000;

// Through the terminal's own non-blocking descriptor (see enter_raw_mode).
void write_all(const std::string& s) { term_write_all(term_restore.tty_fd, s.data(), s.size()); }

// Reads the terminal's answers up to the end of its device attributes
// ("CSI ? ... c"), or until it stays silent for the timeout. Every query is
// followed by a device-attributes query, so nothing comes after that answer.
std::string read_reply(int fd) {
    std::string reply;
    for (;;) {
        struct pollfd p {
            fd, POLLIN, 0
        };
        const int r = ::poll(&p, 1, reply_timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char c;
        if (::read(fd, &c, 1) != 1) break;
        reply += c;
        if (c == 'c' && reply.find("[?") != std::string::npos) break;
        if (reply.size() > 256) break;
    }
    return reply;
}

// A value from outside, fit to be shown on the terminal.
std::string printable(const char* text) { return pc_printable(text, 60); }

// Device attributes list 4 when the terminal draws sixel graphics.
bool reply_has_sixel(const std::string& reply) {
    const size_t start = reply.find("[?");
    if (start == std::string::npos) return false;
    size_t i = start + 2;
    while (i < reply.size() && reply[i] != 'c') {
        int v = 0;
        bool digits = false;
        while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9') {
            v = v * 10 + (reply[i] - '0');
            digits = true;
            ++i;
        }
        if (digits && v == 4) return true;
        ++i;
    }
    return false;
}

class TerminalHost final : public Host {
  public:
    TerminalHost() : printer_(PrinterSink::path_from_env()) {}
    ~TerminalHost() override { leave(); }

    bool start(std::string& error);

    void pump() override;
    void wait_for_key() override;
    void idle() override;
    void clock_poll() override;
    uint64_t monotonic_us() override;
    int64_t calendar_seconds() override { return static_cast<int64_t>(std::time(nullptr)); }
    void speaker_changed(uint16_t divisor, bool on, uint64_t at_us) override;
    void printer_byte(uint8_t byte) override { printer_.byte(byte, monotonic_us()); }
    void status_message(const char* text) override;
    void quality_note(QualityVerdict verdict, int month) override;
    void on_exit(int status) override;

  private:
    std::chrono::steady_clock::time_point start_time_ = std::chrono::steady_clock::now();
    TermInput input_;
    bool started_ = false;
    bool left_ = false;
    bool hung_up_ = false;  // the terminal is gone

    ColourDepth depth_ = ColourDepth::Ansi16;
    Charset charset_ = Charset::Utf8;
    SymbolSet symbols_ = SymbolSet::Sextant;
    GraphicsProtocol protocol_ = GraphicsProtocol::Symbols;
    bool titles_ = false;             // the terminal has a title we may set (OSC 2)
    std::vector<std::string> notes_;  // said on stderr once it is held
    TitleLine title_;
    int cols_ = 0, rows_ = 0;
    int cell_w_ = 0, cell_h_ = 0;  // pixels, 0 when the terminal does not say

    TermFrame shown_;  // what the terminal shows
    bool have_shown_ = false;
    FramePacer pacer_;
    std::vector<uint8_t> picture_shown_;  // the pixels of the picture on the terminal
    bool present_pending_ = false;
    bool picture_on_screen_ = false;
    bool size_message_shown_ = false;
    ExitTranscript transcript_;
    HeldKeys keys_;

    GlyphTable glyphs_;
    PictureRenderer picture_;
    ScreenImage image_;
    PictureText picture_text_;

    PrinterSink printer_;
    bool speaker_on_ = false;
    uint64_t tone_off_us_ = 0;  // when the speaker last went quiet
    bool in_tune_ = false;      // a month's tune plays: until the next key wait
    int bells_due_ = 0;         // more bells of the last verdict, one per bell_gap_us
    uint64_t next_bell_us_ = 0;
    SquareWavePlayer audio_;
    bool audio_open_ = false;

    void enter_raw_mode();
    void probe_graphics(const char* term);
    void choose_characters(const char* term);
    void prepare_leave();
    void hold_stderr();
    void open_audio();
    void update_size();
    bool deliver_input();
    void present(bool force);
    void present_size_message();
    void compose_text(TermFrame& frame);
    // The 25 rows of `cols` cells from (top, left) as plain lines.
    std::string text_now(const TermFrame& frame, int top, int left, int cols) const;
    void remember_texts();
    void remember_wait_text();
    void wait_input(uint64_t until_us);
    void ring_bells();
    void set_title(const std::string& text);
    void expire_status();
    void leave();
};

bool TerminalHost::start(std::string& error) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        error = "terminal: stdin and stdout must both be a terminal";
        return false;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
        error =
            "terminal: TERM is not set (or is dumb), so this terminal cannot be driven; set "
            "TERM to the terminal's name, or choose TAVREK_HOST=headless (keys from "
            "TAVREK_SCRIPT) or TAVREK_HOST=sdl (a desktop window)";
        return false;
    }
    std::setlocale(LC_ALL, "");

    enter_raw_mode();
    probe_graphics(term);
    choose_characters(term);
    if (!input_.open(error)) {
        term_restore_now();
        return false;
    }
    depth_ = colour_depth_from_env(std::getenv("COLORTERM"), term, input_.colours());
    prepare_leave();
    hold_stderr();
    if (input_.fell_back_to_xterm())
        std::fprintf(stderr,
                     "terminal: TERM=%s: unknown to terminfo; keys were read as xterm sends them\n",
                     printable(term).c_str());
    for (const std::string& note : notes_) std::fprintf(stderr, "%s\n", note.c_str());
    open_audio();

    // The alternate screen (ncurses may already have asked for it), no
    // automatic wrap, so that the last cell never scrolls the screen, and
    // the numeric keypad in numeric mode: the keypad transmit mode that
    // ncurses set would turn a typed 7 into Home on many terminals, and
    // numbers are what the dialogue asks for. No scrolling region either:
    // ncurses leaves one above the last row, and an image that reaches its
    // foot would scroll the picture's top away.
    std::string enter = input_.capability("smcup", "\x1b[?1049h");
    enter += "\x1b[r\x1b[?7l\x1b>\x1b[0m\x1b[2J";
    if (titles_) enter += "\x1b[22;2t";  // keep the title on the terminal's stack
    term_restore.title_kept = titles_;
    write_all(enter);
    started_ = true;

    glyphs_.add(font_8x8, 256);
    picture_.set_symbols(symbols_);
    return true;
}

void TerminalHost::enter_raw_mode() {
    TermRestoreState& r = term_restore;
    // Output through a descriptor of our own that never blocks: a terminal
    // that stops reading (a stalled SSH session) must not stop SIGTERM from
    // ending the run. Not stdout itself, whose description the shell shares.
    const char* name = ::ttyname(STDOUT_FILENO);
    const int fd = name ? ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    r.tty_fd = fd >= 0 ? fd : STDOUT_FILENO;
    r.input_fd = STDIN_FILENO;
    if (::tcgetattr(STDIN_FILENO, &r.saved_modes) == 0) r.modes_saved = true;
    // Our handlers first, so that ncurses installs none of its own.
    term_restore_install_handlers();

    // Raw keys: Ctrl-C and the other control keys come to us as bytes.
    struct termios raw = r.saved_modes;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    r.active = true;  // from here on a crash puts the modes back
}

// What can the terminal draw, and how large are its cells?
void TerminalHost::probe_graphics(const char* term) {
    const char* forced = std::getenv("TAVREK_TERMINAL_GRAPHICS");
    if (forced && *forced && std::strcmp(forced, "sixel") != 0 &&
        std::strcmp(forced, "kitty") != 0 && std::strcmp(forced, "symbols") != 0) {
        notes_.push_back(std::string("terminal: TAVREK_TERMINAL_GRAPHICS=") + printable(forced) +
                         ": not symbols, sixel or kitty");
        forced = nullptr;
    }
    if (forced && std::strcmp(forced, "sixel") == 0) {
        protocol_ = GraphicsProtocol::Sixel;
    } else if (forced && std::strcmp(forced, "kitty") == 0) {
        protocol_ = GraphicsProtocol::Kitty;
    } else if (forced && std::strcmp(forced, "symbols") == 0) {
        protocol_ = GraphicsProtocol::Symbols;
    } else if (std::strstr(term, "kitty") || std::getenv("KITTY_WINDOW_ID")) {
        protocol_ = GraphicsProtocol::Kitty;
    } else {
        write_all("\x1b[c");
        if (reply_has_sixel(read_reply(STDIN_FILENO))) protocol_ = GraphicsProtocol::Sixel;
    }
    update_size();
    if (protocol_ != GraphicsProtocol::Symbols && (cell_w_ <= 0 || cell_h_ <= 0)) {
        write_all("\x1b[16t\x1b[c");  // cell size in pixels: CSI 6 ; h ; w t
        const std::string reply = read_reply(STDIN_FILENO);
        int h = 0, w = 0;
        const size_t at = reply.find("[6;");
        if (at != std::string::npos && std::sscanf(reply.c_str() + at, "[6;%d;%dt", &h, &w) == 2 &&
            h > 0 && w > 0) {
            cell_w_ = std::min(w, max_cell_w);
            cell_h_ = std::min(h, max_cell_h);
        } else {
            cell_w_ = 10;
            cell_h_ = 20;
        }
    }
}

// The characters the terminal can show: the locale's character set (a
// terminal set up for Latin-1 shows UTF-8 as garbage) and what TERM says.
void TerminalHost::choose_characters(const char* term) {
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8_locale = codeset && std::strcmp(codeset, "UTF-8") == 0;
    // The DEC terminals and their emulations know no Unicode.
    const bool dec =
        term[0] == 'v' && term[1] == 't' && std::isdigit(static_cast<unsigned char>(term[2]));
    charset_ = utf8_locale && !dec ? Charset::Utf8 : Charset::Ascii;
    // A title where the terminal is an emulator's window, not a console.
    titles_ = !dec && std::strcmp(term, "linux") != 0 && std::strncmp(term, "cons", 4) != 0;

    // The Linux console's fonts have the quadrants but no sextants, and
    // neither has xterm's default font (it shows them as blanks).
    const bool xterm = std::getenv("XTERM_VERSION") != nullptr;
    symbols_ = charset_ == Charset::Ascii                 ? SymbolSet::Ascii
               : std::strcmp(term, "linux") == 0 || xterm ? SymbolSet::Quadrant
                                                          : SymbolSet::Sextant;
    const char* named = std::getenv("TAVREK_TERMINAL_SYMBOLS");
    if (!named || !*named) return;
    SymbolSet set = symbols_;
    if (!symbol_set_from_name(named, set)) {
        notes_.push_back(std::string("terminal: TAVREK_TERMINAL_SYMBOLS=") + printable(named) +
                         ": not sextant, quadrant, half or ascii");
    } else if (charset_ == Charset::Ascii && set != SymbolSet::Ascii) {
        notes_.push_back(std::string("terminal: TAVREK_TERMINAL_SYMBOLS=") + printable(named) +
                         ": this terminal gets ASCII only (" + printable(codeset ? codeset : "") +
                         ", TERM=" + printable(term) + ")");
    } else {
        symbols_ = set;
    }
}

// What leaving takes, prepared now so that a signal handler can do it.
void TerminalHost::prepare_leave() {
    TermRestoreState& r = term_restore;
    std::string leave_seq = "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b[r";
    if (protocol_ == GraphicsProtocol::Kitty) leave_seq += "\x1b_Ga=d\x1b\\";
    leave_seq += input_.capability("rmkx", "");
    leave_seq += input_.capability("rmcup", "\x1b[?1049l");
    leave_seq += "\r";
    if (leave_seq.size() < sizeof r.leave_seq) {
        std::memcpy(r.leave_seq, leave_seq.data(), leave_seq.size());
        r.leave_len = leave_seq.size();
    }
}

// Messages on stderr would tear the screen: keep them until we leave.
void TerminalHost::hold_stderr() {
    if (!::isatty(STDERR_FILENO)) return;
    TermRestoreState& r = term_restore;
    std::FILE* tmp = std::tmpfile();
    if (!tmp) return;
    r.stderr_file = ::dup(fileno(tmp));
    std::fclose(tmp);
    r.saved_stderr = ::dup(STDERR_FILENO);
    if (r.stderr_file >= 0 && r.saved_stderr >= 0) ::dup2(r.stderr_file, STDERR_FILENO);
    // The kept messages go back through the descriptor that never blocks.
    struct stat err {
    }, out{};
    r.stderr_is_tty = ::fstat(r.saved_stderr, &err) == 0 && ::fstat(r.tty_fd, &out) == 0 &&
                      S_ISCHR(err.st_mode) && err.st_rdev == out.st_rdev;
}

void TerminalHost::open_audio() {
    // Over SSH a sound device would play on the far machine: ring the bell.
    // Without a device the sound library's complaints on stderr say nothing
    // the bell does not: they are dropped.
    if (std::getenv("SSH_CONNECTION") || std::getenv("SSH_TTY")) return;
    TermRestoreState& r = term_restore;
    const off_t mark = r.stderr_file >= 0 ? ::lseek(r.stderr_file, 0, SEEK_END) : -1;
    std::string audio_error;
    audio_open_ = audio_.open(audio_error);
    if (!audio_open_ && mark >= 0 && ::ftruncate(r.stderr_file, mark) == 0)
        ::lseek(r.stderr_file, mark, SEEK_SET);
}

void TerminalHost::update_size() {
    struct winsize ws {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        cols_ = std::min<int>(ws.ws_col, max_cols);
        rows_ = std::min<int>(ws.ws_row, max_rows);
        if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
            cell_w_ = std::clamp(ws.ws_xpixel / ws.ws_col, 1, max_cell_w);
            cell_h_ = std::clamp(ws.ws_ypixel / ws.ws_row, 1, max_cell_h);
        }
    } else {
        cols_ = 80;
        rows_ = 25;
    }
}

uint64_t TerminalHost::monotonic_us() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - start_time_)
                                     .count());
}

bool TerminalHost::deliver_input() {
    bool delivered = false;
    if (term_restore.interrupted) {
        term_restore.interrupted = 0;
        pc_raise_interrupt(0x2E03);
        delivered = true;
    }
    const bool too_small = cols_ < min_cols || rows_ < min_rows;
    TermKeyAction a;
    while (input_.next_action(a)) {
        // While the screen cannot be shown, keys would be typed blind;
        // only Ctrl-C goes through.
        if (a.kind == TermKeyAction::Kind::Press && !too_small) keys_.press(a.word);
        if (a.kind == TermKeyAction::Kind::Interrupt) pc_raise_interrupt(a.word);
        delivered = delivered || a.kind != TermKeyAction::Kind::None;
    }
    return delivered;
}

// Centred in the terminal, as the chart is.
void TerminalHost::compose_text(TermFrame& frame) {
    const int cols = text_columns();
    const int top = std::max(0, (frame.rows - 25) / 2), left = std::max(0, (frame.cols - cols) / 2);
    for (int r = 0; r < 25 && top + r < frame.rows; ++r)
        for (int c = 0; c < cols && left + c < frame.cols; ++c) {
            const TextCell cell = text_cell_at(r, c);
            frame.at(top + r, left + c) =
                text_cell(cp437_to_unicode(cell.ch), cell.fg, cell.bg, cell.blinks);
        }
    const TextCursor cursor = text_cursor();
    frame.cursor_on = cursor.shown;
    frame.cursor_row = top + cursor.row;
    frame.cursor_col = left + cursor.col;
    frame.cursor_block = cursor.first_line <= 2;
    transcript_.shown(text_now(frame, top, left, cols));
    remember_texts();
}

std::string TerminalHost::text_now(const TermFrame& frame, int top, int left, int cols) const {
    std::vector<std::string> lines;
    for (int r = top; r < top + 25 && r < frame.rows; ++r) {
        std::string line;
        for (int c = left; c < left + cols && c < frame.cols; ++c) {
            const char32_t ch = frame.at(r, c).ch;
            append_utf8(line, charset_ == Charset::Ascii ? ascii_for(ch) : ch);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string text;
    for (const std::string& l : lines) {
        text += l;
        text += "\r\n";
    }
    return text;
}

// Kept where the signal handlers' restore finds it.
void TerminalHost::remember_texts() {
    const std::string text = transcript_.text("\r\n");
    TermRestoreState& r = term_restore;
    const size_t n = std::min(text.size(), sizeof r.last_text);
    std::memcpy(r.last_text, text.data(), n);
    r.last_text_len = n;
}

void TerminalHost::remember_wait_text() {
    if (pc_mode_is_graphics()) return;
    TermFrame frame;
    frame.resize(80, 25);
    compose_text(frame);  // also brings the last screen up to date
    transcript_.at_wait(transcript_.last());
    remember_texts();
}

void TerminalHost::present_size_message() {
    TermFrame frame;
    frame.resize(cols_, rows_);
    char line1[80], line2[80];
    std::snprintf(line1, sizeof line1, "terminal: %d x %d is too small;", cols_, rows_);
    std::snprintf(line2, sizeof line2, "TAVREK needs %d x %d. Enlarge it to go on.", min_cols,
                  min_rows);
    frame.put_plain(rows_ / 2 - 1, 0, line1);
    frame.put_plain(rows_ / 2, 0, line2);
    std::string out;
    if (picture_on_screen_ && protocol_ == GraphicsProtocol::Kitty) out += "\x1b_Ga=d\x1b\\";
    picture_on_screen_ = false;
    term_diff(have_shown_ ? &shown_ : nullptr, frame, depth_, out, charset_);
    write_all(out);
    shown_ = frame;
    have_shown_ = true;
    size_message_shown_ = true;
    pacer_.forget();  // redraw everything once the size is right
}

void TerminalHost::present(bool force) {
    if (!started_ || left_ || hung_up_) return;
    if (term_restore.resized) {
        term_restore.resized = 0;
        update_size();
        have_shown_ = false;
        pacer_.forget();
    }
    if (term_restore.continued) {
        // Back from a stop: the screen may hold anything.
        term_restore.continued = 0;
        have_shown_ = false;
        pacer_.forget();
    }
    if (cols_ < min_cols || rows_ < min_rows) {
        if (!size_message_shown_ || !have_shown_) present_size_message();
        present_pending_ = false;
        return;
    }
    if (size_message_shown_) {
        size_message_shown_ = false;
        have_shown_ = false;
    }
    const bool graphics = pc_mode_is_graphics();
    if (have_shown_ && !pacer_.screen_changed()) {
        present_pending_ = false;
        return;
    }
    const uint64_t now = monotonic_us();
    const uint64_t interval = graphics ? picture_frame_us : text_frame_us;
    if (!force && have_shown_ && !pacer_.interval_passed(now, interval)) {
        present_pending_ = true;
        return;
    }
    present_pending_ = false;

    TermFrame frame;
    frame.resize(cols_, rows_);
    std::string out;
    if (!graphics) {
        compose_text(frame);
        if (picture_on_screen_) {
            // Images are not cells: clear them away before drawing text.
            if (protocol_ == GraphicsProtocol::Kitty) out += "\x1b_Ga=d\x1b\\";
            have_shown_ = false;
            picture_on_screen_ = false;
        }
        term_diff(have_shown_ ? &shown_ : nullptr, frame, depth_, out, charset_);
    } else {
        render_screen(image_, false, false);
        if (protocol_ == GraphicsProtocol::Symbols || image_.width != 320) {
            find_picture_text(image_, glyphs_, picture_text_);
            const PictureGeometry g =
                picture_geometry(cols_, rows_, cell_w_, cell_h_, GraphicsProtocol::Symbols);
            picture_.draw_symbols(image_, picture_text_, g, frame);
            term_diff(have_shown_ ? &shown_ : nullptr, frame, depth_, out, charset_);
        } else if (picture_on_screen_ && have_shown_ && image_.pixels == picture_shown_) {
            // Written to, but not changed: an image costs the line its whole size.
            pacer_.presented(monotonic_us());
            return;
        } else {
            const PictureGeometry g = picture_geometry(cols_, rows_, cell_w_, cell_h_, protocol_);
            TermCell black;
            black.bg = image_.palette[0];
            black.bg16 = nearest_text_colour(black.bg);
            black.fg = black.bg;
            black.fg16 = black.bg16;
            std::fill(frame.cells.begin(), frame.cells.end(), black);
            frame.cursor_on = false;
            term_diff(have_shown_ && picture_on_screen_ ? &shown_ : nullptr, frame, depth_, out,
                      charset_);
            if (protocol_ == GraphicsProtocol::Kitty) out += "\x1b_Ga=d\x1b\\";
            out += "\x1b[" + std::to_string(g.top + 1) + ";" + std::to_string(g.left + 1) + "H";
            out += picture_.encode_pixels(image_, protocol_, g, cell_w_, cell_h_);
            picture_on_screen_ = true;
            picture_shown_ = image_.pixels;
        }
    }
    write_all(out);
    shown_ = std::move(frame);
    have_shown_ = true;
    // Timed from the end: a frame that takes longer to draw than the interval
    // must still leave the program time to work before the next one.
    pacer_.presented(monotonic_us());
}

void TerminalHost::pump() {
    deliver_input();
    printer_.tick(monotonic_us());
    ring_bells();
    expire_status();
    present(false);
}

void TerminalHost::wait_input(uint64_t until_us) {
    const uint64_t now = monotonic_us();
    uint64_t wait_us = until_us > now ? until_us - now : 0;
    if (present_pending_) wait_us = std::min<uint64_t>(wait_us, picture_frame_us);
    if (bells_due_ > 0)
        wait_us = std::min<uint64_t>(wait_us, next_bell_us_ > now ? next_bell_us_ - now : 0);
    wait_us = std::min<uint64_t>(wait_us, title_.until_expiry_us(now));
    const int timeout_ms = static_cast<int>((wait_us + 999) / 1000);
    if (hung_up_) {
        ::poll(nullptr, 0, timeout_ms);
        return;
    }
    // A signal ends the wait early (poll is never restarted).
    struct pollfd p {
        STDIN_FILENO, POLLIN, 0
    };
    if (::poll(&p, 1, timeout_ms) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        // The terminal went away, perhaps before its hang-up signal reached
        // us: end as a hang-up ends, and never spin on the dead line.
        hung_up_ = true;
        term_restore.active = false;
        ::raise(SIGHUP);
    }
}

void TerminalHost::wait_for_key() {
    in_tune_ = false;
    pump();
    keys_.feed();
    if (pc_input_pending()) return;
    remember_wait_text();
    // One wait, then back to the PC, which calls again while the buffer is
    // empty: a signal that came between its check and our poll is seen a
    // quarter second later at the latest. The quarter second also lets a
    // printer page finish after its pause and a deferred frame fall due.
    wait_input(monotonic_us() + 250000);
    pump();
}

void TerminalHost::idle() {
    in_tune_ = false;
    pump();
    if (pc_key_buffer_empty()) keys_.feed();
    if (pc_input_pending()) return;
    remember_wait_text();
    // Until the next timer tick, or a key.
    const uint64_t now = monotonic_us();
    const uint64_t tick = pc_ticks_at_us(now);
    wait_input(pc_us_of_tick(tick + 1));
    pump();
}

void TerminalHost::clock_poll() {
    // The program spins on the clock; nothing changes before the next tick.
    pump();
    const uint64_t now = monotonic_us();
    wait_input(pc_us_of_tick(pc_ticks_at_us(now) + 1));
    deliver_input();
}

// A bell cannot carry a tune: without a sound device a good month rings
// once and a bad one three times in quick succession, each told in the
// title as well, however close the tunes follow. The notes of a month's tune
// ring nothing more; any other sound (a refused key's beep) rings once when
// it follows silence.
constexpr uint64_t bell_gap_us = 150000;
constexpr uint64_t beep_pause_us = 250000;

void TerminalHost::speaker_changed(uint16_t divisor, bool on, uint64_t at_us) {
    const bool starts = on && !speaker_on_;
    const bool after_silence = tone_off_us_ == 0 || at_us - tone_off_us_ > beep_pause_us;
    if (!on && speaker_on_) tone_off_us_ = at_us;
    speaker_on_ = on;
    if (audio_open_) {
        audio_.change(divisor, on, at_us);
        return;
    }
    if (starts && after_silence && !in_tune_ && started_ && !left_) write_all("\a");
}

void TerminalHost::quality_note(QualityVerdict verdict, int month) {
    if (!started_ || left_) return;
    in_tune_ = true;
    title_.note(quality_note_text(verdict, month), monotonic_us());
    set_title(title_.text());
    if (audio_open_) return;
    write_all("\a");
    bells_due_ = verdict == QualityVerdict::BadMonth ? 2 : 0;
    next_bell_us_ = monotonic_us() + bell_gap_us;
}

void TerminalHost::ring_bells() {
    if (bells_due_ == 0 || left_ || monotonic_us() < next_bell_us_) return;
    write_all("\a");
    --bells_due_;
    next_bell_us_ += bell_gap_us;
}

void TerminalHost::status_message(const char* text) {
    if (!started_ || left_) return;
    title_.note(text, monotonic_us());
    set_title(title_.text());
}

void TerminalHost::expire_status() {
    if (title_.expire(monotonic_us())) set_title(title_.text());
}

// OSC 2, ended by ST rather than BEL, which would ring where the sequence is
// not understood. What the text holds comes from outside (a file name):
// nothing in it may end the sequence or start another.
void TerminalHost::set_title(const std::string& text) {
    if (!titles_ || !started_ || left_ || hung_up_) return;
    std::string seq = "\x1b]2;";
    for (size_t i = 0; i < text.size() && i < 200;) {
        char32_t cp = 0;
        const size_t n = utf8_decode(text, i, cp);
        i += n ? n : 1;
        if (n == 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) cp = U'?';
        append_utf8(seq, charset_ == Charset::Ascii ? ascii_for(cp) : cp);
    }
    seq += "\x1b\\";
    term_restore.title_set = 1;
    write_all(seq);
}

void TerminalHost::on_exit(int status) {
    (void)status;
    // From here on a terminal that reads nothing gets a short grace only.
    term_restore.leaving = 1;
    present(true);
    leave();
    printer_.finish();  // its messages on stderr, where the restored terminal shows them
}

void TerminalHost::leave() {
    if (!started_ || left_) return;
    left_ = true;
    if (audio_open_) audio_.close();
    // Not endwin: it would put back the modes ncurses found, which were
    // already ours. The prepared sequence and the saved modes do it all.
    term_restore_now();
    input_.close();
}

}  // namespace

std::unique_ptr<Host> make_terminal_host(std::string& error) {
    auto host = std::make_unique<TerminalHost>();
    if (!host->start(error)) return nullptr;
    return host;
}
