// The window that shows the framebuffer (SDL2): resizable, the picture scaled by whole
// factors with its aspect kept, and its keys turned into DOS key codes (keys.md). Closing the
// window counts as F10. The window is an event source of the program's one wait
// (platform/host/wait.h): its events are read at every wait, and the picture is shown when
// the wait is about to block and the framebuffer has changed.
#pragma once
#include <string>

#include "platform/graphics/gfx.h"

// The two function keys beyond F10 (256 + their scan codes).
constexpr int GFX_KEY_F11 = 389;
constexpr int GFX_KEY_F12 = 390;

// Why no window can be opened here ("" when one can): neither DISPLAY nor WAYLAND_DISPLAY
// is set.
std::string gfx_window_display_missing();

// Opens the window for g (which must outlive it). False with the reason in *error; SDL's
// offscreen and dummy drivers are refused, so a window that nobody can see never counts as
// open.
bool gfx_window_open(const Gfx* g, const char* title, std::string* error);
void gfx_window_close();
bool gfx_window_is_open();

void gfx_window_present();  // shows the framebuffer now when it changed (or was uncovered)
bool gfx_window_key_waiting();
int gfx_window_read_key();  // the oldest queued key, or -1 when none is queued
int gfx_window_peek_key();  // the oldest queued key left in the queue, or -1
// Keys queued, oldest first, without taking them (to look for F10 while a wait goes on).
bool gfx_window_key_queued(int code);

// The translation of one SDL key press to a DOS code; 0 for keys that are not passed on
// (printable characters arrive as text instead).
int gfx_window_dos_key(int sdl_keycode, int sdl_mod);
int gfx_window_close_key();  // what closing the window counts as: F10
