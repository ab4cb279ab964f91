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
// reads one key into last_key, and acts on Up, Down, PgUp, PgDn, Home, End and the keys of
// type-to-find; other keys are left to the caller. PgUp and PgDn keep the highlight on its row
// and scroll by up to bottom - top lines, and change nothing when fewer records lie that way
// than the page needs. Home and End go to the first and the last record.
//
// Type-to-find (services/find_prefix.h): typed characters build a prefix, shown on the status
// line. With an index the highlight goes to the first record at or after the prefix in the
// index's order (a seek: the names are upper case, and so is the prefix), or to the last record
// when every name sorts before it; without one, to the first record in record order whose field
// starts with the prefix in any case, and nowhere when none does. The found record keeps the
// highlight's row when the records around it fill the rectangle.
void pick_list_step(const char* field, int* row, int top, int left, int bottom, int right,
                    int attr);

// The highlight for a list attribute: white on black for black on white, else black on
// white.
int pick_list_highlight(int attr);
