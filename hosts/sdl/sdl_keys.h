// Which PC key an SDL key event stands for. Internal to the desktop host.
#ifndef TAVREK_HOSTS_SDL_SDL_KEYS_H
#define TAVREK_HOSTS_SDL_SDL_KEYS_H

#include <SDL.h>

#include <cstdint>

// The set-1 scan code of the key, 0 for keys a PC keyboard does not have.
// A letter key is found by the letter the layout gives it (the key labelled
// Q is the Q key on any layout); every other key by its position.
uint8_t sdl_pc_scan_code(const SDL_Keysym& key);

// Keys that type a character through the layout (SDL's text input) when
// neither Ctrl nor Alt is held: the letters, digits, punctuation, space and
// the keypad's digits and operators.
bool sdl_key_types_text(SDL_Scancode code);

#endif
