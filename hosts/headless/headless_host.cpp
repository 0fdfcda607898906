// The headless host: waits take no wall time, keys come from the script at
// the program's key waits, and what the screen showed is written to files.
#include "hosts/headless/headless_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pc/pc.h"
#include "pc/png/png_write.h"
#include "pc/printable.h"
#include "pc/printer/printer_sink.h"
#include "pc/render.h"

namespace {

// Mode 6 gets a fixed line in place of its text, so the .txt file of a snapshot is still written
// and says why it holds no screen.
std::string screen_for_file() {
    if (pc_video_mode() == 6) return "(graphics mode 6: no character grid to read back)\n";
    return screen_text_utf8(false);
}

// An empty folder gives the bare name, which then means the current directory; a folder that
// already ends in a slash gets no second one.
std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// A snapshot that is a named pipe holds the run until it is read (the tests
// do so): a signal in that wait is taken at the next service call, and the
// snapshot still written.
bool write_text(const std::string& path, const std::string& text) {
    int fd = -1;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // A write may take only part of the text, above all on a pipe, so the loop goes on from the
    // bytes already taken until all are out or a real error stops it.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // An interrupted close counts as closed: on Linux the descriptor is already released then, and
    // closing it again could hit one opened since.
    const bool closed = ::close(fd) == 0 || errno == EINTR;
    return closed && done == text.size();
}

}  // namespace

HeadlessHost::HeadlessHost(const HeadlessOptions& options, std::vector<ScriptEvent> events)
    : options_(options), events_(std::move(events)) {
    // A negative start means the real time of day; zero or more fixes the calendar, which makes
    // runs repeatable.
    calendar_start_ =
        options_.calendar_start >= 0 ? options_.calendar_start : int64_t(std::time(nullptr));
    std::string printer_path =
        options_.printer_path.empty() ? PrinterSink::path_from_env() : options_.printer_path;
    printer_ = std::make_unique<PrinterSink>(printer_path);
    // A poll event at the head of the script has to be armed here, since otherwise only a
    // delivered event arms the next one.
    arm_poll();
}

HeadlessHost::~HeadlessHost() = default;

// Only whole virtual seconds count: at 1999999 microseconds the calendar has moved on by 1.
int64_t HeadlessHost::calendar_seconds() { return calendar_start_ + int64_t(now_us_ / 1000000u); }

// Moves virtual time to the next tick instead of sleeping, so a program that spins until the tick
// count changes gets out of its loop.
void HeadlessHost::clock_poll() { now_us_ = pc_us_of_tick(pc_ticks_at_us(now_us_) + 1); }

// Keys already pressed but not yet taken go in first; the script moves on only when there is still
// nothing to read.
void HeadlessHost::wait_for_key() {
    keys_.feed();
    if (pc_input_pending()) return;
    poll_left_ = 0;  // the blocking read came first
    at_wait();
}

void HeadlessHost::idle() {
    if (!pc_key_buffer_empty()) return;
    keys_.feed();
    if (!pc_key_buffer_empty()) return;
    poll_left_ = 0;
    at_wait();
}

// Counts down the armed poll and delivers on the test that reaches zero: with a count of 3, two
// tests find nothing and the third brings the event. Zero means none is armed. Running out of
// script here does not end the run, unlike in at_wait.
void HeadlessHost::key_test() {
    if (poll_left_ == 0 || --poll_left_ != 0) return;
    deliver_next();
}

// With no event left, no key could ever end this wait, so the run stops with its own status and
// shows the screen it was stuck on.
void HeadlessHost::at_wait() {
    if (deliver_next()) return;
    std::string screen = screen_text_utf8(false);
    std::fprintf(stderr, "headless: script exhausted\n%s", screen.c_str());
    dos_exit(headless_status_exhausted);
}

// Takes the poll event out of the script and leaves next_ on the event it holds back. Just one is
// taken; a second poll directly after it is skipped by deliver_next.
void HeadlessHost::arm_poll() {
    if (next_ < events_.size() && events_[next_].kind == ScriptEvent::Kind::Poll) {
        poll_left_ = events_[next_].count;
        ++next_;
    }
}

