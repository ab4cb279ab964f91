// Random keys against the editor: runs editor_run over a list of key codes, one key at a time,
// and after every key checks each invariant of the EditBuffer and that the window shows what a
// fresh drawing of the text would show. Shared by the randomised unit test and the libFuzzer
// target, so it uses no test framework.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/edit_buffer_check.h"  // edit_buffer_fault, checked before every key
#include "editor/editor_window.h"

// "" when the window's cells (and their copy on the screen) agree with a drawing of the text
// from `top`. Views holding a line too long for a row are not compared: such lines run on
// into the next row and the editor then counts rows by lines, not by drawn rows.
std::string screen_fault(const EditBuffer* eb);

// A fresh toolkit on the memory backend with the fake clock; read_key feeds the storm's keys.
void storm_reset_toolkit();

// An editor window of 21 rows and the given line width over a text of `capacity` bytes,
// filled by appending `prefill` and put back at the start of the text, with `clipboard` (if
// not empty) ready for Alt-P. Empty when it cannot be made.
EditorPtr storm_editor(int capacity, int line_width, const std::string& prefill,
                       const std::string& clipboard);
// The same without a window: nothing is drawn (every drawing step is skipped when there are no
// cells), so a storm checks the text, cursor and view alone, many times faster.
EditBufferPtr storm_editor_headless(int capacity, int line_width, const std::string& prefill,
                                    const std::string& clipboard);

// Types the keys one by one (restarting editor_run after every Esc) and answers "" or the first
// fault, with the number of the key after which it appeared. A message box that waits takes
// the next key, as it would from the user.
std::string run_key_storm(EditBuffer* eb, const std::vector<int>& keys);

// Called before every key is read, with the number of keys typed so far (for tracing a fault).
extern void (*storm_trace)(const EditBuffer* eb, size_t keys_typed);

// The keys worth typing: every key of the table, Enter, Backspace, Del, letters, blanks,
// digits, a line feed and some extended and control keys that no command takes.
const std::vector<int>& storm_key_choices();
