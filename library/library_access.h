// Access to the program library of the working folder: PROG.DBF with PROG.NDX and the program
// text files, all in the current directory.
//
// A folder without PROG.DBF gets a copy of the empty table that ships in share/workbench the
// first time the library is used there (the index then follows from the table). While an
// operation changes the library it holds an exclusive lock on PROG.DBF, so that two runs in
// one folder never change it at the same time; one that only reads holds a shared lock, so
// that readers never wait for each other and never see a change half made. A run that still
// finds the lock held after its wait says so and changes nothing. No operation holds the lock
// while it waits for a person or a clock.
//
// A reader writes nothing at all: a missing or stale index is built in memory for it, and
// what a cut-short save left behind is swept only by a run that changes the library.
//
// Error rule of the library: the FILE menu's operations return what the menu expects of them
// (recall_program 16 or 0, and so on), and open_table_and_index 1 or 0, as given; our own
// operations return bool where the outcome is yes or no, and named results (an enum, or
// constants beside the operation) where there are more; a failure that a person should read
// is shown in a message box by the operation itself, and the shell's commands copy such boxes
// to standard error.
#pragma once
#include <string>
#include <vector>

#include "platform/host/unique_fd.h"

constexpr const char* PROGRAM_TABLE = "PROG.DBF";
constexpr const char* PROGRAM_INDEX = "PROG.NDX";
constexpr const char* CANNOT_OPEN_PROGRAM_FILES = "Cannot Open Program Files!";
constexpr const char* LIBRARY_IN_USE = "Program Library In Use";
constexpr const char* LIBRARY_DAMAGE_ADVICE = "To mend it: workbench library check --repair";
constexpr const char* LIBRARY_IN_USE_STATUS =
    " Another workbench here is using the library. Try again later.  Press any key.";

// What an operation does with the library.
enum class LibraryUse { change, read };

// One operation's hold on the library: the lock, and whether the table is open.
struct LibraryHold {
  UniqueFd lock;  // PROG.DBF, open for its lock while the lock is held
  bool table_open = false;
};

// Makes PROG.DBF from the shipped template when the folder has none. 0 when PROG.DBF is there
// (or a file of that name was there already), -1 when it could not be made. Never replaces a
// file: two runs that start a library at once both end up with the one table.
int ensure_program_table();

// Locks the library, opens PROG.DBF with PROG.NDX and hides deleted programs. On failure
// shows failure_message (when given; the lock's own message when the library is held) and
// returns false with nothing held; true on success. A damaged table is refused with the table
// layer's report (the check of library_check.h says more).
bool open_program_library(LibraryHold& hold, const char* failure_message,
                          LibraryUse use = LibraryUse::change);
// Closes the table (when open) and gives the lock up.
void close_program_library(LibraryHold& hold);

// The lock alone, no message.
enum class LibraryLock {
  taken,
  held,        // another run still holds it after the wait
  unlockable,  // PROG.DBF is missing, or no regular file that can be opened
};
LibraryLock lock_program_library(LibraryHold& hold, LibraryUse use = LibraryUse::change);

// How long a run waits for another's lock, in milliseconds: a short while on the full screen,
// where a person reads the message (the default), longer for scripts, which take turns.
constexpr int LIBRARY_SCREEN_WAIT_MS = 2000;
constexpr int LIBRARY_SCRIPT_WAIT_MS = 10000;
void set_library_lock_wait_ms(int ms);

// Makes current the visible program whose name is `name` as the screen shows it: letters
// compared in upper case, trailing blanks aside. The index finds a name stored as the Save form
// stores it at once; one that another tool stored in lower case is looked for in the table.
bool find_program(const std::string& name);

// The ITEM key of a name as Save stores it: letters in upper case, blanks to the field's width.
std::string program_key(const std::string& name);

// The FILE text of every record of the current table, deleted ones too, in record order,
// trailing blanks cut: read in one pass, however large the library.
struct NamedFile {
  long recno;
  bool deleted;
  std::string file;
};
std::vector<NamedFile> named_files();

// A field's text without its trailing blanks.
std::string without_trailing_blanks(const char* text);

// A FILE text that names a file of this folder and nothing else: no path, not "." or "..". A
// table may come from anywhere, and its word is never taken for a path.
bool plain_file_name(const std::string& name);

// A program file's name as Save makes them from the clock: eight upper-case hexadecimal
// digits, then ".PRG".
bool program_file_name_of_ours(const std::string& name);

// Sweeps what a cut-short save, pack or repair left behind (temporary files of the program
// files and of the table and index, empty program files no record names). The library's
// table must be current, unfiltered, and the lock held for a change.
void sweep_library_leftovers();

// Test hook: called after PROG.DBF is opened for its lock and before the lock is taken, when
// another run may put a new table in its place.
void set_library_lock_hook(void (*hook)());

// Where the template comes from (tests point it elsewhere); nullptr: share/workbench.
void set_program_table_template(const char* path);
