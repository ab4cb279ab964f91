// A path typed into a path field, as the file system names it. The field holds the typed
// characters in the screen's code page, padded with blanks; the file system takes UTF-8 names.
// A typed path is used as a path and nothing else: no shell sees it and nothing in it is
// expanded, except a leading "~/", which stands for the home folder.
#pragma once
#include <string>

// Trailing blanks cut, "~/" made the home folder, the code page's characters turned to UTF-8
// (so "é" typed names the file the shell shows as "é").
std::string typed_path(const char* field);