// Runs the script up to and including the next event that gives input, and returns false if there
// is none. Snapshots and expectations on the way see the screen as it stands before that input.
bool HeadlessHost::deliver_next() {
    while (next_ < events_.size()) {
        const ScriptEvent& e = events_[next_];
        switch (e.kind) {
            case ScriptEvent::Kind::Snapshot:
                ++next_;
                take_snapshot(e.text);
                continue;
            case ScriptEvent::Kind::Expect: {
                ++next_;
                std::string screen = screen_text_utf8(true);
                if (screen.find(e.text) == std::string::npos) {
                    std::fprintf(stderr,
                                 "headless: key script line %d: expected text not on the screen: "
                                 "'%s'\n%s",
                                 e.line, pc_printable(e.text.c_str()).c_str(),
                                 screen_text_utf8(false).c_str());
                    dos_exit(headless_status_expect_failed);
                }
                continue;
            }
            case ScriptEvent::Kind::Poll:
                ++next_;  // a wait came first: the event after it is due now
                continue;
            case ScriptEvent::Kind::Key:
                ++next_;
                keys_.press(e.word);
                arm_poll();
                return true;
            case ScriptEvent::Kind::Paste:
                ++next_;
                // The whole paste goes in at one wait, and even an empty one counts as delivered.
                for (uint16_t w : e.words) keys_.press(w);
                arm_poll();
                return true;
            case ScriptEvent::Kind::Interrupt:
                ++next_;
                pc_raise_interrupt(e.word);
                arm_poll();
                return true;
        }
    }
    return false;
}

// A name used again replaces the earlier text, so snapshot_text has one entry per name to find.
// The text is kept in memory even when no folder is set.
void HeadlessHost::take_snapshot(const std::string& name) {
    std::string text = screen_for_file();
    bool replaced = false;
    for (auto& s : snapshots_) {
        if (s.first == name) {
            s.second = text;
            replaced = true;
        }
    }
    if (!replaced) snapshots_.emplace_back(name, text);
    if (options_.snapshot_dir.empty()) return;
    std::string base = join(options_.snapshot_dir, name);
    if (!write_text(base + ".txt", text))
        std::fprintf(stderr, "headless: cannot write %s.txt: %s\n", base.c_str(),
                     std::strerror(errno));
    ScreenImage screen;
    render_screen(screen, true, true);
    PngImage png;
    png.width = screen.width;
    png.height = screen.height;
    // The depth follows the number of colours: 1 bit for the 640-wide graphics screen, 2 bits for
    // other graphics, 4 bits for text. The palette below must have exactly 2, 4 or 16 entries to
    // match.
    png.bit_depth = screen.graphics ? (screen.width == 640 ? 1 : 2) : 4;
    png.indices = screen.pixels;
    size_t colours = size_t(1) << png.bit_depth;
    for (size_t i = 0; i < colours; ++i)
        png.palette.push_back({screen.palette[i].r, screen.palette[i].g, screen.palette[i].b});
    // The picture fills a 4:3 screen: its pixels are 1.2 times as tall as wide.
    png.pixels_per_metre_x = 3600;
    // Fewer pixels per metre means taller pixels: 320 / 3600 by 200 / 3000 is 0.0889 by 0.0667
    // metres, which is 4:3.
    png.pixels_per_metre_y = 3000;
    std::string error;
    if (!png_write_indexed(base + ".png", png, error))
        std::fprintf(stderr, "headless: cannot write %s.png: %s\n", base.c_str(), error.c_str());
}

std::string HeadlessHost::snapshot_text(const std::string& name) const {
    for (const auto& s : snapshots_)
        if (s.first == name) return s.second;
    return std::string();
}

// Length is the number of tick boundaries crossed, so a tone that starts and ends within one tick
// leaves no record.
void HeadlessHost::end_tone(uint64_t at_us) {
    tone_on_ = false;
    uint64_t start_tick = pc_ticks_at_us(tone_start_us_);
    uint64_t ticks = pc_ticks_at_us(at_us) - start_tick;
    if (ticks == 0) return;  // too short to be heard
    uint32_t divisor = tone_divisor_ ? tone_divisor_ : 65536u;
    ToneRecord t;
    // Adding half the divisor rounds to the nearest hertz: 795 gives 1500.86, stored as 1501. A
    // divisor of 0 counts as 65536 and gives 18.
    t.frequency_hz = (1193182u + divisor / 2) / divisor;
    t.ticks = uint32_t(ticks);
    t.start_tick = start_tick;
    tones_.push_back(t);
}

