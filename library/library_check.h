// Checking the program library of the working folder, and making a sound one of what can be
// read after something other than us damaged it (a copy that stopped, a disk that filled, a
// tool that wrote the table its own way).
//
// The check only reads (a shared lock; nothing is written, not even the index). The repair
// takes the lock for a change and never writes into the damaged files: it keeps them beside
// the new ones under new names (PROG.DBF.DAMAGED-1, PROG.NDX.DAMAGED-1), writes a table of
// the sound records, as they are, in their place, and takes in every program file that no
// record names under a name made from the file's ("6B2C3533"). Each step is one that a crash
// may cut short without loss: run again, the repair goes on from where it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ProgramFileGap {
  std::string program;  // the name as stored, trailing blanks cut
  std::string file;
};

struct LibraryCheck {
  bool no_table = false;          // the folder has no PROG.DBF
  std::string unreadable;         // why PROG.DBF cannot be read as our table at all, when so
  uint32_t counted = 0;           // the records the header counts
  uint32_t held = 0;              // the whole records the file holds
  std::vector<uint32_t> unsound;  // records that do not match the fields
  bool index_stale = false;       // PROG.NDX missing, or not holding the table's names
  long programs = 0;              // sound records not deleted
  std::vector<ProgramFileGap> missing_files;  // programs whose file is not there
  std::vector<std::string> orphans;           // program files no sound record names
};

// True when nothing above needs a repair.
bool library_sound(const LibraryCheck& c);

// The findings as lines for a person, one thing each ("PROG.DBF: cut short: it holds 8 of the
// 20 records its header counts").
std::vector<std::string> library_check_lines(const LibraryCheck& c);

// Results of check_program_library and repair_program_library.
constexpr int CHECK_DONE = 0;
constexpr int CHECK_HELD = 1;    // another run held the library through the wait
constexpr int CHECK_FAILED = 2;  // the repair could not write (*why says why)

int check_program_library(LibraryCheck* out);

struct LibraryRepair {
  std::string kept_table, kept_index;    // the damaged files' new names ("" when none was kept)
  long records_kept = 0;                 // sound records written to the new table
  std::vector<ProgramFileGap> taken_in;  // orphaned program files and the names they got
};

int repair_program_library(LibraryRepair* out, std::string* why);

// Test hook: called after each step of a repair that changes the disk ("kept": the damaged
// files have their new names; the table layer's and the writer's hooks cover the rest).
void set_repair_step_hook(void (*hook)(const char* step));
