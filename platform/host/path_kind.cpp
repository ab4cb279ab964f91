// path_kind: stat follows links, lstat tells a link to nothing from nothing at all.
#include "platform/host/path_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/host/paths.h"

namespace {

// The start of a long name for a message: whole characters of UTF-8, then "...".
std::string name_start(const char* name, size_t length) {
  constexpr size_t SHOWN = 24;
  if (length <= SHOWN) return std::string(name, length);
  size_t n = SHOWN;
  while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80) n--;
  return std::string(name, n) + "...";
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

long name_max_in(const char* folder) {
  const long n = ::pathconf(folder, _PC_NAME_MAX);
  return n > 0 ? n : NAME_MAX;
}

std::string path_length_problem(const char* path) {
  const size_t length = std::strlen(path);
  if (length >= size_t(PATH_MAX))
    return "The path is too long: the system takes at most " + std::to_string(PATH_MAX - 1) +
           " bytes.";
  // Each name is measured against the file system of the folder it is in; past the first
  // folder that is not there, against the last one that is.
  std::string folder = path[0] == '/' ? "/" : ".";
  long name_max = name_max_in(folder.c_str());
  bool folder_there = true;
  for (size_t i = 0; i < length;) {
    if (path[i] == '/') {
      i++;
      continue;
    }
    size_t end = i;
    while (end < length && path[end] != '/') end++;
    if (long(end - i) > name_max)
      return "The name \"" + name_start(path + i, end - i) + "\" has " + std::to_string(end - i) +
             " bytes: the file system takes at most " + std::to_string(name_max) + ".";
    if (folder_there) {
      const std::string deeper(path, end);
      folder_there = is_folder(deeper);
      if (folder_there) name_max = name_max_in(deeper.c_str());
    }
    i = end;
  }
  return "";
}

PathKind path_kind(const char* path) {
  if (!path_length_problem(path).empty()) return PATH_TOO_LONG;
  struct stat st {};
  if (::stat(path, &st) == 0) {
    if (S_ISREG(st.st_mode)) return PATH_FILE;
    return S_ISDIR(st.st_mode) ? PATH_FOLDER : PATH_SPECIAL;
  }
  const int why = errno;
  // A trailing slash asks for a folder: "name/" is one that is not there.
  const std::string p = path;
  if (!p.empty() && p.back() == '/') return PATH_NO_FOLDER;
  // There, but what it leads to is not: a link to nothing, or to a place under a file.
  if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) return PATH_DANGLING;
  if (why == ENOTDIR) return PATH_NO_FOLDER;
  // Anything but "not there" (no permission to look, say) is for the open itself to report.
  if (why != ENOENT) return PATH_NEW;
  struct stat dir {};
  if (::stat(folder_of(p).c_str(), &dir) != 0) return errno == EACCES ? PATH_NEW : PATH_NO_FOLDER;
  return S_ISDIR(dir.st_mode) ? PATH_NEW : PATH_NO_FOLDER;
}

std::string path_kind_problem(const char* path, PathKind kind) {
  const std::string p = path;
  switch (kind) {
    case PATH_FOLDER:
      return p + " is a folder.";
    case PATH_SPECIAL: {
      struct stat st {};
      const bool fifo = ::stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
      const bool socket = !fifo && S_ISSOCK(st.st_mode);
      return p + (fifo     ? " is a FIFO, not a file."
                  : socket ? " is a socket, not a file."
                           : " is a device, not a file.");
    }
    case PATH_NO_FOLDER:
      return "There is no folder " + folder_of(p) + ".";
    case PATH_DANGLING: {
      struct stat st {};
      if (::stat(path, &st) != 0 && errno == ELOOP) return p + " is a loop of links.";
      char target[PATH_MAX];
      const ssize_t n = ::readlink(path, target, sizeof target - 1);
      if (n <= 0) return p + " is a link to nothing.";
      return p + " is a link to " + std::string(target, size_t(n)) + ", which does not exist.";
    }
    case PATH_TOO_LONG:
      return path_length_problem(path);
    default:
      return "";
  }
}

std::string path_write_problem(const char* path, PathKind kind) {
  if (kind == PATH_FILE && ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EROFS))
    return std::string(path) + " is read-only.";
  return path_kind_problem(path, kind);
}
