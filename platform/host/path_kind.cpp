// path_kind: stat follows links, lstat tells a link to nothing from nothing at all.
#include "platform/host/path_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

PathKind path_kind(const char* path) {
  struct stat st {};
  if (::stat(path, &st) == 0) {
    if (S_ISREG(st.st_mode)) return PATH_FILE;
    return S_ISDIR(st.st_mode) ? PATH_FOLDER : PATH_SPECIAL;
  }
  const int why = errno;
  // A trailing slash asks for a folder: "name/" is one that is not there.
  const std::string p = path;
  if (!p.empty() && p.back() == '/') return PATH_NO_FOLDER;
  if (why == ENOTDIR) return PATH_NO_FOLDER;
  // Anything but "not there" (no permission to look, say) is for the open itself to report.
  if (why != ENOENT) return PATH_NEW;
  if (::lstat(path, &st) == 0) return PATH_FILE;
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
