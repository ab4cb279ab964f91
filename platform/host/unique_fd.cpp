/*
 * Puts the new descriptor in place before closing the old one, if any.
 */
#include "platform/host/unique_fd.h"

#include <unistd.h>

int UniqueFd::reset(int fd) {
  const int old = std::exchange(fd_, fd);
  return old >= 0 ? ::close(old) : 0;
}
