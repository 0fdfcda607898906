// The front end of the emulated PC: what a person (or a test) sees and touches.
// This is the only virtual interface in the system. The program is
// single-threaded and blocking; the PC calls the host from its waiting points
// and, rate-limited, from its service calls. No method is ever called from a
// real signal handler.
#ifndef TAVREK_PC_HOST_H
#define TAVREK_PC_HOST_H

#include <cstdint>

// A month's verdict as the program signals it with a tune.
enum class QualityVerdict : uint8_t {
    GoodMonth,  // the whole rated interval at or below the standard index
    BadMonth,   // the whole rated interval above it
};

// What a line of the program's own text is (Host::text_line).
enum class TextLine : uint8_t {
    Text,        // a line of a window, of the console or of the chart's top strip
    Prompt,      // what the program now waits at: a question with its default, a key to press
    Answer,      // an answer as the run took it, typed or from the batch file (may be empty)
    Choice,      // the highlighted item of a pick list
    Month,       // a plotted month in words, once it is rated and drawn
    MonthRow,    // its values, tab-separated, printed as in the output file
    SummaryRow,  // a row of the summary: label, then its values, tab-separated
};

class Host {
  public:
    virtual ~Host();  // defined in host.cpp (vtable anchor)

    // Called from service calls (rate-limited by the PC) and at every wait:
    // take pending input events into the PC (pc_key_press, pc_raise_interrupt)
    // and present a frame if video memory changed since the last present.
    // Never blocks.
    virtual void pump() = 0;

    // A blocking key read found the keyboard buffer empty. Block until an
    // input event arrived (and was delivered with pc_key_press or
    // pc_raise_interrupt), then return. Headless: hands out the next script
    // event, or ends the run (status 3) when the script is exhausted.
    virtual void wait_for_key() = 0;

    // The program releases its time slice: it waits for a key by testing the
    // keyboard again and again. Desktop and terminal hosts sleep until input
    // or the next timer tick; headless hands out its next script event when
    // the keyboard buffer is empty.
    virtual void idle() = 0;

    // A non-blocking key test in a working loop (the simulation cycles, a
    // screen print watching for Esc). Never blocks. Headless counts these for
    // its `poll N` event.
    virtual void key_test() {}

    // The program reads a clock (tick counter, DOS time) in a wait loop.
    // Real hosts may sleep a little; headless advances its virtual clock to
    // the next timer tick, so waits take no wall time.
    virtual void clock_poll() = 0;

    // Microseconds since the host started; virtual in the headless host.
    virtual uint64_t monotonic_us() = 0;

    // The calendar clock: seconds since 1970 (like time()). Headless: the real
    // time at start plus the virtual time elapsed since.
    virtual int64_t calendar_seconds() = 0;

    // PIT channel 2 divisor or the port 61h gate changed. `on` is true when
    // both gate bits (0 and 1) are set; `at_us` is monotonic_us() of the change.
    virtual void speaker_changed(uint16_t divisor, bool on, uint64_t at_us) = 0;

    // One byte sent to printer 0 (LPT1).
    virtual void printer_byte(uint8_t byte) = 0;

    // A short note for the user outside the emulated screen, such as where a
    // printed page went: the window's or the terminal's title for a few
    // seconds. Hosts without a title ignore it.
    virtual void status_message(const char* /*text*/) {}

    // The program is about to play a month's tune (month: the chart's
    // period, 1-12). One call per tune, however close the tunes follow:
    // hosts show it (the title) and may ring for it, with sound or without.
    virtual void quality_note(QualityVerdict /*verdict*/, int /*month*/) {}

    // The program's own text, a line at a time in UTF-8, sent as it is
    // written (not read back from the screen): for a screen reader beside
    // the picture. Hosts that show only the picture ignore it.
    virtual void text_line(TextLine /*kind*/, const char* /*text*/) {}

    // The program ends with this status (from dos_exit or the atexit net);
    // present the last screen, restore the terminal, write snapshots.
    // Called at most once.
    virtual void on_exit(int status) = 0;
};

#endif
