// The advanced upload, F2 in the editor for the controllers that keep numbered sequences and
// variables: the controller's sequence directory in a list window beside a window of help,
// then one sequence (Enter), all sequences (F7), all variables (F8) or both (F9) into the
// editor's text.
#pragma once

struct EditBuffer;

void advanced_upload(EditBuffer* eb);

// The list window's selection: the selected entry and its row in the window (0-12); the
// first entry shown is selected - row. Moves for Up, Down, PgUp and PgDn; other keys do nothing.
constexpr int LIST_ROWS = 13;
struct ListSelection {
  int selected = 0;
  int row = 0;
};
void list_selection_move(ListSelection& s, int key, int count);
