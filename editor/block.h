// Alt-M: marking a block with the movement keys, shown in the window's highlight colour, then
// copied (Alt-C) or cut (Alt-X) into the EditBuffer's clipboard, or left with Esc. Alt-P pastes
// the clipboard (editor_paste, in the commands).
#pragma once
#include "editor/edit_buffer.h"

// Runs until Esc, Alt-C or Alt-X; only movement keys act meanwhile, the status line shows
// MARKING_STATUS and the editor's before-key hook (the information line) runs before each
// key. Answers 0.
int mark_block(EditBuffer* eb);
constexpr const char* MARKING_STATUS =
    " Marking a block: move to extend it.  Alt-C Copy  Alt-X Cut  Esc Cancel";

// Colours the run of cells between the anchor and the cursor, both included, and every other
// cell of the window in the normal colour, then shows the window. 0, or -1 without an anchor.
int show_block(EditBuffer* eb);
