// Access to the program library of the working folder: PROG.DBF with PROG.NDX and the program
// text files, all in the current directory.
//
// A folder without PROG.DBF gets a copy of the empty table that ships in share/workbench the
// first time the library is used there (the index then follows from the table). While an
// operation works on the library it holds an exclusive lock on PROG.DBF, so that two runs in
// one folder never change it at the same time; a run that still finds the lock held after a
// short wait says so and changes nothing.
#pragma once

constexpr const char* PROGRAM_TABLE = "PROG.DBF";
constexpr const char* PROGRAM_INDEX = "PROG.NDX";
constexpr const char* CANNOT_OPEN_PROGRAM_FILES = "Cannot Open Program Files!";
constexpr const char* LIBRARY_IN_USE = "Program Library In Use";
constexpr const char* LIBRARY_IN_USE_STATUS =
    " Another workbench in this folder is using the library. Try again.  Press any key.";

// One operation's hold on the library: the lock, and whether the table is open.
struct LibraryHold {
  int lock_fd = -1;
  bool table_open = false;
};

// Makes PROG.DBF from the shipped template when the folder has none. 0 when PROG.DBF is there
// (or a file of that name was there already), -1 when it could not be made. Never replaces a
// file: two runs that start a library at once both end up with the one table.
int ensure_program_table();

// Locks the library, opens PROG.DBF with PROG.NDX and hides deleted programs. On failure
// shows failure_message (when given; the lock's own message when the library is held) and
// returns 0 with nothing held; 1 on success.
int open_program_library(LibraryHold& hold, const char* failure_message);
// Closes the table (when open) and gives the lock up.
void close_program_library(LibraryHold& hold);

// The lock alone, no message: 0; LIBRARY_HELD when another run still holds it after the wait;
// LIBRARY_NOT_LOCKABLE when PROG.DBF is missing or no regular file that can be opened.
constexpr int LIBRARY_HELD = -1;
constexpr int LIBRARY_NOT_LOCKABLE = -2;
int lock_program_library(LibraryHold& hold);

// How long a run waits for another's lock, in milliseconds (tests shorten it).
void set_library_lock_wait_ms(int ms);

// Where the template comes from (tests point it elsewhere); nullptr: share/workbench.
void set_program_table_template(const char* path);
