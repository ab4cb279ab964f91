#include "platform/host/disk.h"

#include <sys/statvfs.h>

namespace {
FreeSpaceSource source = nullptr;  // a test seam: a small disk in place of the real one
}

void set_free_space_source(FreeSpaceSource fn) { source = fn; }

int64_t free_disk_space(const char* dir) {
  if (source) return source(dir);
  struct statvfs s {};
  if (::statvfs(dir, &s) != 0) return -1;
  return int64_t(s.f_bavail) * int64_t(s.f_frsize);
}
