// The emulated PC: the part of a DOS PC that the program touches, and no more.
// One 1 MiB real-mode memory, the video, keyboard, printer and timer BIOS
// services, the speaker and CGA ports, the DOS services, and the interrupt
// signal. The layers above read and write memory exactly where a PC keeps
// things (video memory at B800h, the BIOS data area at 0040h, the ROM font at
// F000:FA6E), and call these services where a DOS program calls interrupts.
//
// Every service call first delivers a pending interrupt signal (the way DOS
// delivers Ctrl-C at its next call) and, rate-limited, pumps the host.
#ifndef TAVREK_PC_PC_H
#define TAVREK_PC_PC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Host;
enum class TextLine : uint8_t;

// ---------------------------------------------------------------- memory

inline constexpr uint32_t pc_memory_size = 0x100000;

// BIOS data area offsets (segment 0040h).
namespace bda {
inline constexpr uint16_t segment = 0x0040;
inline constexpr uint16_t equipment = 0x10;   // word; bits 4-5 = 11b: monochrome
inline constexpr uint16_t kbd_flags = 0x17;   // byte; shift states
inline constexpr uint16_t kbd_head = 0x1A;    // word; offset into segment 40h
inline constexpr uint16_t kbd_tail = 0x1C;    // word
inline constexpr uint16_t kbd_buffer = 0x1E;  // 16 words, 15 usable
inline constexpr uint16_t kbd_buffer_end = 0x3E;
inline constexpr uint16_t video_mode = 0x49;      // byte
inline constexpr uint16_t columns = 0x4A;         // word
inline constexpr uint16_t page_size = 0x4C;       // word, bytes
inline constexpr uint16_t page_start = 0x4E;      // word
inline constexpr uint16_t cursor_pos = 0x50;      // 8 words: low column, high row
inline constexpr uint16_t cursor_shape = 0x60;    // word: low end line, high start line
inline constexpr uint16_t active_page = 0x62;     // byte
inline constexpr uint16_t crtc_base = 0x63;       // word: 3D4h colour, 3B4h mono
inline constexpr uint16_t mode_select = 0x65;     // byte: copy of port 3D8h
inline constexpr uint16_t color_select = 0x66;    // byte: copy of port 3D9h
inline constexpr uint16_t ticks = 0x6C;           // dword: ticks since midnight
inline constexpr uint16_t midnight = 0x70;        // byte: day rollover flag
inline constexpr uint16_t rows_minus_one = 0x84;  // byte
inline constexpr uint16_t char_height = 0x85;     // word
inline constexpr uint16_t ega_info = 0x87;  // byte; 0 = no EGA/VGA BIOS; 60h here (VGA, active)
}  // namespace bda

inline constexpr uint16_t video_segment_color = 0xB800;
inline constexpr uint16_t video_segment_mono = 0xB000;
inline constexpr uint16_t rom_font_segment = 0xF000;
inline constexpr uint16_t rom_font_offset = 0xFA6E;  // 8x8 glyphs of characters 0-127

struct FarPtr {
    uint16_t segment = 0;
    uint16_t offset = 0;
};

// ---------------------------------------------------------------- state

// Process-wide state of the emulated PC, all in one place.
struct PcState {
    uint8_t memory[pc_memory_size] = {};  // real-mode address space

    // Timer and speaker.
    uint16_t pit2_divisor = 0;     // last divisor written to channel 2
    uint8_t pit2_write_phase = 0;  // 0: next port 42h write is the low byte
    uint8_t port61 = 0;            // speaker gate (bit 0) and data (bit 1)
    uint64_t tick_base_us = 0;     // host time of tick count 'tick_base'
    uint32_t tick_base = 0;        // ticks since midnight at tick_base_us

