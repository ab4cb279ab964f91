// Opening data files without blocking, regular files only.
#include "platform/host/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// Both readers below go through one non-blocking open whose descriptor, not its path, is then
// checked, so the file judged is the file that gets read, and UniqueFd closes it on each early
// return.
UniqueFd open_regular_file(const char* path, int flags) {
  UniqueFd fd(::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fd;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return UniqueFd();
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return UniqueFd();
  }
  // A regular file never blocks anyway; the flag goes so that later reads behave as usual.
  const int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

FILE* fopen_regular(const char* path) {
  UniqueFd fd = open_regular_file(path, O_RDONLY);
  if (!fd) return nullptr;
  FILE* f = ::fdopen(fd.get(), "rb");
  // The stream owns the descriptor from here; without a stream, fd still closes it.
  if (f) fd.release();
  return f;
}

int read_regular_file(const char* path, std::string* out, size_t max) {
  out->clear();
  UniqueFd fd = open_regular_file(path, O_RDONLY);
  if (!fd) return -1;
  char buf[4096];
  while (out->size() < max) {
    // The last read is cut to what max leaves: with max 5000, a full 4096 bytes and then 904.
    const ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, max - out->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      out->clear();
      errno = e;
      return -1;
    }
    if (n == 0) break;
    out->append(buf, size_t(n));
  }
  return 0;
}
