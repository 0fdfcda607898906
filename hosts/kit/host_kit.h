// What the front ends of the emulated PC share: when a frame is due and what
// it shows of the blink and cursor, the title with its passing notes, the
// text left for the terminal at exit, key words from typed characters, and
// the keys typed faster than the program reads them.
#ifndef TAVREK_HOSTS_KIT_HOST_KIT_H
#define TAVREK_HOSTS_KIT_HOST_KIT_H

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "pc/host.h"
#include "pc/pc.h"

// ---------------------------------------------------------------- frames

// A CGA blinks characters every 32 frames and the cursor every 16, at
// 59.92 frames a second: phases of 267 ms and 133 ms.
inline constexpr uint64_t blink_phase_us = 534'045 / 2;
inline constexpr uint64_t cursor_phase_us = 267'022 / 2;

struct FramePhases {
    bool blink_on = true;   // characters with the blink attribute shown
    bool cursor_on = true;  // the hardware cursor shown
    bool operator==(const FramePhases&) const = default;
};
FramePhases frame_phases_at(uint64_t now_us);
// Microseconds from now_us to the next change of either phase (at least 1).
uint64_t until_next_phase_us(uint64_t now_us);

// What the host presented last, and when: a frame is needed when the PC's
// change count moved on (or, where the host draws them, a phase changed),
// and allowed once the host's interval has passed since the last present.
class FramePacer {
  public:
    bool have_frame() const { return have_frame_; }
    // The next present draws everything (the window was resized or exposed).
    void forget() { have_frame_ = false; }
    bool screen_changed() const { return !have_frame_ || pc_video_changes() != shown_changes_; }
    bool phases_changed(FramePhases now) const { return !have_frame_ || now != shown_phases_; }
    const FramePhases& phases() const { return shown_phases_; }
    // True before the first frame and once interval_us has passed since the last.
    bool interval_passed(uint64_t now_us, uint64_t interval_us) const;
    // Microseconds until interval_passed (0 when it has).
    uint64_t until_interval_us(uint64_t now_us, uint64_t interval_us) const;
    // A frame was presented at (or, timed from its end, up to) now_us,
    // showing the screen as it is now and these phases.
    void presented(uint64_t now_us, FramePhases phases = {});

  private:
    bool have_frame_ = false;
    uint32_t shown_changes_ = 0;
    FramePhases shown_phases_{};
    uint64_t last_present_us_ = 0;
};

// ---------------------------------------------------------------- title

inline constexpr const char* host_title = "TAVREK";
// How long a note (where a printed page went, a month's verdict) stays.
inline constexpr uint64_t title_note_shown_us = 4'000'000;

// The title of the window or terminal: "TAVREK", a mark such as
// "[MUTED]", and a note for a few seconds ("TAVREK - good month (7)").
class TitleLine {
  public:
    void note(const std::string& text, uint64_t now_us, uint64_t shown_us = title_note_shown_us);
    // Drops a note whose time is up; true when the title changed.
    bool expire(uint64_t now_us);
    void set_mark(const std::string& mark) { mark_ = mark; }
    bool has_note() const { return !note_.empty(); }
    // Microseconds until the note expires; max when there is none.
    uint64_t until_expiry_us(uint64_t now_us) const;
    std::string text() const;

  private:
    std::string note_;
    std::string mark_;
    uint64_t until_us_ = 0;
};

// The note for a month's verdict: "good month (7)", "bad month (8)".
std::string quality_note_text(QualityVerdict verdict, int month);

// ---------------------------------------------------------------- exit transcript

// The text screen as lines, trailing blanks and empty lines cut, each line
// ended by '\n' (empty when the screen is blank).
std::string trimmed_screen_text();

// What the program left on its text screens, for the terminal it was
// started from: the program clears the summary before it writes its
// reminders and ends, so the last screen alone would lose the summary. The
// screen of the last key wait goes first when another came after it.
class ExitTranscript {
  public:
    void at_wait(const std::string& text) { wait_text_ = text; }
    void shown(const std::string& text) { last_text_ = text; }
    const std::string& last() const { return last_text_; }
    // `separator` goes between the two screens ("\n", or "\r\n" on a raw terminal).
    std::string text(const char* separator) const;

  private:
    std::string wait_text_;
    std::string last_text_;
};

// ---------------------------------------------------------------- keys

// The key word for a character typed on the key with this set-1 scan code
// (0: the key is not known, as in a paste), or nothing when code page 437
// has no such character.
std::optional<uint16_t> key_word_for_code_point(char32_t code_point, uint8_t scan_code);

// Keys typed faster than the program reads them (a paste): the PC's ring
// holds 15, the rest wait here in order and go in as the ring empties at
// the program's key waits, so that the program sees what it would see if
// they had been typed slowly.
class HeldKeys {
  public:
    // Into the ring, or behind the keys already held.
    void press(uint16_t word);
    // At a key wait: when the ring is empty, fills it from the held keys.
    void feed();
    bool empty() const { return held_.empty(); }
    size_t size() const { return held_.size(); }

  private:
    std::deque<uint16_t> held_;
};

#endif