    // CGA and EGA/VGA registers the layers write.
    uint8_t crt_status_phase = 0;  // toggles the retrace bits on each read
    uint8_t cga_mode_select = 0;   // port 3D8h as last written
    uint8_t cga_color_select = 0;  // port 3D9h as last written (the renderer's palette)
    uint8_t crtc_index = 0;        // port 3D4h
    uint8_t ega_palette[16] = {};  // palette registers (service 10h/00h)
    uint32_t video_changes = 1;    // counts changes of what a host shows (pc_video_changed)

    // Clock without a host (unit tests): a clock poll moves it to the next tick.
    uint64_t no_host_us = 0;
    bool clock_spinning = false;  // the last service was a clock read

    // Interrupt signal.
    enum class Disposition : uint8_t { Default, Ignore, Handler };
    Disposition interrupt_disposition = Disposition::Default;
    void (*interrupt_handler)() = nullptr;
    bool interrupt_pending = false;
    bool interrupt_word_queued = false;  // the host's key word is still in the buffer
    uint16_t interrupt_word = 0;         // 0x2E03 (Ctrl-C) or 0x0000 (Ctrl-Break)
    uint32_t interrupt_depth = 0;        // handlers running (for tests)

    // Host.
    Host* host = nullptr;
    uint64_t last_pump_us = 0;
    uint32_t calls_since_clock = 0;  // service calls since the host clock was last read
    bool exiting = false;
    bool exit_called = false;     // dos_exit, not exit() through the atexit net
    bool exit_on_signal = false;  // dos_exit for a SIGTERM or SIGHUP

    // Data the user asked to keep that was lost, and the notes that say so.
    void (*before_exit)() = nullptr;
    bool data_lost = false;
    char lost_notes[4][160] = {};
    uint8_t lost_note_count = 0;  // notes stored (at most 4; later ones are dropped)
    uint8_t lost_notes_taken = 0;

    // A screen write held back (pc_hold_screen_write).
    void (*held_write)(void*) = nullptr;
    void* held_context = nullptr;
};

extern PcState pc;

// ---------------------------------------------------------------- held writes
// A write that the program repeats many times between two looks at the
// screen (the cycles' progress line) may be held back: it is made before
// anything can see the screen or write to it (a host reading it, a video
// service, drawing, an interrupt, the exit), so that everything seen is what
// writing it at once shows. Holding another replaces it.
inline void pc_hold_screen_write(void (*write)(void*), void* context) {
    pc.held_write = write;
    pc.held_context = context;
}
void pc_make_held_write();
inline void pc_write_held() {
    if (pc.held_write != nullptr) pc_make_held_write();
}

// ---------------------------------------------------------------- memory
// Inline: every video service and window write goes through these.

// Linear address (segment * 16 + offset), wrapped to 1 MiB as on a PC.
inline uint32_t mem_linear(uint16_t segment, uint16_t offset) {
    return ((uint32_t(segment) << 4) + offset) & (pc_memory_size - 1);
}

// Something a host shows changed: video memory, the cursor, the mode or a
// palette. Hosts compare the count with the one they last presented.
inline void pc_video_changed() { ++pc.video_changes; }
inline uint32_t pc_video_changes() {
    pc_write_held();
    return pc.video_changes;
}

inline void mem_touch(uint32_t linear) {
    if (linear >= 0xA0000 && linear < 0xC0000) pc_video_changed();
}

inline uint8_t mem_read8(uint16_t segment, uint16_t offset) {
    return pc.memory[mem_linear(segment, offset)];
}

// A word or dword that crosses the end of the segment wraps inside it, as a
// real-mode access does; one that crosses the 1 MiB top wraps to 0.
inline uint16_t mem_read16(uint16_t segment, uint16_t offset) {
    return uint16_t(mem_read8(segment, offset) | (mem_read8(segment, uint16_t(offset + 1)) << 8));
}

inline uint32_t mem_read32(uint16_t segment, uint16_t offset) {
    return mem_read16(segment, offset) |
           (uint32_t(mem_read16(segment, uint16_t(offset + 2))) << 16);
}

