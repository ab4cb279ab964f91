// The key decoder. Bytes wait in `pending` until they form a whole key; a sequence that stays
// unfinished for the ESC wait is settled as it stands (a lone ESC is Esc, ESC [ and ESC O are
// Alt-[ and Alt-O, anything longer is swallowed). Unknown sequences are swallowed whole so that
// their tails never arrive as typed text.
#include "platform/textui/key_decoder.h"

#include <cstdio>

#include "platform/textui/cp437.h"
#include "platform/textui/keys.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr size_t MAX_SEQUENCE_BODY = 64;  // longer: nothing a key sends; dropped to its end

// Modifier mask as terminals send it (the parameter minus one).
constexpr int MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4;

// Keys that take modifiers, with their codes plain, with Shift, Ctrl and Alt (PC keyboard:
// Shift leaves the grey cursor keys unchanged).
// clang-format off
enum FnKey { K_UP, K_DOWN, K_RIGHT, K_LEFT, K_HOME, K_END, K_PGUP, K_PGDN, K_INS, K_DEL,
             K_F1, K_F2, K_F3, K_F4, K_F5, K_F6, K_F7, K_F8, K_F9, K_F10, K_F11, K_F12, K_COUNT };
// clang-format on

struct FnCodes {
  int plain, shift, ctrl, alt;
  const char* name;
};

constexpr FnCodes FN[K_COUNT] = {
    {328, 328, 397, 408, "Up"},   {336, 336, 401, 416, "Down"}, {333, 333, 372, 413, "Right"},
    {331, 331, 371, 411, "Left"}, {327, 327, 375, 407, "Home"}, {335, 335, 373, 415, "End"},
    {329, 329, 388, 409, "PgUp"}, {337, 337, 374, 417, "PgDn"}, {338, 338, 402, 418, "Ins"},
    {339, 339, 403, 419, "Del"},  {315, 340, 350, 360, "F1"},   {316, 341, 351, 361, "F2"},
    {317, 342, 352, 362, "F3"},   {318, 343, 353, 363, "F4"},   {319, 344, 354, 364, "F5"},
    {320, 345, 355, 365, "F6"},   {321, 346, 356, 366, "F7"},   {322, 347, 357, 367, "F8"},
    {323, 348, 358, 368, "F9"},   {324, 349, 359, 369, "F10"},  {389, 391, 393, 395, "F11"},
    {390, 392, 394, 396, "F12"},
};

int fn_code(int key, int mask) {
  const FnCodes& c = FN[key];
  if (mask & MOD_ALT) return c.alt;
  if (mask & MOD_CTRL) return c.ctrl;
  if (mask & MOD_SHIFT) return c.shift;
  return c.plain;
}

// Alt with a character key: 256 + the PC scan code of the key (US layout; a shifted character
// counts as its key, so Alt-! is Alt-1).
struct AltKey {
  char plain, shifted;
  int scan;
};

constexpr AltKey ALT_KEYS[] = {
    {'q', 'Q', 16},  {'w', 'W', 17},  {'e', 'E', 18},  {'r', 'R', 19},  {'t', 'T', 20},
    {'y', 'Y', 21},  {'u', 'U', 22},  {'i', 'I', 23},  {'o', 'O', 24},  {'p', 'P', 25},
    {'a', 'A', 30},  {'s', 'S', 31},  {'d', 'D', 32},  {'f', 'F', 33},  {'g', 'G', 34},
    {'h', 'H', 35},  {'j', 'J', 36},  {'k', 'K', 37},  {'l', 'L', 38},  {'z', 'Z', 44},
    {'x', 'X', 45},  {'c', 'C', 46},  {'v', 'V', 47},  {'b', 'B', 48},  {'n', 'N', 49},
    {'m', 'M', 50},  {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122}, {'4', '$', 123},
    {'5', '%', 124}, {'6', '^', 125}, {'7', '&', 126}, {'8', '*', 127}, {'9', '(', 128},
    {'0', ')', 129}, {'-', '_', 130}, {'=', '+', 131}, {'[', '{', 26},  {']', '}', 27},
    {';', ':', 39},  {'\'', '"', 40}, {'`', '~', 41},  {'\\', '|', 43}, {',', '<', 51},
    {'.', '>', 52},  {'/', '?', 53},
};

