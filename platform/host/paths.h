// Where the program's files are: the directory of the running executable, and the shipped
// read-only data files (the current directory first, then share/workbench beside the program).
#pragma once
#include <string>

std::string executable_dir();  // without a trailing slash; "." when unknown
std::string data_dir();        // <executable_dir>/../share/workbench

// The path to open for a shipped data file: name itself when it exists in the current
// directory, else the copy in data_dir(), else name (so that opening fails as usual).
std::string find_data_file(const char* name);

bool file_exists(const std::string& path);