inline void mem_write8(uint16_t segment, uint16_t offset, uint8_t value) {
    const uint32_t a = mem_linear(segment, offset);
    mem_touch(a);
    pc.memory[a] = value;
}

inline void mem_write16(uint16_t segment, uint16_t offset, uint16_t value) {
    mem_write8(segment, offset, uint8_t(value));
    mem_write8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}

// Direct pointer for block copies (video memory, fonts). The caller keeps
// within the 1 MiB; memory does not wrap inside a block.
inline uint8_t* mem_ptr(uint16_t segment, uint16_t offset) {
    const uint32_t a = mem_linear(segment, offset);
    mem_touch(a);
    return &pc.memory[a];
}

// Power on: memory cleared, BIOS data area set up for a colour adapter in
// text mode 3 (80 x 25, page 0, cursor lines 6-7), the ROM fonts in place,
// the tick counter from the host's local time. Attaches the host (may be null
// in unit tests: services then neither pump nor wait).
void pc_power_on(Host* host);
void pc_reset_for_tests();  // power on without a host

// Called by every service; delivers a pending interrupt and pumps the host
// when enough time has passed. Layers call it where a DOS program would
// make a system call in a long loop.
void pc_service_entry();

// A note for the host's title (Host::status_message); nothing without a host.
// The emulated screen is left as it is.
void pc_status_message(const char* text);
// A month's verdict, said before its tune (Host::quality_note).
enum class QualityVerdict : uint8_t;
void pc_quality_note(QualityVerdict verdict, int month);

// A line of the program's own text for the host (Host::text_line), in code
// page 437 (tabs part the values of a row); nothing without a host.
void pc_text_line(TextLine kind, const char* text);

// ---------------------------------------------------------------- video BIOS (int 10h)

void vid_set_mode(uint8_t mode);  // 00h; clears the screen
// 01h: kept in the BIOS data area. Shown on the CGA's 8-line scale: none
// when the start line has bit 5 set, is 8 or more (bit 4: the program's way
// to hide it) or lies after the end line.
void vid_set_cursor_shape(uint8_t start_line, uint8_t end_line);
void vid_set_cursor(uint8_t page, uint8_t row, uint8_t column);  // 02h
void vid_get_cursor(uint8_t page, uint8_t& row, uint8_t& column, uint8_t& start_line,
                    uint8_t& end_line);  // 03h
// 06h (down false) / 07h (down true): scroll the rectangle by `lines`; 0,
// or more lines than it has, blanks it. New lines get `attr`; in the
// graphics modes, as a PC does, `attr` is the fill byte of the pixel rows of
// 8-line character rows (0: background).
void vid_scroll(bool down, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                uint8_t right);
void vid_read_cell(uint8_t page, uint8_t& character, uint8_t& attr);  // 08h, at the cursor
// `count` text cells of a row as a program reads them from video memory,
// without a BIOS call (character and attribute, 2 bytes a cell); null in a
// graphics mode or when they do not all lie on the row.
const uint8_t* vid_peek_cells(uint8_t page, uint8_t row, uint8_t column, unsigned count);
// 09h: `count` copies at the cursor, cursor unmoved. In mode 4 draws glyphs
// in colour attr (bit 7 set: XOR).
void vid_write_cell(uint8_t page, uint8_t character, uint8_t attr, uint16_t count);
void vid_write_char(uint8_t page, uint8_t character, uint8_t color, uint16_t count);  // 0Ah
void vid_set_palette(uint8_t bh, uint8_t bl);                                         // 0Bh
void vid_write_pixel(uint16_t x, uint16_t y, uint8_t color);                          // 0Ch
uint8_t vid_read_pixel(uint16_t x, uint16_t y);                                       // 0Dh
// 0Eh: BEL shows nothing (beeps), BS moves left (not past column 0), CR to
// column 0, LF down a row; the screen scrolls at the bottom. In mode 4 the
// glyph is drawn in `color`.
void vid_teletype(uint8_t character, uint8_t page, uint8_t color);
// The same screens, cursor and tones as a 0Eh call for each character, at
// the cost of one call (one more after each BEL).
void vid_teletype_string(const char* text, size_t length, uint8_t page, uint8_t color);
void vid_get_mode(uint8_t& mode, uint8_t& columns, uint8_t& page);  // 0Fh
void vid_set_palette_register(uint8_t reg, uint8_t value);          // 10h/00h
// 11h/30h: BH 2 = 8x14, 3 = 8x8 (0-127), 4 = 8x8 (128-255), 6 = 8x16.
// Returns the glyph table's address and the character height.
FarPtr vid_font_pointer(uint8_t which, uint16_t& bytes_per_char);

