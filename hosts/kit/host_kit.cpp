/*
 * Works out when a host must redraw, what its title and exit text say, and how keys reach the
 * emulated PC. Times are microsecond values passed in by the caller; nothing here reads a clock.
 * HeldKeys keeps in press what the PC's ring does not take, and hands it on in feed, which a host
 * calls at its key waits.
 */
#include "hosts/kit/host_kit.h"

#include <algorithm>
#include <limits>

#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/pc.h"
#include "pc/render.h"

FramePhases frame_phases_at(uint64_t now_us) {
    // Even phases are the visible ones: at 300000 us the blink is in phase 1 (off) and the cursor
    // in phase 2 (on).
    return {(now_us / blink_phase_us) % 2 == 0, (now_us / cursor_phase_us) % 2 == 0};
}

uint64_t until_next_phase_us(uint64_t now_us) {
    // The blink phase is two cursor phases long: the cursor's change comes first.
    return cursor_phase_us - now_us % cursor_phase_us;
}

bool FramePacer::interval_passed(uint64_t now_us, uint64_t interval_us) const {
    return !have_frame_ || now_us < last_present_us_ || now_us - last_present_us_ >= interval_us;
}

uint64_t FramePacer::until_interval_us(uint64_t now_us, uint64_t interval_us) const {
    // Past this test the time since the last present is below interval_us, so neither subtraction
    // can wrap.
    if (interval_passed(now_us, interval_us)) return 0;
    return interval_us - (now_us - last_present_us_);
}

void FramePacer::presented(uint64_t now_us, FramePhases phases) {
    have_frame_ = true;
    shown_changes_ = pc_video_changes();
    shown_phases_ = phases;
    last_present_us_ = now_us;
}

void TitleLine::note(const std::string& text, uint64_t now_us, uint64_t shown_us) {
    note_ = text;
    until_us_ = now_us + shown_us;
}

bool TitleLine::expire(uint64_t now_us) {
    if (note_.empty() || now_us < until_us_) return false;
    note_.clear();
    return true;
}

uint64_t TitleLine::until_expiry_us(uint64_t now_us) const {
    if (note_.empty()) return std::numeric_limits<uint64_t>::max();
    return until_us_ > now_us ? until_us_ - now_us : 0;
}

std::string TitleLine::text() const {
    std::string shown = host_title;
    if (!mark_.empty()) shown += " " + mark_;
    if (!note_.empty()) shown += " - " + note_;
    return shown;
}

std::string quality_note_text(QualityVerdict verdict, int month) {
    return std::string(verdict == QualityVerdict::GoodMonth ? "good month" : "bad month") + " (" +
           std::to_string(month) + ")";
}

std::string trimmed_screen_text() {
    std::string text = screen_text_utf8(false);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) text += '\n';
    return text;
}

std::string ExitTranscript::text(const char* separator) const {
    // A run whose last wait showed the final screen prints it once.
    if (!wait_text_.empty() && wait_text_ != last_text_) return wait_text_ + separator + last_text_;
    return last_text_;
}

std::optional<uint16_t> key_word_for_code_point(char32_t code_point, uint8_t scan_code) {
    const std::optional<uint8_t> ch = cp437_from_unicode(code_point, Cp437Controls::None);
    if (!ch) return std::nullopt;
    // Scan code 0x1E with 'a' gives 0x1E61.
    return scan_code != 0 ? static_cast<uint16_t>(scan_code << 8 | *ch) : key_word_for_char(*ch);
}

void HeldKeys::press(uint16_t word) {
    // While keys are held a new one must queue behind them, even if the ring has room, or it would
    // overtake them.
    if (held_.empty() && pc_key_press(word)) return;
    held_.push_back(word);
}

void HeldKeys::feed() {
    if (!pc_key_buffer_empty()) return;
    while (!held_.empty() && pc_key_press(held_.front())) held_.pop_front();
}
