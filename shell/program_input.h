// A program text file read by the shell's commands (download, library save) as the editor
// would hold its text: line ends of every kind become one CR, and the editor's limit applies.
#pragma once
#include <cstddef>
#include <string>

#include "editor/edit_buffer.h"

// Reads the file ("-": standard input; a pipe is fine) into *text. 0, or 1 after a message on
// standard error: the file cannot be read, or its text is larger than the editor holds.
// *replaced (when given) gets the number of bytes the editor cannot hold that became "?"
// (also counted on standard error).
int read_program_file(const std::string& name, std::string* text, size_t* replaced = nullptr);

// The file's text in a new EditBuffer as the editor would hold it, for a command that sends or
// compares it; empty after a message on standard error when the file cannot be read, is
// larger than the editor holds, or holds a byte the editor would hold as "?" (the message then
// says `refused`: "not sent"), since the text would not be the file given.
EditBufferPtr read_program_text(const std::string& name, const char* refused);
