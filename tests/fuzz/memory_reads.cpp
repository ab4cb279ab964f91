// Reads of the table and index files from memory, for the file-backed fuzz targets. Linked with
// -Wl,--wrap=pread,--wrap=pwrite,--wrap=write,--wrap=ftruncate,--wrap=close (tests/fuzz/
// CMakeLists.txt), so the table layer runs unchanged: the first positioned read of a regular
// file takes the whole file into memory, and the reads after it are copies from there instead
// of a system call each. Writes still go to the file as well (a file opened again by its name
// reads what was written) and keep the copy up to date; closing the descriptor forgets the
// copy, and so does a write at the file's own position, which the copy does not follow.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
ssize_t __real_pread(int fd, void* buf, size_t n, off_t off);
ssize_t __real_pwrite(int fd, const void* buf, size_t n, off_t off);
ssize_t __real_write(int fd, const void* buf, size_t n);
int __real_ftruncate(int fd, off_t length);
int __real_close(int fd);
}

namespace {

constexpr int MOST_FDS = 1024;

struct Copy {
  bool held = false;
  std::vector<uint8_t> bytes;
};
Copy copies[MOST_FDS];

Copy* held(int fd) { return fd >= 0 && fd < MOST_FDS && copies[fd].held ? &copies[fd] : nullptr; }

void forget(int fd) {
  if (fd >= 0 && fd < MOST_FDS) {
    copies[fd].held = false;
    copies[fd].bytes.clear();
  }
}

// The whole regular file in memory, or nullptr (it is then read as usual).
Copy* take_in(int fd) {
  if (fd < 0 || fd >= MOST_FDS) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  Copy& c = copies[fd];
  c.bytes.resize(size_t(st.st_size));
  size_t got = 0;
  while (got < c.bytes.size()) {
    const ssize_t n = __real_pread(fd, c.bytes.data() + got, c.bytes.size() - got, off_t(got));
    if (n <= 0) {
      c.bytes.clear();
      return nullptr;
    }
    got += size_t(n);
  }
  c.held = true;
  return &c;
}

}  // namespace

extern "C" ssize_t __wrap_pread(int fd, void* buf, size_t n, off_t off) {
  Copy* c = held(fd);
  if (!c) c = take_in(fd);
  if (!c || off < 0) return __real_pread(fd, buf, n, off);
  if (size_t(off) >= c->bytes.size()) return 0;
  const size_t k = std::min(n, c->bytes.size() - size_t(off));
  std::memcpy(buf, c->bytes.data() + off, k);
  return ssize_t(k);
}

extern "C" ssize_t __wrap_pwrite(int fd, const void* buf, size_t n, off_t off) {
  const ssize_t put = __real_pwrite(fd, buf, n, off);
  Copy* c = held(fd);
  if (c && put > 0) {
    const size_t end = size_t(off) + size_t(put);
    if (c->bytes.size() < end) c->bytes.resize(end, 0);
    std::memcpy(c->bytes.data() + off, buf, size_t(put));
  } else if (c && put < 0) {
    forget(fd);
  }
  return put;
}

extern "C" ssize_t __wrap_write(int fd, const void* buf, size_t n) {
  forget(fd);
  return __real_write(fd, buf, n);
}

extern "C" int __wrap_ftruncate(int fd, off_t length) {
  const int r = __real_ftruncate(fd, length);
  if (Copy* c = held(fd)) {
    if (r == 0 && length >= 0)
      c->bytes.resize(size_t(length), 0);
    else
      forget(fd);
  }
  return r;
}

extern "C" int __wrap_close(int fd) {
  forget(fd);
  return __real_close(fd);
}
