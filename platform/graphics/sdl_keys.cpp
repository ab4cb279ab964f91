// The window's keys as DOS key codes. Kept apart from the window itself: the X11 headers that
// the window needs define a KeyCode of their own.
#include <SDL2/SDL.h>

#include "platform/graphics/sdl_window.h"
#include "platform/textui/keys.h"

int gfx_window_close_key() { return KEY_F10; }

int gfx_window_dos_key(int sym, int mod) {
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return KEY_F1 + (sym - SDLK_F1);
  if (sym == SDLK_F11) return GFX_KEY_F11;
  if (sym == SDLK_F12) return GFX_KEY_F12;
  if ((mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) return 1 + (sym - SDLK_a);
  switch (sym) {
    case SDLK_ESCAPE:
      return KEY_ESC;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KEY_ENTER;
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return (mod & KMOD_SHIFT) ? 256 + 15 : 9;
    case SDLK_HOME:
      return KEY_HOME;
    case SDLK_UP:
      return KEY_UP;
    case SDLK_PAGEUP:
      return KEY_PGUP;
    case SDLK_LEFT:
      return KEY_LEFT;
    case SDLK_RIGHT:
      return KEY_RIGHT;
    case SDLK_END:
      return KEY_END;
    case SDLK_DOWN:
      return KEY_DOWN;
    case SDLK_PAGEDOWN:
      return KEY_PGDN;
    case SDLK_INSERT:
      return KEY_INS;
    case SDLK_DELETE:
      return KEY_DEL;
    default:
      return 0;
  }
}
