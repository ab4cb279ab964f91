// POSIX file access for the table layer: full positioned transfers, safe replacement.
#include "platform/dbase/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool io_read(int fd, uint64_t off, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t got = ::pread(fd, p, n, static_cast<off_t>(off));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    off += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool io_write(int fd, uint64_t off, const void* buf, size_t n) {
  const auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(off));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    off += static_cast<uint64_t>(put);
    n -= static_cast<size_t>(put);
  }
  return true;
}

int64_t io_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool io_sync(int fd) { return ::fdatasync(fd) == 0; }

int io_open_existing(const std::string& path, bool* read_only) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  *read_only = false;
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    *read_only = fd >= 0;
  }
  if (fd >= 0) {
    // A directory or a device is not a table; refusing it here keeps reads bounded.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

int io_create(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool io_replace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  std::string dir = ".";
  auto slash = to.find_last_of('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : to.substr(0, slash);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool io_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string io_with_extension(const std::string& name, const char* ext) {
  auto slash = name.find_last_of('/');
  auto base = slash == std::string::npos ? 0 : slash + 1;
  if (name.find('.', base) != std::string::npos) return name;
  return name + ext;
}
