// A program text file read by the shell's commands (download, library save) as the editor
// would hold its text: line ends of every kind become one CR, and the editor's limit applies.
#pragma once
#include <cstddef>
#include <string>

// Reads the file ("-": standard input; a pipe is fine) into *text. 0, or 1 after a message on
// standard error: the file cannot be read, or its text is larger than the editor holds.
// *replaced (when given) gets the number of bytes the editor cannot hold that became "?"
// (also counted on standard error).
int read_program_file(const std::string& name, std::string* text, size_t* replaced = nullptr);
