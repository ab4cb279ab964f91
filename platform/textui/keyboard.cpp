// The keyboard reader. Typed keys come from the terminal (raw bytes decoded inside the
// program's one wait) or from a script; pushed keys come first; every key then passes the
// key filter and the help key.
#include "platform/textui/keyboard.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/textui/key_decoder.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"

int last_key = 0;

namespace {

int pushed[PUSH_BACK_SIZE];
int pushed_count = 0;
std::deque<int> typed;

IdleFunction idle_fn = nullptr;
KeyFilter key_filter = nullptr;
StarveHandler starve_fn = nullptr;

constexpr int TRAP_SLOTS = 32;
struct Trap {
  int code;
  KeyTrap fn;
};
Trap traps[TRAP_SLOTS];
int trap_count = 0;

int help_key = 0;
HelpFunction help_fn = nullptr;
char topic[64] = "";
bool in_help = false;
int abort_code = 0;
bool paste_marks = false;

// The terminal as a source of the wait.
KeyDecoder decoder;
int terminal_fd = -1;
size_t (*terminal_read_bytes)(uint8_t*, size_t) = nullptr;
WaitId wait_id = WaitId::NONE;

void collect_decoded() {
  int code;
  while (key_decoder_next(decoder, clock_now_us(), &code)) typed.push_back(code);
}

void on_terminal_ready(void*, short revents) {
  uint8_t buf[512];
  if (terminal_read_bytes) {
    for (;;) {
      size_t n = terminal_read_bytes(buf, sizeof buf);
      if (n == 0) break;
      key_decoder_feed(decoder, buf, n, clock_now_us());
      if (n < sizeof buf) break;
    }
  }
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
    // The terminal went away: stop polling it, or the wait would spin on the hang-up.
    wait_update(wait_id, -1, 0);
    terminal_fd = -1;
  }
  collect_decoded();
}

int64_t terminal_deadline(void*) { return key_decoder_deadline(decoder); }

void terminal_service(void*) { collect_decoded(); }

// The keyboard is always a source of the wait; the terminal's descriptor joins it when
// attached.
void ensure_source() {
  if (wait_id != WaitId::NONE) return;
  WaitSource source;
  source.fd = terminal_fd;
  source.events = terminal_fd >= 0 ? POLLIN : 0;
  source.ready = on_terminal_ready;
  source.deadline = terminal_deadline;
  source.service = terminal_service;
  wait_id = wait_add(source);
}

void default_starve() {
  std::fputs("read_key: no key can arrive (no terminal and nothing scripted)\n", stderr);
  std::abort();
}

// Waits until a typed key is queued; false when none can ever come.
bool wait_for_typed() {
  while (typed.empty()) {
    if (terminal_fd < 0 && !wait_serve(0) && typed.empty()) {
      // Only scripted keys can arrive, and none are left. Timed sources may still be served.
      return false;
    }
    if (terminal_fd >= 0) wait_serve(-1);
  }
  return true;
}

}  // namespace

void keyboard_attach_terminal(int fd, size_t (*read_bytes)(uint8_t*, size_t)) {
  keyboard_detach_terminal();
  terminal_fd = fd;
  terminal_read_bytes = read_bytes;
  ensure_source();
  wait_update(wait_id, fd, POLLIN);
}

void keyboard_detach_terminal() {
  ensure_source();
  wait_update(wait_id, -1, 0);
  terminal_fd = -1;
  terminal_read_bytes = nullptr;
  int64_t esc_wait = decoder.esc_wait_us;
  TerminalCharset charset = decoder.charset;
  decoder = KeyDecoder{};
  decoder.esc_wait_us = esc_wait;
  decoder.charset = charset;
}

void keyboard_set_esc_wait_us(int64_t us) { key_decoder_set_esc_wait(decoder, us); }

void keyboard_set_charset(const TerminalCharset& charset) { decoder.charset = charset; }

const TerminalCharset& keyboard_charset() { return decoder.charset; }

void keyboard_type(int code) {
  ensure_source();
  typed.push_back(code);
}

void keyboard_type_text(const char* text) {
  ensure_source();
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; p++)
    typed.push_back(*p);
}

