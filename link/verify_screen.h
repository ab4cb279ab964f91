// Alt-V in the editor: does the controller hold the program of the text? The text stays as
// it is. The port check and its question, the progress box, a lost line and Esc are as in
// the upload; then a box "The controller holds this program." or a window of the differences,
// a row each (the text's line, its command, the controller's), paged with the pick list's
// keys (Up, Down, PgUp, PgDn, Home, End) and closed with Esc, the status line saying how many
// commands differ.
#pragma once
#include <string>
#include <vector>

#include "link/verify.h"

struct EditBuffer;

constexpr const char* CONTROLLER_HOLDS_IT = "The controller holds this program.";

// 0 (the editor's slot for Alt-V).
int verify_editor_text(EditBuffer* eb);

// The window of the differences, until Esc.
void show_differences(const std::vector<DifferenceRow>& rows);
