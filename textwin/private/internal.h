// Helpers shared by the files of the text window layer.
#ifndef TAVREK_TEXTWIN_PRIVATE_INTERNAL_H
#define TAVREK_TEXTWIN_PRIVATE_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "textwin/textwin.h"

namespace textwin_detail {

// Every allocation of the layer goes through here, so that tests can make
// one fail and see the refusal path leave the screen unchanged.
inline bool allocation_allowed() {
    if (textwin.allocations_left == 0) return false;
    if (textwin.allocations_left > 0) --textwin.allocations_left;
    return true;
}

template <class T>
T* new_record() {
    if (!allocation_allowed()) return nullptr;
    return new (std::nothrow) T{};
}

// Zero-filled bytes.
inline uint8_t* new_bytes(size_t count) {
    if (!allocation_allowed()) return nullptr;
    return new (std::nothrow) uint8_t[count == 0 ? 1 : count]();
}

inline uint8_t* new_cells(size_t cells) { return new_bytes(cells * 2); }

// Shadows of windows, pick lists and pop-up boxes (window.cpp).
// Attaches a shadow of the current settings to the outer rectangle and draws
// it when it fits; null when shadows are off or the record cannot be had.
WindowShadow* shadow_attach(int16_t row, int16_t column, int16_t height, int16_t width);
void shadow_toggle(WindowShadow* shadow);
// Undraws a shown shadow, frees its buffers and the record.
void shadow_remove(WindowShadow* shadow);
// Frees the buffers only, leaving the screen as it is.
void shadow_free_buffers_for_reset(WindowShadow& shadow);

}  // namespace textwin_detail

#endif