int alt_code(int ch) {
  if (ch == ' ') return ' ';  // a PC gives a plain space for Alt-Space
  for (const AltKey& k : ALT_KEYS)
    if (k.plain == ch || k.shifted == ch) return 256 + k.scan;
  return KEY_SWALLOWED;
}

constexpr int ALT_ESC = 256 + 1, ALT_BACKSPACE = 256 + 14, ALT_ENTER = 256 + 28,
              ALT_TAB = 256 + 165, CTRL_TAB = 256 + 148, SHIFT_TAB = 256 + 15, CTRL_AT = 256 + 3;

// A key given by its character and modifiers (kitty's CSI code;mods u, xterm's
// CSI 27;mods;code ~).
int text_key(long cp, int mask) {
  bool alt = mask & MOD_ALT, ctrl = mask & MOD_CTRL, shift = mask & MOD_SHIFT;
  switch (cp) {
    case 27:
      return alt ? ALT_ESC : 27;
    case 13:
      return alt ? ALT_ENTER : ctrl ? 10 : 13;
    case 9:
      return alt ? ALT_TAB : ctrl ? CTRL_TAB : shift ? SHIFT_TAB : 9;
    case 8:
    case 127:
      return alt ? ALT_BACKSPACE : ctrl ? 127 : 8;
    case 32:
      return ctrl ? CTRL_AT : 32;
    default:
      break;
  }
  if (cp > 32 && cp < 127) {
    if (alt) return alt_code(int(cp));
    if (ctrl) {
      if (cp >= 'a' && cp <= 'z') return int(cp) - 'a' + 1;
      if (cp >= 'A' && cp <= 'Z') return int(cp) - 'A' + 1;
      switch (cp) {
        case '[':
          return 27;
        case '\\':
          return 28;
        case ']':
          return 29;
        case '6':
        case '^':
          return 30;
        case '-':
        case '_':
          return 31;
        case '2':
        case '@':
          return CTRL_AT;
        default:
          return KEY_SWALLOWED;
      }
    }
    if (shift && cp >= 'a' && cp <= 'z') return int(cp) - 'a' + 'A';
    return int(cp);
  }
  if (cp >= 128 && cp <= 0x10FFFF && !alt && !ctrl) {
    int c = cp437_from_unicode(char32_t(cp));
    return c >= 0x80 ? c : KEY_SWALLOWED;
  }
  return KEY_SWALLOWED;  // kitty's functional keys (private use area) and the rest
}

struct Parse {
  size_t length;  // 0: more bytes are needed
  int code;
  bool settled;   // cut short by a pause or a stray byte, not a whole sequence
  bool overlong;  // the rest of this sequence is still to come and must be dropped
};

constexpr Parse NEED_MORE{0, KEY_SWALLOWED, false, false};

Parse key(size_t length, int code) { return {length, code, false, false}; }
Parse settled(size_t length, int code) { return {length, code, true, false}; }