size_t keyboard_typed_pending() { return typed.size(); }

void keyboard_reset() {
  pushed_count = 0;
  typed.clear();
  idle_fn = nullptr;
  key_filter = nullptr;
  trap_count = 0;
  help_key = 0;
  help_fn = nullptr;
  topic[0] = 0;
  in_help = false;
  abort_code = 0;
  paste_marks = false;
  last_key = 0;
}

void keyboard_set_starve_handler(StarveHandler fn) { starve_fn = fn; }

int push_key(int code) {
  ensure_source();
  if (pushed_count >= PUSH_BACK_SIZE) return -1;
  pushed[pushed_count++] = code;
  return 0;
}

// Paste marks that read_key would drop are no keys: a loop that reads only while a key waits
// must not block in read_key on one.
void drop_unwanted_marks() {
  while (!paste_marks && !typed.empty() &&
         (typed.front() == KEY_PASTE_BEGIN || typed.front() == KEY_PASTE_END))
    typed.pop_front();
}

int key_waiting() {
  drop_unwanted_marks();
  if (pushed_count > 0 || !typed.empty()) return 1;
  if (terminal_fd >= 0) wait_serve(0);  // take in what the terminal has sent meanwhile
  drop_unwanted_marks();
  return typed.empty() ? 0 : 1;
}

int read_key() {
  for (;;) {
    while (!key_waiting()) {
      if (idle_fn) {
        idle_fn();
        if (key_waiting()) break;
      }
      if (!wait_for_typed()) {
        if (key_waiting()) break;
        (starve_fn ? starve_fn : default_starve)();
        if (!key_waiting()) std::abort();
      }
    }
    int code;
    if (pushed_count > 0) {
      code = pushed[0];
      std::memmove(pushed, pushed + 1, sizeof(int) * size_t(pushed_count - 1));
      pushed_count--;
    } else {
      code = typed.front();
      typed.pop_front();
    }
    if ((code == KEY_PASTE_BEGIN || code == KEY_PASTE_END) && !paste_marks) continue;
    if (key_filter) {
      code = key_filter(code);
      if (code == 0) continue;
    }
    if (code == help_key && help_fn && topic[0] && !in_help) {
      int handle = current_window();
      int row = 0, col = 0, srow = 0, scol = 0;
      get_cursor(&row, &col);
      screen_cursor(&srow, &scol);
      bool was_absolute = absolute_mode();
      in_help = true;
      help_fn();
      in_help = false;
      if (window_is_open(handle)) select_window(handle);
      set_absolute_mode(was_absolute);
      if (was_absolute)
        set_cursor(srow, scol);
      else
        set_cursor(row, col);
      continue;
    }
    return code;
  }
}

void set_idle_function(IdleFunction fn) { idle_fn = fn; }
void set_key_filter(KeyFilter fn) { key_filter = fn; }

int set_key_trap(int code, KeyTrap fn) {
  for (int i = 0; i < trap_count; i++)
    if (traps[i].code == code) {
      traps[i].fn = fn;
      return 0;
    }
  if (trap_count >= TRAP_SLOTS) return -1;
  traps[trap_count++] = {code, fn};
  return 0;
}

int clear_key_trap(int code) {
  for (int i = 0; i < trap_count; i++)
    if (traps[i].code == code) {
      traps[i] = traps[--trap_count];
      return 0;
    }
  return -1;
}

int key_trap_dispatch(int code) {
  for (int i = 0; i < trap_count; i++)
    if (traps[i].code == code && traps[i].fn) return traps[i].fn(code);
  return code;
}

void set_help_key(int code) { help_key = code; }
void set_help_function(HelpFunction fn) { help_fn = fn; }

void set_help_topic(const char* name) {
  if (!name) name = "";
  std::snprintf(topic, sizeof topic, "%s", name);
}

const char* help_topic() { return topic; }
bool help_running() { return in_help; }

bool keyboard_want_paste_marks(bool want) {
  const bool was = paste_marks;
  paste_marks = want;
  return was;
}

void set_abort_key(int code) { abort_code = code; }
int abort_key() { return abort_code; }
