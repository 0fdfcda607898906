// A host for the graphics tests: a virtual clock that a clock poll moves to
// the next tick, the printer bytes and speaker changes kept in memory, and an
// Esc key that arrives after a given number of key tests.
#ifndef TAVREK_TESTS_GRAPHICS_TEST_HOST_H
#define TAVREK_TESTS_GRAPHICS_TEST_HOST_H

#include <cstdint>
#include <vector>

#include "pc/host.h"
#include "pc/pc.h"

class TestHost final : public Host {
  public:
    struct SpeakerChange {
        uint16_t divisor;
        bool on;
        uint64_t at_us;
    };

    uint64_t now_us = 0;
    std::vector<uint8_t> printed;
    std::vector<SpeakerChange> speaker;
    uint64_t key_tests = 0;
    uint64_t esc_at_key_test = 0;  // 0: never

    void pump() override {}
    void wait_for_key() override {}
    void idle() override {}
    void key_test() override {
        if (++key_tests == esc_at_key_test) pc_key_press(0x011B);
    }
    void clock_poll() override { now_us = pc_us_of_tick(pc_ticks_at_us(now_us) + 1); }
    uint64_t monotonic_us() override { return now_us; }
    int64_t calendar_seconds() override { return 0; }
    void speaker_changed(uint16_t divisor, bool on, uint64_t at_us) override {
        speaker.push_back({divisor, on, at_us});
    }
    void printer_byte(uint8_t byte) override { printed.push_back(byte); }
    void on_exit(int) override {}
};

#endif
