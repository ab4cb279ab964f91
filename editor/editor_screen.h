// The editor screen, the action of "  Editor" on the main menu: the bar window over rows 1 and
// 2 (the information line and the function-key bar), the one EditBuffer of the program and its
// work area, and the two hooks of the editing loop. F2 to F6 run actions of other subsystems
// through slots, so that each joins when it exists; a key whose slot is empty is taken and
// does nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "editor/edit_buffer.h"
#include "services/help_topics.h"

constexpr const char* EDITOR_HELP_TOPIC = HELP_SCREEN_EDITOR;
constexpr const char* FUNCTION_KEY_BAR =
    " F1-Help     F2-Upload     F3-Download     F4-File     F5-Commands     F6-Clear ";
constexpr int FUNCTION_KEY_COLUMNS[6] = {1, 13, 27, 43, 55, 71};

// Runs the editor until Esc; 0 (the main menu goes on).
int editor_screen();

// The hooks of editor_run while the editor screen runs it.
int editor_info_hook(EditBuffer* eb);      // the information line; 0
int editor_function_keys(EditBuffer* eb);  // 1 when eb->key was F2 to F6, else 0

// The actions behind F2 to F6, filled in by start-up from the subsystems that provide them.
enum EditorAction {
  EDITOR_UPLOAD,             // F2, every product but 730, VT and WT
  EDITOR_ADVANCED_UPLOAD,    // F2 with 730 Controller, VT or WT
  EDITOR_DOWNLOAD,           // F3
  EDITOR_COMMAND_REFERENCE,  // F5
  EDITOR_CLEAR,              // F6
  EDITOR_ACTION_COUNT
};
using EditorActionFunction = void (*)(EditBuffer* eb);
void set_editor_action(EditorAction action, EditorActionFunction fn);  // nullptr: nothing
EditorActionFunction editor_action(EditorAction action);
void set_editor_file_menu(int menu);  // the FILE pull-down that F4 runs; -1: none

// The one EditBuffer and the work area of editor_capacity + 1 bytes; null before the first
// entry. Download and the file reader and writer use the work area as their copy of the text.
EditBuffer* editor_buffer();
// Makes them as the first entry does, without showing the editor (the shell's commands): true
// when they are there.
bool editor_buffer_make();
uint8_t* editor_work_area();
size_t editor_work_size();

// A smaller editor size cuts a text it cannot hold when the editor is next entered, beyond
// what Alt-U can bring back; Set-Up asks first. The bytes the text holds as the editor holds
// it (0 before the first entry), and whether an editor of `capacity` takes all of them (the
// breaks made for the screen only are made again for it and are no part of the text).
size_t editor_text_length();
bool editor_text_fits(uint16_t capacity);
// The user agreed that an editor of `capacity` cuts the text as it stands now; the next
// rebuild for that capacity cuts it. Any other rebuild that would cut the text does not
// happen: the editor keeps its size (editor_capacity and the EDITOR SIZE setting are put back)
// and says so, and the text stays whole.
void editor_allow_cut(uint16_t capacity);
bool editor_cut_allowed(uint16_t capacity);

// Whether the text would be lost at Quit. The text as it stands is kept somewhere once it has
// been saved, exported or downloaded whole, or when it came from a file, the library or the
// controller; editor_text_kept records that moment. editor_text_unsaved is true when the text
// has changed since (an empty text never counts). The program's breaks for the screen are no
// part of the comparison, so a new line width alone changes nothing.
void editor_text_kept();
bool editor_text_unsaved();

// Forgets the EditBuffer and the work area (freeing them), the search and replacement texts,
// and puts every slot back to its first state, as at the start of the program (tests).
void editor_screen_reset();