// ---------------------------------------------------------------- keyboard BIOS (int 16h)

// 00h: waits for a key and removes it; scan code high, character low.
uint16_t kbd_bios_read();
// 01h: true when a key waits (it stays queued), with its word in `word`.
// A key test in a working loop: never blocks.
bool kbd_bios_peek(uint16_t& word);
// int 2Fh/1680h: release the time slice. Loops that wait for a key by
// testing the keyboard call it once a round.
void pc_idle();

// Host side: put a key word into the 15-key buffer. Returns false, and the
// key is dropped, when the buffer is full (hosts hold such keys: HeldKeys).
bool pc_key_press(uint16_t word);
// Host side: Ctrl-C (key_word 0x2E03) or Ctrl-Break (0x0000). Makes the
// interrupt signal pending; the key word it leaves in the buffer is taken out
// again on delivery (whether a handler runs, the signal is ignored or the
// default ends the program).
void pc_raise_interrupt(uint16_t key_word = 0x0000);
bool pc_key_buffer_empty();
// What ends a host's wait: a key in the buffer or an interrupt signal to deliver.
bool pc_input_pending();

// Key words as a PC BIOS delivers them, for hosts and tests: pc/keys.h.

// ---------------------------------------------------------------- timer, clock (int 1Ah, 21h/2Ch)

inline constexpr double pit_hz = 1193182.0;
inline constexpr double ticks_per_second = pit_hz / 65536.0;  // about 18.2065

// The BIOS tick counter at 0040:006C brought up to date with the host clock.
// Reading it again with no other service in between is a clock poll (the
// program spins on the clock): the host may sleep, headless moves its
// virtual clock to the next tick, and without a host the PC's own virtual
// clock does so. The first read after other work does not wait.
uint32_t bios_ticks();
// DOS 2Ch: time of day derived from the tick counter (a clock read as above).
void dos_get_time(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& hundredths);
// The calendar clock in whole seconds (time()).
int64_t pc_calendar_seconds();
// Microseconds since the host started (the PC's own clock without a host).
uint64_t pc_monotonic_us();

inline constexpr uint32_t ticks_per_day = 0x1800B0;  // the BIOS rolls over here
// Whole timer ticks after `us` microseconds, and the first microsecond of
// tick `tick` (exact integer arithmetic, so that virtual clocks agree).
inline constexpr uint64_t pc_ticks_at_us(uint64_t us) { return us * 1193182u / 65536000000u; }
inline constexpr uint64_t pc_us_of_tick(uint64_t tick) {
    return (tick * 65536000000u + 1193181u) / 1193182u;
}

// ---------------------------------------------------------------- ports

// 42h, 43h (PIT channel 2), 61h (speaker gate), 3D4h-3DAh (CGA), 3C4h/3C5h,
// 3CEh/3CFh (EGA/VGA, ignored). 3DAh toggles its retrace bits (0 and 3) on
// every read so that retrace waits end.
void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);

// ---------------------------------------------------------------- printer BIOS (int 17h)

// 00h: one byte to printer 0; the status is ignored by the program.
uint8_t printer_send(uint8_t printer, uint8_t byte);

// ---------------------------------------------------------------- DOS file services

