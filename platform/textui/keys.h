// DOS key codes: an ordinary key is its 8-bit code; an extended key is 256 + its scan code.
#pragma once

enum KeyCode : int {
  KEY_CTRL_D = 4,
  KEY_BACKSPACE = 8,
  KEY_TAB = 9,
  KEY_FIELD_EXIT = 10,
  KEY_ENTER = 13,
  KEY_CTRL_W = 23,
  KEY_CTRL_Z = 26,
  KEY_ESC = 27,
  KEY_SPACE = 32,
  KEY_SHIFT_TAB = 256 + 15,
  KEY_ALT_R = 256 + 19,
  KEY_ALT_U = 256 + 22,
  KEY_ALT_N = 256 + 49,
  KEY_ALT_P = 281,
  KEY_ALT_S = 287,
  KEY_ALT_X = 301,
  KEY_ALT_C = 302,
  KEY_ALT_M = 306,
  KEY_F1 = 315,
  KEY_F2 = 316,
  KEY_F3 = 317,
  KEY_F4 = 318,
  KEY_F5 = 319,
  KEY_F6 = 320,
  KEY_F7 = 321,
  KEY_F8 = 322,
  KEY_F9 = 323,
  KEY_F10 = 324,
  KEY_HOME = 327,
  KEY_UP = 328,
  KEY_PGUP = 329,
  KEY_LEFT = 331,
  KEY_RIGHT = 333,
  KEY_END = 335,
  KEY_DOWN = 336,
  KEY_PGDN = 337,
  KEY_INS = 338,
  KEY_DEL = 339,
  KEY_CTRL_LEFT = 371,
  KEY_CTRL_RIGHT = 372,
  KEY_CTRL_END = 373,
  KEY_CTRL_PGDN = 374,
  KEY_CTRL_HOME = 375,
  KEY_CTRL_PGUP = 388,
};

// Not keys: the marks a terminal puts around pasted text (bracketed paste). read_key passes
// them on only to a reader that asked for them (keyboard_want_paste_marks); between them the
// pasted characters arrive as typed keys, each line end as Enter.
constexpr int KEY_PASTE_BEGIN = 0x2000;
constexpr int KEY_PASTE_END = 0x2001;
