// What a typed path names, looked at before it is used as a file: a folder, a device, a link
// to nothing, a path whose folder is missing or one too long for the system is refused at
// once, with the reason, instead of after a question about replacing it or a failed open.
#pragma once
#include <climits>
#include <string>

// The longest path a path field takes: as long as any path the system takes and one more, so
// that a field typed full is a path too long (reported) rather than a longer one cut short
// (which would name another file). The dialogs show 50 columns at a time.
constexpr int TYPED_PATH_MAX = PATH_MAX;
constexpr int TYPED_PATH_SHOWN = 50;

enum PathKind {
  PATH_NEW,        // nothing there yet, in a folder that exists
  PATH_FILE,       // a regular file (or a link to one)
  PATH_FOLDER,     // a folder
  PATH_SPECIAL,    // a device, a FIFO or a socket
  PATH_NO_FOLDER,  // the folder it would go in does not exist
  PATH_DANGLING,   // a link to nothing (or a loop of links)
  PATH_TOO_LONG,   // longer than the system takes, as a whole or in one name
};

PathKind path_kind(const char* path);

// Why the system cannot take path as it stands: the whole is PATH_MAX bytes or more, or one
// name in it is longer than the file system that would hold it allows; "" when it fits. The
// system refuses such a path rather than cutting it, and so does everything that takes a path
// from a user.
std::string path_length_problem(const char* path);
// The longest name a file in folder may have on its file system (NAME_MAX when unknown).
long name_max_in(const char* folder);

// Why a file cannot be written or read at path, for a message ("PROG.DBF is a folder."); ""
// for PATH_NEW and PATH_FILE. A link to nothing is refused for reading and writing alike:
// writing through it would make a file somewhere the user did not name.
std::string path_kind_problem(const char* path, PathKind kind);
// The same for a file to be written: also "<path> is read-only." for a file that this user may
// not write (its owner's protection holds although the folder would allow replacing it).
std::string path_write_problem(const char* path, PathKind kind);
