// What a typed path names, looked at before it is used as a file: a folder, a device or a
// path whose folder is missing is refused at once, with the reason, instead of after a
// question about replacing it or a failed open.
#pragma once
#include <string>

// The longest path a path field takes: room for the paths of a Linux file tree, of which the
// dialogs show 50 columns at a time.
constexpr int TYPED_PATH_MAX = 255;
constexpr int TYPED_PATH_SHOWN = 50;

enum PathKind {
  PATH_NEW,        // nothing there yet, in a folder that exists
  PATH_FILE,       // a regular file (or a link to one, or a link to nothing yet)
  PATH_FOLDER,     // a folder
  PATH_SPECIAL,    // a device, a FIFO or a socket
  PATH_NO_FOLDER,  // the folder it would go in does not exist
};

PathKind path_kind(const char* path);

// Why a file cannot be written or read at path, for a message ("PROG.DBF is a folder."); ""
// for PATH_NEW and PATH_FILE.
std::string path_kind_problem(const char* path, PathKind kind);
// The same for a file to be written: also "<path> is read-only." for a file that this user may
// not write (its owner's protection holds although the folder would allow replacing it).
std::string path_write_problem(const char* path, PathKind kind);
