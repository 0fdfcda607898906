// The headless host: a virtual clock, a scripted keyboard, snapshots of the
// screen, a tone log and the printer file. For the tests and for anyone who
// drives a run from a script (TAVREK_HOST=headless).
#ifndef TAVREK_HOSTS_HEADLESS_HEADLESS_HOST_H
#define TAVREK_HOSTS_HEADLESS_HEADLESS_HOST_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/kit/host_kit.h"
#include "pc/host.h"

class PrinterSink;

// One event of a key script.
struct ScriptEvent {
    enum class Kind : uint8_t { Key, Interrupt, Poll, Snapshot, Expect, Paste };
    Kind kind = Kind::Key;
    uint16_t word = 0;            // Key: the key word; Interrupt: the word it leaves
    std::vector<uint16_t> words;  // Paste: the key words, all at once
    uint32_t count = 0;           // Poll: key tests until the next event
    std::string text;             // Snapshot: the name; Expect: the text (UTF-8)
    int line = 0;                 // script line, for messages
};

// Reads a key script: one event a line, '#' at the start of a line or after
// a blank (in the words without free text) starts a comment. Words:
//   key NAME...      presses keys in turn (k, K = Shift+K, Enter, F8,
//                    Ctrl+X, Alt+X, Shift+X, Ctrl+Break, ...)
//   type TEXT        types the rest of the line
//   line [TEXT]      types TEXT, then Enter
//   paste ... end    the keys of the key, type and line words between
//                    the two arrive at once, as a paste does (more than
//                    the PC's 15-key ring holds: the host keeps the rest)
//   interrupt        Ctrl-Break
//   poll N           the next event comes at the N-th key test from now
//   snapshot NAME    writes NAME.txt and NAME.png
//   expect TEXT      the screen must show TEXT
// Returns false with "headless: key script line N: ..." in error; a line
// longer than headless_script_line_limit is refused so.
inline constexpr size_t headless_script_line_limit = 4096;
// The longest key script that is read (a device such as /dev/zero never ends).
inline constexpr size_t headless_script_size_limit = 16u << 20;
bool headless_parse_script(std::string_view text, std::vector<ScriptEvent>& events,
                           std::string& error);

struct ToneRecord {
    uint32_t frequency_hz = 0;
    uint32_t ticks = 0;       // timer ticks the speaker was on
    uint64_t start_tick = 0;  // ticks since the host started
};

struct HeadlessOptions {
    std::string script_text;      // the key script itself
    std::string snapshot_dir;     // "" : no snapshot files (snapshots are still taken)
    std::string printer_path;     // "" : PrinterSink::path_from_env()
    int64_t calendar_start = -1;  // seconds since 1970 at start; -1: the real time
};

class HeadlessHost final : public Host {
  public:
    HeadlessHost(const HeadlessOptions& options, std::vector<ScriptEvent> events);
    ~HeadlessHost() override;

    void pump() override {}
    void wait_for_key() override;
    void idle() override;
    void key_test() override;
    void clock_poll() override;
    uint64_t monotonic_us() override { return now_us_; }
    int64_t calendar_seconds() override;
    void speaker_changed(uint16_t divisor, bool on, uint64_t at_us) override;
    void printer_byte(uint8_t byte) override;
    // Kept for status.txt in the snapshot folder, the window title's notes.
    void status_message(const char* text) override { status_ += std::string(text) + "\n"; }
    // Kept for quality.txt in the snapshot folder, one a line.
    void quality_note(QualityVerdict verdict, int month) override;
    void on_exit(int status) override;

    // For tests.
    const std::vector<ToneRecord>& tones() const { return tones_; }
    int exit_status() const { return exit_status_; }  // -1 until on_exit
    size_t events_left() const { return events_.size() - next_; }
    // The months' verdicts so far, as the window's title shows them.
    const std::vector<std::string>& quality_notes() const { return quality_notes_; }
    size_t keys_held() const { return keys_.size(); }
    // The text of the last snapshot taken under this name ("" if none).
    std::string snapshot_text(const std::string& name) const;
    // Advances the virtual clock (tests of timing).
    void advance_us(uint64_t us) { now_us_ += us; }

  private:
    void at_wait();
    bool deliver_next();
    void arm_poll();
    void take_snapshot(const std::string& name);
    void end_tone(uint64_t at_us);
    void write_tones();
    void write_snapshot_file(const char* name, const std::string& text);

    HeadlessOptions options_;
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
    uint32_t poll_left_ = 0;  // > 0: a poll is armed
    uint64_t now_us_ = 0;
    int64_t calendar_start_ = 0;
    bool tone_on_ = false;
    uint16_t tone_divisor_ = 0;
    uint64_t tone_start_us_ = 0;
    std::vector<ToneRecord> tones_;
    std::string status_;  // status messages, one a line
    std::vector<std::string> quality_notes_;
    HeldKeys keys_;
    std::unique_ptr<PrinterSink> printer_;
    std::vector<std::pair<std::string, std::string>> snapshots_;
    int exit_status_ = -1;
};

// For tests that run the PC in-process: a host for this script. Returns null
// with error set when the script does not parse.
std::unique_ptr<HeadlessHost> make_headless_host(const HeadlessOptions& options,
                                                 std::string* error = nullptr);

// For app/: the script from TAVREK_SCRIPT (a file; none: every key wait ends
// the run as exhausted), snapshots into TAVREK_SNAPSHOTS (created when
// missing), printer bytes to TAVREK_PRINTER. Null with error set when the
// script cannot be read or does not parse, or the folder cannot be made.
std::unique_ptr<Host> make_headless_host_from_env(std::string& error);

// Exit statuses of a scripted run that did not end by itself.
inline constexpr int headless_status_exhausted = 3;
inline constexpr int headless_status_expect_failed = 4;

#endif
