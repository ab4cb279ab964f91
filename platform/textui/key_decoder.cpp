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

// clang-format off
constexpr FnCodes FN[K_COUNT] = {
    {KEY_UP, KEY_UP, KEY_CTRL_UP, KEY_ALT_UP, "Up"},
    {KEY_DOWN, KEY_DOWN, KEY_CTRL_DOWN, KEY_ALT_DOWN, "Down"},
    {KEY_RIGHT, KEY_RIGHT, KEY_CTRL_RIGHT, KEY_ALT_RIGHT, "Right"},
    {KEY_LEFT, KEY_LEFT, KEY_CTRL_LEFT, KEY_ALT_LEFT, "Left"},
    {KEY_HOME, KEY_HOME, KEY_CTRL_HOME, KEY_ALT_HOME, "Home"},
    {KEY_END, KEY_END, KEY_CTRL_END, KEY_ALT_END, "End"},
    {KEY_PGUP, KEY_PGUP, KEY_CTRL_PGUP, KEY_ALT_PGUP, "PgUp"},
    {KEY_PGDN, KEY_PGDN, KEY_CTRL_PGDN, KEY_ALT_PGDN, "PgDn"},
    {KEY_INS, KEY_INS, KEY_CTRL_INS, KEY_ALT_INS, "Ins"},
    {KEY_DEL, KEY_DEL, KEY_CTRL_DEL, KEY_ALT_DEL, "Del"},
    {KEY_F1, KEY_SHIFT_F1, KEY_CTRL_F1, KEY_ALT_F1, "F1"},
    {KEY_F2, KEY_SHIFT_F2, KEY_CTRL_F2, KEY_ALT_F2, "F2"},
    {KEY_F3, KEY_SHIFT_F3, KEY_CTRL_F3, KEY_ALT_F3, "F3"},
    {KEY_F4, KEY_SHIFT_F4, KEY_CTRL_F4, KEY_ALT_F4, "F4"},
    {KEY_F5, KEY_SHIFT_F5, KEY_CTRL_F5, KEY_ALT_F5, "F5"},
    {KEY_F6, KEY_SHIFT_F6, KEY_CTRL_F6, KEY_ALT_F6, "F6"},
    {KEY_F7, KEY_SHIFT_F7, KEY_CTRL_F7, KEY_ALT_F7, "F7"},
    {KEY_F8, KEY_SHIFT_F8, KEY_CTRL_F8, KEY_ALT_F8, "F8"},
    {KEY_F9, KEY_SHIFT_F9, KEY_CTRL_F9, KEY_ALT_F9, "F9"},
    {KEY_F10, KEY_SHIFT_F10, KEY_CTRL_F10, KEY_ALT_F10, "F10"},
    {KEY_F11, KEY_SHIFT_F11, KEY_CTRL_F11, KEY_ALT_F11, "F11"},
    {KEY_F12, KEY_SHIFT_F12, KEY_CTRL_F12, KEY_ALT_F12, "F12"},
};
// clang-format on

int fn_code(int key, int mask) {
  const FnCodes& c = FN[key];
  if (mask & MOD_ALT) return c.alt;
  if (mask & MOD_CTRL) return c.ctrl;
  if (mask & MOD_SHIFT) return c.shift;
  return c.plain;
}

// Alt with a character key: the code of the key (US layout; a shifted character counts as its
// key, so Alt-! is Alt-1).
struct AltKey {
  char plain, shifted;
  int code;
};

