// The window that shows the framebuffer (SDL2): resizable, the picture scaled by whole
// factors with its aspect kept, and its keys turned into DOS key codes (keys.md). Closing the
// window counts as F10. The window is an event source of the program's one wait
// (platform/host/wait.h): its events are read when the server has sent some, and when the
// framebuffer has changed, the changed rectangles are shown at most once a frame.
#pragma once
#include "platform/graphics/gfx.h"

// The two function keys beyond F10 (256 + their scan codes).
constexpr int GFX_KEY_F11 = 389;
constexpr int GFX_KEY_F12 = 390;

// 0 when a graphical display is named; -1 when neither DISPLAY nor WAYLAND_DISPLAY is set.
int gfx_window_check_display();

// Opens the window for g (which must outlive it): 0, or -1. SDL's offscreen and dummy drivers
// are refused, so a window that nobody can see never counts as open.
int gfx_window_open(const Gfx* g, const char* title);
void gfx_window_close();
bool gfx_window_is_open();

void gfx_window_present();  // shows the framebuffer now when it changed (or was uncovered)
// Less than a frame after the picture was last shown: waits until the next frame is due or
// the server sends an event (a key), serving nothing else, and returns true; false at once
// otherwise. For a program whose other sources can wait that long (a line's bytes wait in the
// device): nothing they bring could be shown before that frame anyway, and it is then taken
// in one go and shown in it.
bool gfx_window_wait_frame();
bool gfx_window_key_waiting();
int gfx_window_read_key();  // the oldest queued key, or -1 when none is queued
int gfx_window_peek_key();  // the oldest queued key left in the queue, or -1
// Keys queued, oldest first, without taking them (to look for F10 while a wait goes on).
bool gfx_window_key_queued(int code);

// The translation of one SDL key press to a DOS code; 0 for keys that are not passed on
// (printable characters arrive as text instead).
int gfx_window_dos_key(int sdl_keycode, int sdl_mod);
int gfx_window_close_key();  // what closing the window counts as: F10
