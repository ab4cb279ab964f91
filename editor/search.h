// Alt-S: a forward search for a typed text, from the cursor towards the end of the text. The
// text searched for is kept for the whole run and offered again at the next Alt-S. Tab in the
// pop-up switches between exact bytes and upper and lower case alike (marked "A=a" at the
// pop-up's right end); the choice holds for the rest of the run, for Alt-N and Alt-F too.
// Alt-G asks for a line number in the same place.
#pragma once
#include <cstdint>

#include "editor/edit_buffer.h"

constexpr int SEARCH_TEXT_SIZE = 80;  // 79 characters and the terminating zero

// 1 found (the cursor is on the match, at the window row it had), 0 not found (bell and
// entry 57 until a key, the cursor unchanged), -1 when the pop-up cannot be opened.
int search_text(EditBuffer* eb);

// Alt-N: the last search again, from just after the cursor (so from just after the match the
// last search found); as search_text when nothing was searched for yet.
int search_next(EditBuffer* eb);

// Alt-G: asks for a line number (counted as R: on the information line counts) and puts the
// cursor at the start of that line, or of the last line when the text is shorter, on the
// window row it had. 1 moved, 0 Esc or nothing typed, -1 when the pop-up cannot be opened.
int go_to_line(EditBuffer* eb);

// The offset of the first match at or after the cursor (or `offset`), or -1. Bytes compare
// exactly and soft line ends are ordinary bytes; a break for the screen only is skipped, since
// it stands for no byte. An empty pattern matches at the cursor unless the cursor is on the
// end-of-text byte.
int find_forward(const EditBuffer* eb, const char* pattern);
int find_forward_from(const EditBuffer* eb, int offset, const char* pattern);
// The same with letters compared in either case when ignore_case is set; *match_end (when
// given) gets the offset just after the match's last byte.
int find_match(const EditBuffer* eb, int offset, const char* pattern, bool ignore_case,
               int* match_end);

// The remembered search text (without trailing blanks once a search was made), and a way to
// start the run afresh (tests): the text, and exact comparing again.
const char* last_search_text();
void reset_search_text();
bool search_ignores_case();
void set_search_ignores_case(bool ignore);

// --- shared with replace ---

// The cursor to `offset` (forward or back), then the view moved so that the cursor stands on
// window row `row` when it can. Nothing is drawn.
void cursor_to_offset(EditBuffer* eb, int offset, int row);

// Nothing found: the bell, entry 57 on the status line until a key, then the editor's own.
void search_not_found();

// A one-row pop-up over the editor window's last row: the label at column 0, a field on
// `area` at column 12 (`width` columns, 0: the pop-up's width less 15), read until Enter or Esc
// (the key answered; -1 when the pop-up cannot be opened). Trailing blanks are cut off the
// area. With case_mark, Tab switches the search's case rule and the mark shows it; `status`,
// when given, stands on the status line meanwhile.
struct EditorPrompt {
  const char* label = "";
  char* area = nullptr;  // picture width + 1 bytes
  const char* picture = "";
  int width = 0;
  bool case_mark = false;
  const char* status = nullptr;
};
int editor_prompt(EditBuffer* eb, const EditorPrompt& prompt);

// The search text made ready for editing in a field (the last text, blanks after it), and the
// field's picture.
char* search_field();
const char* search_field_picture();

constexpr const char* SEARCH_PROMPT_STATUS =
    " Enter searches.  Tab: upper and lower case alike (A=a) or not.";