bool is_param(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// Numeric parameters of a sequence body: "1;5", "27;3;97", "97:65;3". Only the first
// sub-field of each counts. Missing parameters are -1.
struct Params {
  long v[8];
  int count = 0;
};

Params parse_params(const uint8_t* p, size_t n) {
  Params out;
  for (long& x : out.v) x = -1;
  if (n == 0) return out;
  int idx = 0;
  bool sub = false;
  out.count = 1;
  for (size_t i = 0; i < n; i++) {
    uint8_t b = p[i];
    if (b == ';') {
      if (++idx >= 8) break;
      out.count = idx + 1;
      sub = false;
    } else if (b == ':') {
      sub = true;
    } else if (b >= '0' && b <= '9' && !sub) {
      long& x = out.v[idx];
      if (x < 0) x = 0;
      if (x < 10000000) x = x * 10 + (b - '0');
    }
  }
  return out;
}

int mask_of(long param) { return param > 1 ? int((param - 1) & 0x3F) : 0; }

// The number of a CSI n ~ key.
int tilde_key(long n) {
  switch (n) {
    case 1:
    case 7:
      return K_HOME;
    case 2:
      return K_INS;
    case 3:
      return K_DEL;
    case 4:
    case 8:
      return K_END;
    case 5:
      return K_PGUP;
    case 6:
      return K_PGDN;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return K_F1 + int(n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return K_F6 + int(n - 17);
    case 23:
      return K_F11;
    case 24:
      return K_F12;
    default:
      return -1;
  }
}

// rxvt's shifted function keys, CSI 25~ to 34~.
int rxvt_shift_f(long n) {
  switch (n) {
    case 25:
      return K_F3;
    case 26:
      return K_F4;
    case 28:
      return K_F5;
    case 29:
      return K_F6;
    case 31:
      return K_F7;
    case 32:
      return K_F8;
    case 33:
      return K_F9;
    case 34:
      return K_F10;
    default:
      return -1;
  }
}

int letter_key(uint8_t f) {
  switch (f) {
    case 'A':
      return K_UP;
    case 'B':
      return K_DOWN;
    case 'C':
      return K_RIGHT;
    case 'D':
      return K_LEFT;
    case 'H':
      return K_HOME;
    case 'F':
      return K_END;
    case 'P':
      return K_F1;
    case 'Q':
      return K_F2;
    case 'R':
      return K_F3;
    case 'S':
      return K_F4;
    default:
      return -1;
  }
}

// The meaning of a whole CSI sequence: body (parameters and intermediates) and final byte.
int csi_meaning(const uint8_t* body, size_t n, uint8_t final, int extra_mask) {
  if (n > 0 && (body[0] == '<' || body[0] == '=' || body[0] == '>' || body[0] == '?'))
    return KEY_SWALLOWED;  // SGR mouse reports and terminal replies
  for (size_t i = 0; i < n; i++)
    if (is_intermediate(body[i])) return KEY_SWALLOWED;
  Params p = parse_params(body, n);
  int mask = extra_mask;
  switch (final) {
    case '~':
    case '^':
    case '$':
    case '@': {
      if (final == '~' && p.v[0] == 27 && p.count >= 3)  // xterm modifyOtherKeys
        return text_key(p.v[2], mask | mask_of(p.v[1]));
      if (final == '~' && p.count == 1 && p.v[0] == 200) return KEY_PASTE_BEGIN;
      if (p.count > 2) return KEY_SWALLOWED;
      if (final == '~')
        mask |= mask_of(p.v[1]);
      else if (p.count > 1)
        return KEY_SWALLOWED;
      if (final == '^') mask |= MOD_CTRL;
      if (final == '$') mask |= MOD_SHIFT;
      if (final == '@') mask |= MOD_CTRL | MOD_SHIFT;
      int k = tilde_key(p.v[0]);
      if (k < 0) {
        k = rxvt_shift_f(p.v[0]);
        if (k < 0) return KEY_SWALLOWED;  // a stray paste end 201~ and the rest
        mask |= MOD_SHIFT;
      }
      return fn_code(k, mask);
    }
    case 'u':
      return text_key(p.v[0], mask | mask_of(p.v[1]));
    case 'Z':
      return p.count <= 1 || p.v[0] == 1 ? SHIFT_TAB : KEY_SWALLOWED;
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt Shift-arrows
      if (p.count > 0) return KEY_SWALLOWED;
      return fn_code(final == 'a'   ? K_UP
                     : final == 'b' ? K_DOWN
                     : final == 'c' ? K_RIGHT
                                    : K_LEFT,
                     mask | MOD_SHIFT);
    default:
      break;
  }
  int k = letter_key(final);
  if (k < 0) return KEY_SWALLOWED;  // focus reports (I, O), keypad 5 (E, G), the rest
  if (p.count == 0 || (p.count == 1 && p.v[0] <= 1)) return fn_code(k, mask);
  if (p.count == 2 && (p.v[0] == 1 || p.v[0] < 0)) return fn_code(k, mask | mask_of(p.v[1]));
  return KEY_SWALLOWED;  // CSI n R is a cursor report, never a key
}

// ESC [ ...; p[0] is the ESC.
Parse parse_csi(const uint8_t* p, size_t n, bool stalled, int extra_mask) {
  if (n < 3) return stalled ? settled(n, alt_code('[')) : NEED_MORE;
  if (p[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (n < 4) return stalled ? settled(n, KEY_SWALLOWED) : NEED_MORE;
    if (p[3] >= 'A' && p[3] <= 'E') return key(4, fn_code(K_F1 + (p[3] - 'A'), extra_mask));
    return is_final(p[3]) ? key(4, KEY_SWALLOWED) : settled(3, KEY_SWALLOWED);
  }
  if (p[2] == 'M') {  // X10 mouse: ESC [ M and three raw bytes
    if (n < 6) return stalled ? settled(n, KEY_SWALLOWED) : NEED_MORE;
    return key(6, KEY_SWALLOWED);
  }
  size_t j = 2;
  bool digits_only = true;
  while (j < n && is_param(p[j])) {
    if (p[j] < '0' || p[j] > '9') digits_only = false;
    j++;
  }
  // rxvt ends Shift-keys with '$', which is an intermediate byte in the standard grammar.
  if (j < n && p[j] == '$' && digits_only && j > 2)
    return key(j + 1, csi_meaning(p + 2, j - 2, '$', extra_mask));
  while (j < n && is_intermediate(p[j])) j++;
  if (j - 2 > MAX_SEQUENCE_BODY) return {j, KEY_SWALLOWED, true, true};
  if (j == n) {
    if (!stalled) return NEED_MORE;
    return settled(n, n == 2 ? alt_code('[') : KEY_SWALLOWED);
  }
  if (!is_final(p[j]))  // a stray byte ends it
    return settled(j, j == 2 ? alt_code('[') : KEY_SWALLOWED);
  return key(j + 1, csi_meaning(p + 2, j - 2, p[j], extra_mask));
}

// ESC O ...: application-mode keys, with optional modifier parameters.
Parse parse_ss3(const uint8_t* p, size_t n, bool stalled, int extra_mask) {
  size_t j = 2;
  while (j < n && is_param(p[j])) j++;
  if (j - 2 > MAX_SEQUENCE_BODY) return {j, KEY_SWALLOWED, true, true};
  if (j == n) {
    if (!stalled) return NEED_MORE;
    return settled(n, n == 2 ? alt_code('O') : KEY_SWALLOWED);
  }
  uint8_t f = p[j];
  if (!is_final(f)) return settled(j, j == 2 ? alt_code('O') : KEY_SWALLOWED);
  size_t len = j + 1;
  Params params = parse_params(p + 2, j - 2);
  int mask = extra_mask;
  if (params.count > 0) mask |= mask_of(params.v[params.count - 1]);
  int k = letter_key(f);
  if (k >= 0) return key(len, fn_code(k, mask));
  switch (f) {
    case 'a':
      return key(len, fn_code(K_UP, mask | MOD_CTRL));  // rxvt Ctrl-arrows
    case 'b':
      return key(len, fn_code(K_DOWN, mask | MOD_CTRL));
    case 'c':
      return key(len, fn_code(K_RIGHT, mask | MOD_CTRL));
    case 'd':
      return key(len, fn_code(K_LEFT, mask | MOD_CTRL));
    case 'M':
      return key(len, 13);  // keypad Enter
    case 'X':
      return key(len, '=');
    default:
      break;
  }
  if (f >= 'j' && f <= 'y') return key(len, "*+,-./0123456789"[f - 'j']);  // keypad
  return key(len, KEY_SWALLOWED);
}

// A UTF-8 character; p[0] >= 0x80.
Parse parse_utf8(const uint8_t* p, size_t n, bool stalled) {
  uint8_t b = p[0];
  size_t len;
  char32_t cp;
  if (b >= 0xC2 && b <= 0xDF)
    len = 2, cp = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF)
    len = 3, cp = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4)
    len = 4, cp = b & 0x07;
  else
    return key(1, KEY_SWALLOWED);
  for (size_t k = 1; k < len; k++) {
    if (k >= n) return stalled ? settled(n, KEY_SWALLOWED) : NEED_MORE;
    if ((p[k] & 0xC0) != 0x80) return settled(k, KEY_SWALLOWED);
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  bool valid = (len == 2) || (len == 3 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ||
               (len == 4 && cp >= 0x10000 && cp <= 0x10FFFF);
  if (!valid) return key(len, KEY_SWALLOWED);
  // The glyphs of the control codes (¶ is 0x14, ⌂ is 0x7F) are shown, never typed: typed,
  // they would act as Ctrl keys.
  int c = cp437_from_unicode(cp);
  return key(len, c >= 0x80 ? c : KEY_SWALLOWED);
}

Parse parse_one(const uint8_t* p, size_t n, bool stalled) {
  uint8_t b = p[0];
  if (b != ESC) {
    if (b == 0) return key(1, CTRL_AT);
    if (b == 0x7F || b == 0x08) return key(1, 8);
    if (b < 0x80) return key(1, b);
    return parse_utf8(p, n, stalled);
  }
  if (n < 2) return stalled ? settled(1, 27) : NEED_MORE;
  uint8_t b1 = p[1];
  if (b1 == '[') return parse_csi(p, n, stalled, 0);
  if (b1 == 'O') return parse_ss3(p, n, stalled, 0);
  if (b1 == ESC) {
    // ESC ESC [ ... is Alt with a sequence (rxvt); any other ESC ESC is Esc, then more.
    if (n < 3) return stalled ? settled(1, 27) : NEED_MORE;
    if (p[2] != '[' && p[2] != 'O') return key(1, 27);
    Parse inner = p[2] == '[' ? parse_csi(p + 1, n - 1, stalled, MOD_ALT)
                              : parse_ss3(p + 1, n - 1, stalled, MOD_ALT);
    if (inner.length == 0) return NEED_MORE;
    if (inner.settled && !inner.overlong) return settled(1, 27);
    inner.length += 1;
    return inner;
  }
  if (b1 == 0x7F || b1 == 0x08) return key(2, ALT_BACKSPACE);
  if (b1 == 0x0D) return key(2, ALT_ENTER);
  if (b1 == 0x09) return key(2, ALT_TAB);
  if (b1 < 0x20 || b1 >= 0x80) return key(1, 27);
  return key(2, alt_code(b1));
}

constexpr uint8_t PASTE_END_MARK[] = {ESC, '[', '2', '0', '1', '~'};
constexpr size_t PASTE_END_LENGTH = sizeof PASTE_END_MARK;

// One step inside a paste. A length of 0 with `code` KEY_PASTE_END ends the paste without
// taking a byte (a lone ESC that waited: it is decoded as a key afterwards).
Parse parse_pasted(KeyDecoder& d, const uint8_t* p, size_t n, bool stalled) {
  const uint8_t b = p[0];
  const bool after_cr = d.paste_cr;
  d.paste_cr = false;
  if (b == ESC) {
    size_t k = 1;
    while (k < PASTE_END_LENGTH && k < n && p[k] == PASTE_END_MARK[k]) k++;
    if (k == PASTE_END_LENGTH) return key(k, KEY_PASTE_END);
    if (k == n) {  // the end mark so far, or an Esc
      d.paste_cr = after_cr;
      return stalled ? Parse{0, KEY_PASTE_END, true, false} : NEED_MORE;
    }
    return key(1, KEY_SWALLOWED);  // no key sequences inside a paste
  }
  if (b == '\r') {
    d.paste_cr = true;
    return key(1, 13);
  }
  if (b == '\n') return key(1, after_cr ? KEY_SWALLOWED : 13);
  if (b == 0x7F) return key(1, KEY_SWALLOWED);
  if (b < 0x80) return key(1, b);
  Parse r = parse_utf8(p, n, stalled);
  if (r.length == 0) d.paste_cr = after_cr;
  return r;
}

void emit(KeyDecoder& d, const uint8_t* p, size_t len, int code) {
  KeyEvent ev;
  ev.code = code;
  ev.length = len;
  for (size_t i = 0; i < len && i < KEY_EVENT_BYTES; i++) ev.bytes[i] = p[i];
  d.ready.push_back(ev);
}

// Decodes every whole key in `pending`; with `stalled`, the unfinished rest too.
void decode(KeyDecoder& d, bool stalled) {
  const uint8_t* p = d.pending.data();
  size_t n = d.pending.size(), off = 0;
  while (off < n) {
    if (d.skipping) {
      uint8_t b = p[off];
      if (is_param(b) || is_intermediate(b)) {
        off++;
        continue;
      }
      d.skipping = false;
      if (is_final(b)) {
        off++;
        continue;
      }
    }
    if (d.in_paste) {
      Parse r = parse_pasted(d, p + off, n - off, stalled);
      if (r.code == KEY_PASTE_END) {
        d.in_paste = false;
        emit(d, p + off, r.length, r.code);
        off += r.length;
        continue;
      }
      if (r.length == 0) break;
      emit(d, p + off, r.length, r.code);
      off += r.length;
      continue;
    }
    Parse r = parse_one(p + off, n - off, stalled);
    if (r.length == 0) break;
    emit(d, p + off, r.length, r.code);
    off += r.length;
    if (r.overlong) d.skipping = true;
    if (r.code == KEY_PASTE_BEGIN) {
      d.in_paste = true;
      d.paste_cr = false;
    }
  }
  d.pending.erase(d.pending.begin(), d.pending.begin() + long(off));
}

bool stalled_at(const KeyDecoder& d, int64_t now_us) {
  return !d.pending.empty() && now_us - d.last_byte_us >= d.esc_wait_us;
}

}  // namespace

void key_decoder_feed(KeyDecoder& d, const uint8_t* bytes, size_t n, int64_t now_us) {
  if (n == 0) return;
  // What waited past the ESC wait is settled before the new bytes can join it: an Esc
  // pressed, then a key a moment later, is two keys, not an Alt key.
  if (stalled_at(d, now_us)) decode(d, true);
  d.pending.insert(d.pending.end(), bytes, bytes + n);
  d.last_byte_us = now_us;
  decode(d, false);
}

bool key_decoder_next_event(KeyDecoder& d, int64_t now_us, KeyEvent* event) {
  if (d.ready.empty() && stalled_at(d, now_us)) decode(d, true);
  if (d.ready.empty()) return false;
  *event = d.ready.front();
  d.ready.pop_front();
  return true;
}

bool key_decoder_next(KeyDecoder& d, int64_t now_us, int* code) {
  KeyEvent ev;
  while (key_decoder_next_event(d, now_us, &ev)) {
    if (ev.code != KEY_SWALLOWED) {
      *code = ev.code;
      return true;
    }
  }
  return false;
}

int64_t key_decoder_deadline(const KeyDecoder& d) {
  if (!d.ready.empty()) return d.last_byte_us;
  if (d.pending.empty()) return -1;
  return d.last_byte_us + d.esc_wait_us;
}

void key_decoder_set_esc_wait(KeyDecoder& d, int64_t us) { d.esc_wait_us = us < 0 ? 0 : us; }

std::string key_name(int code) {
  char buf[32];
  if (code < 0) return "(none)";
  switch (code) {
    case 8:
      return "Backspace";
    case 9:
      return "Tab";
    case 10:
      return "Ctrl-Enter";
    case 13:
      return "Enter";
    case 27:
      return "Esc";
    case 32:
      return "Space";
    case 127:
      return "Ctrl-Backspace";
    case SHIFT_TAB:
      return "Shift-Tab";
    case CTRL_TAB:
      return "Ctrl-Tab";
    case ALT_TAB:
      return "Alt-Tab";
    case ALT_ESC:
      return "Alt-Esc";
    case ALT_BACKSPACE:
      return "Alt-Backspace";
    case ALT_ENTER:
      return "Alt-Enter";
    case CTRL_AT:
      return "Ctrl-@";
    default:
      break;
  }
  if (code < 32) {
    std::snprintf(buf, sizeof buf, "Ctrl-%c", '@' + code);
    return buf;
  }
  if (code < 127) {
    std::snprintf(buf, sizeof buf, "'%c'", code);
    return buf;
  }
  if (code < 256) {
    std::snprintf(buf, sizeof buf, "char 0x%02X", code);
    return buf;
  }
  for (const FnCodes& c : FN) {
    if (code == c.plain) return c.name;
    if (code == c.ctrl) return std::string("Ctrl-") + c.name;
    if (code == c.alt) return std::string("Alt-") + c.name;
    if (code == c.shift) return std::string("Shift-") + c.name;
  }
  for (const AltKey& k : ALT_KEYS) {
    if (code == 256 + k.scan) {
      char ch = k.plain >= 'a' && k.plain <= 'z' ? char(k.plain - 'a' + 'A') : k.plain;
      std::snprintf(buf, sizeof buf, "Alt-%c", ch);
      return buf;
    }
  }
  if (code == KEY_PASTE_BEGIN) return "Paste begins";
  if (code == KEY_PASTE_END) return "Paste ends";
  std::snprintf(buf, sizeof buf, "key %d", code);
  return buf;
}