// clang-format off
constexpr AltKey ALT_KEYS[] = {
    {'q', 'Q', KEY_ALT_Q}, {'w', 'W', KEY_ALT_W}, {'e', 'E', KEY_ALT_E}, {'r', 'R', KEY_ALT_R},
    {'t', 'T', KEY_ALT_T}, {'y', 'Y', KEY_ALT_Y}, {'u', 'U', KEY_ALT_U}, {'i', 'I', KEY_ALT_I},
    {'o', 'O', KEY_ALT_O}, {'p', 'P', KEY_ALT_P}, {'a', 'A', KEY_ALT_A}, {'s', 'S', KEY_ALT_S},
    {'d', 'D', KEY_ALT_D}, {'f', 'F', KEY_ALT_F}, {'g', 'G', KEY_ALT_G}, {'h', 'H', KEY_ALT_H},
    {'j', 'J', KEY_ALT_J}, {'k', 'K', KEY_ALT_K}, {'l', 'L', KEY_ALT_L}, {'z', 'Z', KEY_ALT_Z},
    {'x', 'X', KEY_ALT_X}, {'c', 'C', KEY_ALT_C}, {'v', 'V', KEY_ALT_V}, {'b', 'B', KEY_ALT_B},
    {'n', 'N', KEY_ALT_N}, {'m', 'M', KEY_ALT_M}, {'1', '!', KEY_ALT_1}, {'2', '@', KEY_ALT_2},
    {'3', '#', KEY_ALT_3}, {'4', '$', KEY_ALT_4}, {'5', '%', KEY_ALT_5}, {'6', '^', KEY_ALT_6},
    {'7', '&', KEY_ALT_7}, {'8', '*', KEY_ALT_8}, {'9', '(', KEY_ALT_9}, {'0', ')', KEY_ALT_0},
    {'-', '_', KEY_ALT_MINUS}, {'=', '+', KEY_ALT_EQUALS},
    {'[', '{', KEY_ALT_LEFT_BRACKET}, {']', '}', KEY_ALT_RIGHT_BRACKET},
    {';', ':', KEY_ALT_SEMICOLON}, {'\'', '"', KEY_ALT_QUOTE},
    {'`', '~', KEY_ALT_BACKQUOTE}, {'\\', '|', KEY_ALT_BACKSLASH},
    {',', '<', KEY_ALT_COMMA}, {'.', '>', KEY_ALT_PERIOD}, {'/', '?', KEY_ALT_SLASH},
};
// clang-format on

int alt_code(int ch) {
  if (ch == ' ') return ' ';  // a PC gives a plain space for Alt-Space
  for (const AltKey& k : ALT_KEYS)
    if (k.plain == ch || k.shifted == ch) return k.code;
  return KEY_SWALLOWED;
}

// A character typed or pasted that the code page lacks (a euro sign, a typographic quote)
// becomes "?", as in an imported file, so that the change shows; so do the glyphs of the
// control codes (¶ is 0x14, ⌂ is 0x7F), which are shown, never typed: typed, they would act
// as Ctrl keys.
int typed_character(char32_t cp) {
  const int c = cp437_from_unicode(cp);
  return c >= 0x80 ? c : '?';
}

// A key given by its character and modifiers (kitty's CSI code;mods u, xterm's
// CSI 27;mods;code ~).
int text_key(long cp, int mask) {
  bool alt = mask & MOD_ALT, ctrl = mask & MOD_CTRL, shift = mask & MOD_SHIFT;
  switch (cp) {
    case 27:
      return alt ? KEY_ALT_ESC : KEY_ESC;
    case 13:
      return alt ? KEY_ALT_ENTER : ctrl ? KEY_CTRL_ENTER : KEY_ENTER;
    case 9:
      return alt ? KEY_ALT_TAB : ctrl ? KEY_CTRL_TAB : shift ? KEY_SHIFT_TAB : KEY_TAB;
    case 8:
    case 127:
      return alt ? KEY_ALT_BACKSPACE : ctrl ? KEY_CTRL_BACKSPACE : KEY_BACKSPACE;
    case 32:
      return ctrl ? KEY_CTRL_AT : KEY_SPACE;
    default:
      break;
  }
  if (cp > 32 && cp < 127) {
    if (alt) return alt_code(int(cp));
    if (ctrl) {
      if (cp >= 'a' && cp <= 'z') return KEY_CTRL_A + int(cp - 'a');
      if (cp >= 'A' && cp <= 'Z') return KEY_CTRL_A + int(cp - 'A');
      switch (cp) {
        case '[':
          return KEY_ESC;
        case '\\':
          return KEY_CTRL_BACKSLASH;
        case ']':
          return KEY_CTRL_RIGHT_BRACKET;
        case '6':
        case '^':
          return KEY_CTRL_CARET;
        case '-':
        case '_':
          return KEY_CTRL_UNDERSCORE;
        case '2':
        case '@':
          return KEY_CTRL_AT;
        default:
          return KEY_SWALLOWED;
      }
    }
    if (shift && cp >= 'a' && cp <= 'z') return int(cp) - 'a' + 'A';
    return int(cp);
  }
  if (cp >= 128 && cp <= 0x10FFFF && !alt && !ctrl && !(cp >= 0xE000 && cp <= 0xF8FF))
    return typed_character(char32_t(cp));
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
      return p.count <= 1 || p.v[0] == 1 ? KEY_SHIFT_TAB : KEY_SWALLOWED;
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
      return key(len, KEY_ENTER);  // keypad Enter
    case 'X':
      return key(len, '=');
    default:
      break;
  }
  if (f >= 'j' && f <= 'y') return key(len, "*+,-./0123456789"[f - 'j']);  // keypad
  return key(len, KEY_SWALLOWED);
}

