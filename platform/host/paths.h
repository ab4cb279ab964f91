// Where the program's files are: the directory of the running executable, and the shipped
// read-only data files (the current directory first, then the data folders below).
#pragma once
#include <string>
#include <vector>

std::string executable_dir();  // without a trailing slash; "." when unknown

// The folders that may hold the shipped data files, in the order they are searched: beside the
// program (<executable_dir>/../share/workbench), the folder the build installs them to, then
// $WORKBENCH_DATA when it is set. A copied or moved program still finds its data.
std::vector<std::string> data_dirs();
// The first of them that holds the data files (MSG.DBF ships with all the others); the first
// of them when none does.
std::string data_dir();

// The path to open for a shipped data file: name itself when it exists in the current
// directory, else the copy in the first data folder that has it, else name (so that opening
// fails as usual).
std::string find_data_file(const char* name);

// "" when a data folder holds the data files; else a line for the user naming the folders
// searched, so that a program started without them can say why it has no titles or help.
std::string data_files_missing();

bool file_exists(const std::string& path);

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string folder_of(const std::string& path);
