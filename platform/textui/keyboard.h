// The keyboard reader: the only way keys reach the program and the toolkit's own menus and
// forms. read_key drains the push-back queue first, then the keyboard; every key passes the
// key filter (the key-trap dispatcher, once installed) and the help key opens context help.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/textui/charset.h"

extern int last_key;  // the key that ended the last form, list step, help page or menu step

int read_key();
int push_key(int code);  // 0, or -1 when the queue already holds 99 keys
int key_waiting();       // 1 when a pushed or typed key is ready, else 0

constexpr int PUSH_BACK_SIZE = 99;

// Idle function: called while no key is waiting, before the wait blocks.
using IdleFunction = void (*)();
void set_idle_function(IdleFunction fn);

// Key filter: sees every key; returns the code to use, or 0 to drop the key.
using KeyFilter = int (*)(int code);
void set_key_filter(KeyFilter fn);

// Key traps: the trap's result replaces that key (0 drops it). key_trap_dispatch is the
// filter that applies them.
using KeyTrap = int (*)(int code);
int set_key_trap(int code, KeyTrap fn);
int clear_key_trap(int code);
int key_trap_dispatch(int code);

// Help: the help key calls the help function while a topic is named, never re-entered.
using HelpFunction = void (*)();
void set_help_key(int code);
void set_help_function(HelpFunction fn);
void set_help_topic(const char* name);  // nullptr or "" names none
const char* help_topic();
bool help_running();

// Bracketed paste: the marks around pasted text (KEY_PASTE_BEGIN, KEY_PASTE_END in keys.h)
// reach read_key's caller only while it wants them; otherwise they are dropped and the pasted
// characters arrive as typed keys. Answers the former setting.
bool keyboard_want_paste_marks(bool want);

// Abort key (Esc or 0) ends menus and forms; the field-exit key (10) ends a field.
void set_abort_key(int code);
int abort_key();
constexpr int FIELD_EXIT_KEY = 10;

// --- where typed keys come from ---
// The terminal: raw bytes from a descriptor, decoded into key codes (see key_decoder.h).
// Reading and decoding happen inside the program's one wait.
void keyboard_attach_terminal(int fd, size_t (*read_bytes)(uint8_t* buf, size_t cap));
void keyboard_detach_terminal();
void keyboard_set_esc_wait_us(int64_t us);
// The character set typed bytes are decoded by (UTF-8 unless the terminal backend says
// otherwise); a byte it cannot decode arrives as KEY_UNDECODABLE + the byte (keys.h).
void keyboard_set_charset(const TerminalCharset& charset);
const TerminalCharset& keyboard_charset();

// Scripted keys (tests, and keys that arrive from elsewhere): queued as if typed.
void keyboard_type(int code);
void keyboard_type_text(const char* text);
size_t keyboard_typed_pending();
void keyboard_reset();  // empties every queue and removes filters, traps, help and idle

// Called when read_key must wait but no key can ever come (no terminal, nothing scripted):
// tests install one that fails loudly; the default aborts with a message.
using StarveHandler = void (*)();
void keyboard_set_starve_handler(StarveHandler fn);