// A character of the terminal's set; p[0] >= 0x80. What the set cannot decode (a byte that
// starts no UTF-8 character, a form cut short or not allowed, a byte a single-byte set leaves
// empty) is said, by its first byte: typed, it would otherwise vanish without a word.
Parse parse_high(const KeyDecoder& d, const uint8_t* p, size_t n, bool stalled) {
  const int undecodable = KEY_UNDECODABLE + p[0];
  if (!d.charset.utf8) {
    const char32_t cp = d.charset.high[p[0] - 0x80];
    return key(1, cp ? typed_character(cp) : undecodable);
  }
  const Utf8Char u = utf8_char(p, n);
  switch (u.status) {
    case Utf8Status::ok:
      return key(u.length, typed_character(u.cp));
    case Utf8Status::need_more:
      return stalled ? settled(n, undecodable) : NEED_MORE;
    case Utf8Status::broken:
      return settled(u.length, undecodable);
    case Utf8Status::bad_lead:
    case Utf8Status::not_allowed:
      break;
  }
  return key(u.length, undecodable);
}

Parse parse_one(const KeyDecoder& d, const uint8_t* p, size_t n, bool stalled) {
  uint8_t b = p[0];
  if (b != ESC) {
    if (b == 0) return key(1, KEY_CTRL_AT);
    if (b == 0x7F || b == 0x08) return key(1, KEY_BACKSPACE);
    if (b < 0x80) return key(1, b);
    return parse_high(d, p, n, stalled);
  }
  if (n < 2) return stalled ? settled(1, KEY_ESC) : NEED_MORE;
  uint8_t b1 = p[1];
  if (b1 == '[') return parse_csi(p, n, stalled, 0);
  if (b1 == 'O') return parse_ss3(p, n, stalled, 0);
  if (b1 == ESC) {
    // ESC ESC [ ... is Alt with a sequence (rxvt); any other ESC ESC is Esc, then more.
    if (n < 3) return stalled ? settled(1, KEY_ESC) : NEED_MORE;
    if (p[2] != '[' && p[2] != 'O') return key(1, KEY_ESC);
    Parse inner = p[2] == '[' ? parse_csi(p + 1, n - 1, stalled, MOD_ALT)
                              : parse_ss3(p + 1, n - 1, stalled, MOD_ALT);
    if (inner.length == 0) return NEED_MORE;
    if (inner.settled && !inner.overlong) return settled(1, KEY_ESC);
    inner.length += 1;
    return inner;
  }
  if (b1 == 0x7F || b1 == 0x08) return key(2, KEY_ALT_BACKSPACE);
  if (b1 == 0x0D) return key(2, KEY_ALT_ENTER);
  if (b1 == 0x09) return key(2, KEY_ALT_TAB);
  if (b1 < 0x20 || b1 >= 0x80) return key(1, KEY_ESC);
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
  // DEL and NUL mean nothing in pasted text (NUL would be no key code at all).
  if (b == 0x7F || b == 0) return key(1, KEY_SWALLOWED);
  if (b < 0x80) return key(1, b);
  Parse r = parse_high(d, p, n, stalled);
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
    Parse r = parse_one(d, p + off, n - off, stalled);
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
    case KEY_BACKSPACE:
      return "Backspace";
    case KEY_TAB:
      return "Tab";
    case KEY_CTRL_ENTER:
      return "Ctrl-Enter";
    case KEY_ENTER:
      return "Enter";
    case KEY_ESC:
      return "Esc";
    case KEY_SPACE:
      return "Space";
    case KEY_CTRL_BACKSPACE:
      return "Ctrl-Backspace";
    case KEY_SHIFT_TAB:
      return "Shift-Tab";
    case KEY_CTRL_TAB:
      return "Ctrl-Tab";
    case KEY_ALT_TAB:
      return "Alt-Tab";
    case KEY_ALT_ESC:
      return "Alt-Esc";
    case KEY_ALT_BACKSPACE:
      return "Alt-Backspace";
    case KEY_ALT_ENTER:
      return "Alt-Enter";
    case KEY_CTRL_AT:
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
    if (code == k.code) {
      char ch = k.plain >= 'a' && k.plain <= 'z' ? char(k.plain - 'a' + 'A') : k.plain;
      std::snprintf(buf, sizeof buf, "Alt-%c", ch);
      return buf;
    }
  }
  if (code == KEY_PASTE_BEGIN) return "Paste begins";
  if (code == KEY_PASTE_END) return "Paste ends";
  if (is_undecodable_key(code)) {
    std::snprintf(buf, sizeof buf, "undecodable 0x%02X", code - KEY_UNDECODABLE);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "key %d", code);
  return buf;
}