// 19h: current drive, 0 = A: ... The host's file system is drive C: (2),
// its root is C:\.
uint8_t dos_current_drive();
// 47h: current directory of the drive (0 = current), without drive letter
// and leading backslash, backslashes between parts; empty at the root.
// Any length.
std::string dos_current_dir(uint8_t drive);

// DOS attribute bits.
namespace dos_attr {
inline constexpr uint8_t read_only = 0x01;
inline constexpr uint8_t hidden = 0x02;
inline constexpr uint8_t system = 0x04;
inline constexpr uint8_t volume = 0x08;
inline constexpr uint8_t directory = 0x10;
inline constexpr uint8_t archive = 0x20;
}  // namespace dos_attr

struct DosFindEntry {
    std::string name;  // the host's name, as the directory lists it
    uint8_t attr = 0;
    uint32_t size = 0;
};

// State of one directory search (DOS keeps it in the DTA).
struct DosFindState {
    std::vector<DosFindEntry> matches;
    size_t next = 0;
};

// Find first / find next. `pattern` is a DOS path ("C:\DIR\*.SIM", a
// relative "*.SIM" or "NAME.SIM"), mapped onto the host's file system;
// wildcards * and ? match without regard to case. Hidden (a name starting
// with '.'), system and directory entries are found only when `attrs`
// asks for them; read-only (not writable) and archive files always are.
// Returns 0 and the entry, or 2 (file not found), 3 (path not found),
// 18 (no more files).
int dos_find_first(const char* pattern, uint8_t attrs, DosFindState& state, DosFindEntry& out);
int dos_find_next(DosFindState& state, DosFindEntry& out);

// Maps a DOS path ("C:\A\B.SIM", "B.SIM") to the host path it stands for.
std::string dos_to_host_path(const char* dos_path);

// True when the file exists (find-first with read-only, hidden, system and
// archive, 27h).
bool dos_file_exists(const char* dos_path);

// int 21h/4Ch: end the program with this status; the host presents the
// last screen and C stdio streams are flushed and closed. A program that
// ends through exit() still reaches the host's on_exit (status 0) through
// an atexit net, as long as the host object lives.
[[noreturn]] void dos_exit(int status);
// True while the program ends through its own dos_exit: not a SIGTERM or
// SIGHUP, and not exit() from elsewhere (a library giving up on the display).
bool pc_exit_by_program();

// The exit status when a run file or the printer file lost data that was
// written to it: it takes the place of 0 and 1.
inline constexpr int dos_status_lost_data = 5;

// A file the user asked to keep lost data. `note` (one line, no line feed)
// waits until the program can show it on a text screen.
void dos_report_lost_data(const char* note);
// The same note for something that failed without losing the user's data
// (a picture of a printed page): shown, but the status stays.
void dos_report_note(const char* note);
bool dos_data_lost();
// The oldest note not yet shown, or null.
const char* dos_take_lost_data_note();
// Runs first in dos_exit, so that what it closes can still change the status.
void dos_set_before_exit(void (*hook)());

// ---------------------------------------------------------------- interrupt signal

// Like signal(SIGINT, ...) of a DOS C library: the handler runs at the next
// service call or key wait after the signal was raised, never inside a real
// signal handler, and the disposition returns to the default before it is
// called (the handler re-arms itself with pc_interrupt_install).
void pc_interrupt_install(void (*handler)());
void pc_interrupt_ignore();
void pc_interrupt_default();  // the default ends the program with status 1
// Installs real SIGINT (raises the interrupt signal), SIGTERM and SIGHUP
// (end with status 1 at the next service call) handlers that only set flags.
// Returns false when they cannot be installed.
bool pc_install_os_signals();
// A SIGTERM or SIGHUP has come and the PC has not yet acted on it (a host
// that waits on its output gives up). Async-signal-safe.
bool pc_terminate_requested();
// A SIGINT has come and the PC has not yet acted on it. Async-signal-safe.
bool pc_os_interrupt_requested();

#endif
