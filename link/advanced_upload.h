// The advanced upload, F2 in the editor for the controllers that keep numbered sequences and
// variables: the controller's sequence directory in a list window beside a window of help,
// then one sequence (Enter), all sequences (F7), all variables (F8) or both (F9) into the
// editor's text.
#pragma once
#include <string>

#include "link/advanced_upload_reply.h"
#include "services/find_prefix.h"

struct EditBuffer;

void advanced_upload(EditBuffer* eb);

// The list window's selection: the selected entry and its row in the window (0-12); the
// first entry shown is selected - row. Moves for Up, Down, PgUp, PgDn, Home (the first entry)
// and End (the last); other keys do nothing.
constexpr int LIST_ROWS = 13;
struct ListSelection {
  int selected = 0;
  int row = 0;
};
void list_selection_move(ListSelection& s, int key, int count);

// Type-to-find over the sequence numbers as the list shows them, without their leading zeros:
// the first entry in directory order whose number starts with the prefix, on the row the
// selection had when the entries around it fill the window. False when none does: the
// selection stays.
bool list_selection_find(ListSelection& s, const DirectoryReader& d, const std::string& prefix);

// One key of the list: a key of type-to-find goes to the prefix (shown on the status line by
// `finder`), any other to list_selection_move.
void list_selection_key(ListSelection& s, FindPrefix& finder, const DirectoryReader& d, int key);
