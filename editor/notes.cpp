// Status-line notes of the editor.
#include "editor/notes.h"

#include <cstdio>

#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/status_line.h"

namespace {

// Puts one-line notes on the status line and remembers here whether one is up. The notes all pass
// through editor_note, which sets the flag; editor_note_done clears it and brings the editor's
// status text back, doing nothing when no note was up.
bool shown = false;

}  // namespace

void editor_note(const char* text) {
  show_status(text);
  shown = true;
}

void editor_bell_note(const char* text) {
  textui_beep();
  editor_note(text);
}

void editor_note_done() {
  if (!shown) return;
  shown = false;
  show_status_entry(MSG_EDITOR_STATUS);
}

bool editor_note_shown() { return shown; }

// The answer is a string literal, so the caller never frees it; replace_text gives up at the first
// character that gets one.
const char* reserved_char_note(uint8_t ch) {
  switch (ch) {
    case 0x00:
      return " A NUL byte cannot be typed: it means nothing in a program.";
    case END_OF_TEXT:
      return " Ctrl-Z (0x1A) cannot be typed: the editor ends its text with it.";
    case SOFT_LINE_END:
      return " \x8A cannot be typed: its code 0x8A is the editor's own line break.";
    case SCREEN_LINE_END:
      return " \xA0 cannot be typed: its code 0xA0 is the editor's break for the screen.";
    default:
      return nullptr;
  }
}

void note_undecodable_byte(int key) {
  char text[100];
  // The key code carries the raw byte as its distance from KEY_UNDECODABLE.
  std::snprintf(text, sizeof text, " The byte 0x%02X cannot be typed: it is no character in %.24s.",
                unsigned(key - KEY_UNDECODABLE), keyboard_charset().name.c_str());
  editor_bell_note(text);
}

void note_control_char(int key) {
  if (key < 0 || key >= 0x20 || key == HARD_LINE_END) return;
  char text[100];
  // Adding the code to '@' gives the letter: 0x13 + 0x40 is 0x53, shown as Ctrl-S.
  std::snprintf(text, sizeof text,
                " Ctrl-%c typed a control character 0x%02X into the text; Alt-U takes it back.",
                '@' + key, unsigned(key));
  editor_note(text);
}

void note_replaced_bytes(EditBuffer* eb) {
  if (!eb || eb->replaced_bytes == 0) return;
  char text[100];
  std::snprintf(text, sizeof text,
                " %u reserved bytes (0x00, 0x1A, 0x8A, 0xA0) in the text were replaced by \"?\".",
                unsigned(eb->replaced_bytes));
  if (eb->replaced_bytes == 1)
    std::snprintf(text, sizeof text,
                  " 1 reserved byte (0x00, 0x1A, 0x8A or 0xA0) in the text was replaced by \"?\".");
  // Cleared once worded, so a later call reports only bytes replaced since.
  eb->replaced_bytes = 0;
  editor_note(text);
}
