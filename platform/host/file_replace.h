// Replacing a file so that a crash, a full disk or a lost power at any moment leaves either the
// old file or the new one whole: the new contents go to a fresh file in the same folder, are
// flushed to the disk, and the fresh file is renamed over the old one; then the folder is
// flushed. The fresh file gets a unique name and is made with O_EXCL, so nothing planted in the
// folder is ever written through; it is removed on every failure path.
//
// A path that is a symbolic link replaces the file that the link names, in that file's folder,
// and the link stays. A file replaced keeps its permission bits; a new one gets 0666 less the
// umask. Only a regular file (or nothing) is replaced: a folder, a FIFO or a device is refused,
// and so is a file this user may not write (a read-only file is its owner's "keep this").
#pragma once
#include <cstddef>
#include <string>

#include "platform/host/unique_fd.h"

struct FileReplacement {
  std::string target;  // the file that will be replaced (links followed)
  std::string temp;    // the fresh file, while it exists
  UniqueFd fd;         // open for writing on temp
  int error = 0;       // errno of the step that failed
};

// Makes the fresh file beside the target; 0, or -1 with error set (nothing made).
int replace_file_begin(FileReplacement& r, const char* path);
// Writes all of data to the fresh file; 0, or -1 with error set (call replace_file_abort).
int replace_file_write(FileReplacement& r, const void* data, size_t n);
// Flushes the fresh file to the disk without renaming it yet, for a caller that replaces
// several files together and must know that all of them are whole before the first rename;
// 0, or -1 with error set (call replace_file_abort).
int replace_file_sync(FileReplacement& r);
// Flushes the fresh file, renames it over the target and flushes the folder; 0, or -1 with
// error set and the fresh file removed (the target as it was).
int replace_file_commit(FileReplacement& r);
// Removes the fresh file; the target stays as it was. Safe to call more than once.
void replace_file_abort(FileReplacement& r);

// Many files replaced as one step, with one flush for all of them in place of two per file:
// each fresh file is written and closed (replace_file_close), the file system that holds them
// is flushed once (replace_files_flush), and only then is each renamed over its target
// (replace_file_rename), the folder flushed last (flush_folder). A crash before the renames
// leaves every target as it was; one during them leaves each target old or new, whole.
// Each is 0, or -1 with error set (r.error or errno) and, for one file, its fresh file removed.
int replace_file_close(FileReplacement& r);
int replace_files_flush(const char* folder);
int replace_file_rename(FileReplacement& r);
int flush_folder(const char* folder);

// The whole file at once: 0, or -1 with a short reason in *why (if given), the target as it was.
// A file this user may write in a folder that takes no fresh file is written where it stands
// (replace_file_in_place), as its own permission allows.

int replace_file_contents(const char* path, const void* data, size_t n, std::string* why = nullptr);

// Writes an existing regular file where it stands: truncated, written, flushed. Unlike the
// replacement, a crash in the middle can leave it cut short; it is for a file whose folder
// refuses a fresh file while the file itself may be written. 0, or -1 with errno set.
int replace_file_in_place(const char* path, const void* data, size_t n);
// True when replace_file_begin failed only because the folder takes no fresh file.
bool replace_file_refused_by_folder(const FileReplacement& r);

// What replace_file_* resolves path to: the file a chain of links names, else path itself.
std::string replacement_target(const char* path);

// Test hook: when set, called before each step ("write", "flush" of replace_file_sync, "sync"
// and "rename" of replace_file_commit, "sync" of replace_files_flush and "rename" of
// replace_file_rename); a non-zero result
// makes that step fail with that errno, as a full disk or a failing drive would.
using ReplaceFaultHook = int (*)(const char* step);
void set_replace_fault_hook(ReplaceFaultHook hook);
