// The key decoder: raw bytes from the terminal in, DOS key codes out (see keys.h).
// It knows every encoding that common terminals send (xterm, VTE, kitty, rxvt, tmux, screen,
// the Linux console) whatever TERM claims, because ncurses' own decoding trusts TERM and TERM
// is often wrong. It is a pure function of the bytes and the times they arrived: no I/O, so a
// table of {bytes, codes} tests it. Time matters only for a lone ESC, which becomes Esc when
// nothing has followed it for the ESC wait; until then it may start a sequence or an Alt key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/textui/charset.h"

constexpr int KEY_SWALLOWED = -1;  // code of an event that is no key (mouse, focus, unknown)
// The bracketed-paste marks are passed on as KEY_PASTE_BEGIN and KEY_PASTE_END (keys.h).
constexpr size_t KEY_EVENT_BYTES = 24;

// One decoded event with the bytes that made it (the key test shows them).
struct KeyEvent {
  int code = KEY_SWALLOWED;
  size_t length = 0;                 // bytes the terminal sent for it
  uint8_t bytes[KEY_EVENT_BYTES]{};  // the first of them
};

struct KeyDecoder {
  std::vector<uint8_t> pending;  // bytes of an unfinished sequence (or not yet decoded)
  std::deque<KeyEvent> ready;    // decoded, not yet taken
  int64_t last_byte_us = 0;      // when the newest pending byte arrived
  int64_t esc_wait_us = 30000;
  bool skipping = false;  // inside an overlong sequence, dropping it to its end
  // Between the marks of a bracketed paste (CSI 200~ and CSI 201~) bytes are text: no key
  // sequences, each line end (CR, LF or CR LF) one Enter. An ESC left alone for the ESC wait
  // ends the paste (the end mark was lost) and is then an Esc.
  bool in_paste = false;
  bool paste_cr = false;  // the last pasted byte was CR: an LF right after it is the same end
  // How bytes from 0x80 on are read: UTF-8, or one byte a character of a single-byte set. A
  // byte that the set cannot decode is KEY_UNDECODABLE + the byte (keys.h).
  TerminalCharset charset;
};

void key_decoder_feed(KeyDecoder& d, const uint8_t* bytes, size_t n, int64_t now_us);

// The next finished key code, skipping swallowed events. False when none is ready yet.
bool key_decoder_next(KeyDecoder& d, int64_t now_us, int* code);

// The next finished event, swallowed ones included (code KEY_SWALLOWED).
bool key_decoder_next_event(KeyDecoder& d, int64_t now_us, KeyEvent* event);

// When the pending bytes must be settled (a lone ESC turns into Esc), or -1 when nothing is
// pending. Meant to be asked after key_decoder_next has answered false.
int64_t key_decoder_deadline(const KeyDecoder& d);

void key_decoder_set_esc_wait(KeyDecoder& d, int64_t us);

// A readable name for a key code: "F1", "Ctrl-Left", "Alt-X", "Enter", "'a'", "0x82".
std::string key_name(int code);
