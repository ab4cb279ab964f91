// POSIX file access for the table layer: full positioned transfers, regular files only.
#include "platform/dbase/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/regular_file.h"

// Wraps positioned POSIX calls so that a transfer either covers the whole buffer or reports
// failure. Callers pass each offset, since neither transfer loop uses the descriptor's own
// position. Writes also draw on one budget shared by all descriptors, and io_size tells them how
// much of a write is growth.
bool io_read(int fd, uint64_t off, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t got = ::pread(fd, p, n, static_cast<off_t>(off));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended before n bytes; the buffer may already be partly filled.
    if (got <= 0) return false;
    p += got;
    off += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
  return true;
}

namespace {
int64_t write_budget = -1;
}  // namespace

void io_set_write_budget(int64_t budget) { write_budget = budget; }

bool io_write(int fd, uint64_t off, const void* buf, size_t n) {
  const auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    size_t chunk = n;
    int64_t size = 0;
    if (write_budget >= 0) {
      // Only growth takes room: bytes written over the file's own ones always fit.
      size = std::max<int64_t>(io_size(fd), 0);
      // With size 1000 and budget 100, room ends at 1100: 512 bytes at offset 800 are cut to 300,
      // and the next pass fails at 1100.
      const uint64_t room_end = uint64_t(size) + uint64_t(write_budget);
      if (off >= room_end) {
        errno = ENOSPC;
        return false;
      }
      chunk = size_t(std::min<uint64_t>(n, room_end - off));
    }
    ssize_t put = ::pwrite(fd, p, chunk, static_cast<off_t>(off));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    // Charges only bytes past the old end, 100 in that case. The cap on chunk keeps the budget
    // from dropping below zero, which would lift the limit.
    if (write_budget >= 0 && off + uint64_t(put) > uint64_t(size))
      write_budget -= int64_t(off + uint64_t(put) - std::max<uint64_t>(off, uint64_t(size)));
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

bool io_truncate(int fd, uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

UniqueFd io_open_existing(const std::string& path, bool* read_only, bool reading_only) {
  *read_only = reading_only;
  if (reading_only) return open_regular_file(path.c_str(), O_RDONLY);
  UniqueFd fd = open_regular_file(path.c_str(), O_RDWR);
  // Other errors, such as a missing file, get no second try.
  if (!fd && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = open_regular_file(path.c_str(), O_RDONLY);
    *read_only = bool(fd);
  }
  return fd;
}

bool io_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string io_with_extension(const std::string& name, const char* ext) {
  auto slash = name.find_last_of('/');
  auto base = slash == std::string::npos ? 0 : slash + 1;
  // Searching from base ignores dots in folder names: "a.b/cust" still gets ext.
  if (name.find('.', base) != std::string::npos) return name;
  return name + ext;
}
