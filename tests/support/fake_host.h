// A host for unit tests: keys from a queue at the program's key waits, an Esc
// after a chosen number of key tests, a virtual clock that each clock poll
// moves on by a step the test chooses, and logs of the speaker and printer.
#ifndef TAVREK_TESTS_SUPPORT_FAKE_HOST_H
#define TAVREK_TESTS_SUPPORT_FAKE_HOST_H

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/pc.h"

class FakeHost : public Host {
  public:
    struct SpeakerChange {
        uint16_t divisor;
        bool on;
        uint64_t at_us;
    };

    std::deque<uint16_t> keys;     // one is handed out at each key wait
    uint64_t key_tests = 0;        // key tests so far
    uint64_t esc_at_key_test = 0;  // the key test that presses Esc; 0: none
    uint64_t now_us = 0;
    uint64_t clock_step_us = 0;    // a clock poll's step; 0: on to the next timer tick
    int64_t calendar_at_zero = 0;  // calendar seconds when now_us is 0
    std::vector<SpeakerChange> speaker;
    std::vector<uint8_t> printed;
    struct Line {
        TextLine kind;
        std::string text;
        bool operator==(const Line&) const = default;
        friend void PrintTo(const Line& line, std::ostream* os) {
            *os << static_cast<int>(line.kind) << " \"" << line.text << "\"";
        }
    };
    std::vector<Line> text_lines;  // the program's own text, as it came

    // The divisors the speaker was switched on with, in turn.
    std::vector<uint16_t> tones() const {
        std::vector<uint16_t> out;
        for (const SpeakerChange& s : speaker)
            if (s.on) out.push_back(s.divisor);
        return out;
    }

    void pump() override {}
    void wait_for_key() override { next_key(); }
    void idle() override {
        if (pc_key_buffer_empty()) next_key();
    }
    void key_test() override {
        if (++key_tests == esc_at_key_test) pc_key_press(0x011B);
    }
    void clock_poll() override {
        now_us = clock_step_us ? now_us + clock_step_us : pc_us_of_tick(pc_ticks_at_us(now_us) + 1);
    }
    uint64_t monotonic_us() override { return now_us; }
    int64_t calendar_seconds() override {
        return calendar_at_zero + static_cast<int64_t>(now_us / 1000000);
    }
    void speaker_changed(uint16_t divisor, bool on, uint64_t at_us) override {
        speaker.push_back({divisor, on, at_us});
    }
    void printer_byte(uint8_t byte) override { printed.push_back(byte); }
    void on_exit(int) override {}
    void text_line(TextLine kind, const char* text) override { text_lines.push_back({kind, text}); }

  protected:
    // Called at each key wait before the key goes out.
    virtual void at_key_wait() {}

  private:
    void next_key() {
        at_key_wait();
        // An exhausted queue is a broken test; Esc ends any wait loop.
        uint16_t key = 0x011B;
        if (!keys.empty()) {
            key = keys.front();
            keys.pop_front();
        } else {
            ADD_FAILURE() << "the test's keys are exhausted";
        }
        pc_key_press(key);
    }
};

#endif
