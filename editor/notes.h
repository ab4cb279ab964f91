// Notes to the user on the status line while the editor runs: why a key did nothing, or what
// happened to text that came in. A note stays until the next key, which puts the editor's own
// status text back.
#pragma once
#include "editor/edit_buffer.h"

void editor_note(const char* text);       // shown until the next key
void editor_bell_note(const char* text);  // the bell, then the note
void editor_note_done();  // after a key: the editor's status text again, if a note was up
bool editor_note_shown();

// The note for a character whose byte the text reserves; nullptr when the byte is free.
const char* reserved_char_note(uint8_t ch);

// A byte the terminal sent that its character set cannot decode (keys.h): refused with the
// bell and a note, as a character whose byte the text reserves is.
void note_undecodable_byte(int key);

// A control character typed into the text (Ctrl-S, the save key of other editors, is one): it
// goes in, as every key nobody handles does, and the note says what it was, since the screen
// shows it as a glyph that looks like text.
void note_control_char(int key);

// When bytes that came in were replaced by "?" (edit_buffer_append counts them), a note
// says how many, and the count starts again.
void note_replaced_bytes(EditBuffer* eb);
