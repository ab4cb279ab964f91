// The editor's text when the program ends without Quit: a closed terminal window, a dropped
// link, a kill. A text not kept anywhere yet is written to the working folder as
// workbench-rescue-YYYYMMDD-HHMMSS.txt in the program text format, for Import to take back.
#pragma once
#include <ctime>
#include <string>

// Once per run; nothing when the editor's text is empty or kept already. Answers the words
// for standard error, once the terminal is given back: where it went, or why it could not be
// written ("" when nothing was to keep).
std::string keep_unsaved_text();

// The file's name for a run ended at `when`; n > 1 for the n-th name of the same second.
std::string rescue_file_name(std::time_t when, int n);

// At the start, while the working folder holds such files: a box names the newest (the run that
// kept it may have had no screen left to say so), until the user takes it back or removes it.
void tell_of_kept_texts();
