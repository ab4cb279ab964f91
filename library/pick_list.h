// The record pick list: a scrolling one-column list of one field of the current table, in a
// rectangle of the screen (absolute rows top..bottom, columns left..right), in one list
// attribute with the current record highlighted. Recall, Insert, Delete and the command
// reference show it; the current record is always the one shown at the current row.
#pragma once

// Draws rows top+1..bottom with the second and following visible records (blank rows past
// the last) and goes back to the first visible record; the first pick_list_step shows it
// highlighted at row top.
void pick_list_fill(const char* field, int top, int left, int bottom, int right, int attr);

// Highlights the current record at *row (a blank row when it carries the deletion mark),
// reads one key into last_key, and acts on Up, Down, PgUp and PgDn; other keys are left to
// the caller. PgUp and PgDn keep the highlight on its row and scroll by up to bottom - top
// lines, and change nothing when fewer records lie that way than the page needs.
void pick_list_step(const char* field, int* row, int top, int left, int bottom, int right,
                    int attr);

// The highlight for a list attribute: white on black for black on white, else black on
// white.
int pick_list_highlight(int attr);
