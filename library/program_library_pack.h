// The last step of the program library at Quit, and `workbench library pack`: deleted programs
// are removed for good, with the table layer's crash-safe pack (the packed table and index are
// written whole and renamed into place).
#pragma once

constexpr int PACK_DONE = 1;
constexpr int PACK_NO_LIBRARY = 0;  // the folder has no PROG.DBF: nothing is made
constexpr int PACK_HELD = -1;       // another run held the library through the wait
constexpr int PACK_FAILED = -2;     // the table could not be opened (damaged) or written

// Locks the library, opens PROG.DBF with PROG.NDX (no failure message) and packs it, then
// closes every table. *removed (when given) gets the number of records removed. Quit goes on
// whatever the result.
int pack_program_library(long* removed = nullptr);