void HeadlessHost::speaker_changed(uint16_t divisor, bool on, uint64_t at_us) {
    // The old tone must be closed before its start and divisor are overwritten. A new divisor
    // while sounding thus makes two records that meet at the same time, and a repeated report of
    // the same divisor changes nothing.
    if (tone_on_ && (!on || divisor != tone_divisor_)) end_tone(at_us);
    if (on && !tone_on_) {
        tone_on_ = true;
        tone_divisor_ = divisor;
        tone_start_us_ = at_us;
    }
}

void HeadlessHost::printer_byte(uint8_t byte) { printer_->byte(byte, now_us_); }

void HeadlessHost::quality_note(QualityVerdict verdict, int month) {
    quality_notes_.push_back(quality_note_text(verdict, month));
}

// Callers check that a snapshot folder is set; with an empty one the file would land in the
// current directory.
void HeadlessHost::write_snapshot_file(const char* name, const std::string& text) {
    std::string path = join(options_.snapshot_dir, name);
    if (!write_text(path, text))
        std::fprintf(stderr, "headless: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
}

void HeadlessHost::write_tones() {
    std::string text;
    for (const ToneRecord& t : tones_) {
        // Two 32-bit numbers of at most 10 digits, a blank, a newline and the final zero need 23
        // bytes.
        char buf[48];
        std::snprintf(buf, sizeof buf, "%u %u\n", unsigned(t.frequency_hz), unsigned(t.ticks));
        text += buf;
    }
    write_snapshot_file("tones.txt", text);
}

void HeadlessHost::on_exit(int status) {
    exit_status_ = status;
    // A tone still sounding has no closing change, so it is ended here, before write_tones lists
    // the records.
    if (tone_on_) end_tone(now_us_);
    if (!options_.snapshot_dir.empty()) {
        take_snapshot("exit");
        write_tones();
    }
    // The last page's note comes as the printer finishes.
    printer_->finish();
    if (!options_.snapshot_dir.empty()) {
        write_snapshot_file("status.txt", status_);
        std::string notes;
        for (const std::string& n : quality_notes_) notes += n + "\n";
        write_snapshot_file("quality.txt", notes);
    }
}

std::unique_ptr<HeadlessHost> make_headless_host(const HeadlessOptions& options,
                                                 std::string* error) {
    std::vector<ScriptEvent> events;
    std::string message;
    if (!headless_parse_script(options.script_text, events, message)) {
        if (error) *error = message;
        return nullptr;
    }
    return std::make_unique<HeadlessHost>(options, std::move(events));
}

std::unique_ptr<Host> make_headless_host_from_env(std::string& error) {
    HeadlessOptions options;
    if (const char* script = std::getenv("TAVREK_SCRIPT"); script && *script) {
        std::FILE* f = std::fopen(script, "rb");
        if (!f) {
            error = "headless: cannot read key script '" + pc_printable(script) +
                    "': " + std::strerror(errno);
            return nullptr;
        }
        char buf[4096];
        size_t n = 0;
        bool too_long = false;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            // Tested before appending, so the text never grows past the limit, while a script of
            // exactly that size is accepted.
            if (options.script_text.size() + n > headless_script_size_limit) {
                too_long = true;
                break;
            }
            options.script_text.append(buf, n);
        }
        // The error flag has to be read before fclose, after which the stream may not be used.
        bool bad = std::ferror(f) != 0;
        std::fclose(f);
        if (too_long) {
            error = "headless: key script '" + pc_printable(script) + "' is longer than " +
                    std::to_string(headless_script_size_limit >> 20) + " MiB";
            return nullptr;
        }
        if (bad) {
            error = "headless: cannot read key script '" + pc_printable(script) + "'";
            return nullptr;
        }
    }
    if (const char* dir = std::getenv("TAVREK_SNAPSHOTS"); dir && *dir) {
        options.snapshot_dir = dir;
        struct stat st {};
        // Makes only the last folder of the path; its parents must exist already.
        if (stat(dir, &st) != 0 && mkdir(dir, 0777) != 0) {
            error = std::string("headless: cannot make snapshot folder '") + dir +
                    "': " + std::strerror(errno);
            return nullptr;
        }
    }
    std::string message;
    std::unique_ptr<HeadlessHost> host = make_headless_host(options, &message);
    if (!host) {
        error = message;
        return nullptr;
    }
    return host;
}
