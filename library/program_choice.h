// The library's list of programs (rows 4 to 18, columns 27 to 58) from which Recall and Insert
// take one: the pick list over ITEM until Enter or Esc, the screen put back after.
#pragma once

// Runs the list titled `title` with `help_topic` named for F1; true when Enter chose a row (the
// chosen record is then the table's current one; last_key is KEY_ENTER), false after Esc.
bool choose_program(const char* title, const char* help_topic);
