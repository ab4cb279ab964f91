// Library upkeep and the editor's Clear: Delete Program and Insert Program of the FILE menu,
// and Clear on the editor's F6.
#pragma once
#include <string>

#include "editor/edit_buffer.h"

constexpr const char* DELETE_QUESTION = "Do you really want to delete this program?";
constexpr const char* CANNOT_DELETE = "Cannot delete the program's file: the program stays.";

// Removes programs chosen in a list, several in one visit, each after a question: the record
// is marked deleted (Quit packs it away) and the program's file removed at once; a file that
// cannot be removed keeps its program, with a message saying why. 0.
int delete_program();
// Delete without its screen, for the shell's commands: the program of that name as the screen
// shows it (letters in any case). 0 deleted, 1 no such program, -1 the library failed (and
// said why) or the file could not be removed (*why says why, when given).
int delete_program_named(const char* name, std::string* why = nullptr);
// Types a stored program's text in at the editor's cursor. 16 when a program was chosen with
// Enter and its text read, otherwise 0.
int insert_program();
// Empties the text after Enter in a small window (Esc leaves it); the program's name stays.
void clear_program(EditBuffer* eb);
