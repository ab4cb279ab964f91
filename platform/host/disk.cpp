#include "platform/host/disk.h"

#include <sys/statvfs.h>

int64_t free_disk_space(const char* dir) {
  struct statvfs s{};
  if (::statvfs(dir, &s) != 0) return -1;
  return int64_t(s.f_bavail) * int64_t(s.f_frsize);
}
