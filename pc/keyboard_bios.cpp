// Keyboard BIOS (interrupt 16h): the 15-key ring buffer in the BIOS data
// area, as a PC keeps it, and the idle call.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc/host.h"
#include "pc/pc.h"
#include "pc/pc_internal.h"

namespace {

// Ring offsets step by one word: 3Ch gives 3Eh, the end, and so wraps to 1Eh.
uint16_t advance(uint16_t off) {
    off = uint16_t(off + 2);
    return off >= bda::kbd_buffer_end ? bda::kbd_buffer : off;
}

// Equal head and tail mean an empty ring; `word` is then left as it was.
bool buffer_pop(uint16_t& word, bool remove) {
    uint16_t head = bda_read16(bda::kbd_head);
    if (head == bda_read16(bda::kbd_tail)) return false;
    word = mem_read16(bda::segment, head);
    if (remove) bda_write16(bda::kbd_head, advance(head));
    return true;
}

}  // namespace

bool pc_key_press(uint16_t word) {
    uint16_t tail = bda_read16(bda::kbd_tail);
    uint16_t next = advance(tail);
    // One of the 16 slots stays free, since a full ring would otherwise look empty: with head 1Eh
    // and tail 3Ch, the next tail is 1Eh and the key is refused.
    if (next == bda_read16(bda::kbd_head)) return false;  // full: the PC beeps and drops it
    mem_write16(bda::segment, tail, word);
    bda_write16(bda::kbd_tail, next);
    return true;
}

bool pc_key_buffer_empty() { return bda_read16(bda::kbd_head) == bda_read16(bda::kbd_tail); }

bool pc_input_pending() { return !pc_key_buffer_empty() || pc.interrupt_pending; }

// Drains the whole ring, drops one match and presses the rest again in their old order.
bool kbd_remove_word(uint16_t word) {
    std::vector<uint16_t> queued;
    uint16_t w = 0;
    while (buffer_pop(w, true)) queued.push_back(w);
    bool found = false;
    // Searches from the newest key back, so of two equal words the earlier one stays queued.
    for (size_t i = queued.size(); i-- > 0;) {
        if (queued[i] == word) {
            queued.erase(queued.begin() + long(i));
            found = true;
            break;
        }
    }
    // The ring is empty here and takes back at most the 15 words it held, so no press fails.
    for (uint16_t q : queued) pc_key_press(q);
    return found;
}

uint16_t kbd_bios_read() {
    for (;;) {
        // Inside the loop because a wait may end with an interrupt and no key: the signal is
        // delivered here before the buffer is tested again.
        pc_service_entry();
        uint16_t word = 0;
        if (buffer_pop(word, true)) return word;
        if (!pc.host) {
            std::fprintf(stderr,
                         "pc: kbd_bios_read with an empty key buffer and no host would wait "
                         "forever; press a key (pc_key_press) first\n");
            assert(false && "kbd_bios_read: empty buffer and no host");
            std::abort();
        }
        pc.host->wait_for_key();
    }
}

bool kbd_bios_peek(uint16_t& word) {
    pc_service_entry();
    if (pc.host) pc.host->key_test();
    // The host's key test may have delivered an interrupt request.
    if (pc.interrupt_pending) pc_service_entry();
    return buffer_pop(word, false);
}

void pc_idle() {
    pc_service_entry();
    if (pc.host) pc.host->idle();
}
