// The I/O ports the program touches: PIT channel 2 and the speaker gate, the
// CGA registers and status port, and the printer BIOS.
#include "pc/host.h"
#include "pc/pc.h"
#include "pc/pc_internal.h"

namespace {

bool speaker_on() { return (pc.port61 & 3) == 3; }

void notify_speaker() {
    if (pc.host) pc.host->speaker_changed(pc.pit2_divisor, speaker_on(), pc.host->monotonic_us());
}

}  // namespace

void port_out(uint16_t port, uint8_t value) {
    pc_service_entry();
    switch (port) {
        case 0x43:
            // A command for channel 2 restarts its low-byte/high-byte sequence.
            if ((value & 0xC0) == 0x80) pc.pit2_write_phase = 0;
            break;
        case 0x42:
            if (pc.pit2_write_phase == 0) {
                pc.pit2_divisor = uint16_t((pc.pit2_divisor & 0xFF00) | value);
                pc.pit2_write_phase = 1;
            } else {
                pc.pit2_divisor = uint16_t((pc.pit2_divisor & 0x00FF) | (value << 8));
                pc.pit2_write_phase = 0;
                notify_speaker();
            }
            break;
        case 0x61: {
            bool was_on = speaker_on();
            pc.port61 = value;
            if (was_on != speaker_on()) notify_speaker();
            break;
        }
        case 0x3D4:
        case 0x3B4:
            pc.crtc_index = value;
            break;
        case 0x3D8:
            pc.cga_mode_select = value;
            pc_video_changed();
            break;
        case 0x3D9:
            pc.cga_color_select = value;
            pc_video_changed();
            break;
        default:
            break;  // EGA/VGA sequencer and graphics controller, CRTC data: ignored
    }
}

uint8_t port_in(uint16_t port) {
    pc_service_entry();
    switch (port) {
        case 0x61:
            return pc.port61;
        case 0x3DA:
        case 0x3BA:
            // Retrace bits 0 (horizontal) and 3 (vertical) toggle on every read,
            // so that a wait for either edge ends at once.
            pc.crt_status_phase ^= 1;
            return pc.crt_status_phase ? 0x09 : 0x00;
        default:
            return 0xFF;
    }
}

uint8_t printer_send(uint8_t printer, uint8_t byte) {
    pc_service_entry();
    if (printer == 0 && pc.host) pc.host->printer_byte(byte);
    return 0x90;  // not busy, selected
}
