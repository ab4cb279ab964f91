// Recall Program and Save Program, two entries of the FILE menu: a program moves between the
// library of the working folder and the EditBuffer.
//
// Save keeps the library whole whatever happens on the way: it measures the room first,
// writes the program text file completely (a replaced program's file is swapped whole for the
// new one, never written where it stands), and only then adds the record that names it, whole
// in one write. A failure at any step leaves the library as it was: no record without its
// file or its name, and no half-written file under a stored name.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

constexpr const char* COULD_NOT_SAVE = "Could Not Save Program.";
constexpr const char* REPLACE_QUESTION = "Do you really want to replace this program?";

// 16 when a program was chosen with Enter and its text read (the editor shows the new text),
// otherwise 0.
int recall_program();
// 0.
int save_program();

// Save without its screen, for the shell's commands: the editor's text as the program `name`
// (upper case, as Save stores it), with the same writer, lock and order of steps, and no
// timed message. replace: 1 replaces the program of that name (found as the screen shows
// names), 0 leaves it. Failures are also shown as Save shows them.
constexpr int SAVE_DONE = 0;
constexpr int SAVE_FAILED = -1;
constexpr int SAVE_EXISTS = 1;        // a program of that name is there and was left
constexpr int SAVE_NO_SPACE = 2;      // too little room on the disk: nothing written
constexpr int SAVE_NAME_LENGTH = 12;  // as the Save form takes it
int save_program_named(const char* name, int replace);

// The file name for a new program: the clock's seconds as "%lX.PRG", or the next number up
// when that names a file already (or a program of the library, whose table must be current).
std::string new_program_file_name();
// n such names at once, all different, for programs saved together.
std::vector<std::string> new_program_file_names(size_t n);

// Test hook: called once the program's text file is whole ("file"); the table layer's step
// hook (db_set_step_hook) follows the record that names it.
using SaveStepHook = void (*)(const char* step);
void set_save_step_hook(SaveStepHook hook);
