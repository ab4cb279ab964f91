// Library upkeep and the editor's Clear: Delete Program and Insert Program of the FILE menu,
// and Clear on the editor's F6.
#pragma once
#include "editor/edit_buffer.h"

constexpr const char* DELETE_QUESTION = "Do you really want to delete this program?";

// Removes programs chosen in a list, several in one visit, each after a question: the record
// is marked deleted (Quit packs it away) and the program's file removed at once. 0.
int delete_program();
// Types a stored program's text in at the editor's cursor. 16 when a program was chosen with
// Enter and its text read, otherwise 0.
int insert_program();
// Empties the text after Enter in a small window (Esc leaves it); the program's name stays.
void clear_program(EditBuffer* eb);
