// The help viewer: the help text file (HELP.DBF, open from start-up to the end) and its index
// (HELP.NDX, read once), the paging viewer, and the HELP SCREEN window that F1 opens over any
// screen. Despite their names neither file is a dBASE file: both are plain text.
//
// Errors in help: help_open (0, or a negative code for the file that failed) and help_find
// (1 found, 0 not) keep the results they are given; a lookup of our own answers -1 for none
// (help_index_find) and a reader 0 at its end (help_layout_next). A missing help file is no
// failure anyone is shown at start-up: the index stays empty, and a topic then not found says
// so on the status line (MSG_HELP_NOT_FOUND).
#pragma once

// Opens the text file and keeps it open, and reads the index file into the help index (a
// file opened before is closed first). 0; -1 the text file cannot be opened (nothing is
// read); -2 the index file cannot be opened; -3 closing the index file failed. Whatever the
// result, a missing file leaves the index empty, so that every lookup fails.
int help_open(const char* text_file, const char* index_file);
void help_close();

// Upper-cases topic in place and looks it up; on a match the text file is positioned at the
// topic. 1 found, 0 not.
int help_find(char* topic);

// Shows the text at the file's position in the window, page by page, and returns when the
// user leaves: last_key is Enter (13) or Esc (27). F1 is an ordinary key meanwhile. Its
// prompts (MSG_HELP_STATUS, MSG_HELP_END_STATUS) go to the status line unless the window covers
// that row.
void help_show(int window);

// One topic in the HELP SCREEN window over the screen; Enter at its end shows it again,
// Esc leaves. Afterwards the screen is as it was and last_key is 0.
void show_help_topic(const char* topic);

// The help function of the help key: show_help_topic with the topic named now.
void context_help();
