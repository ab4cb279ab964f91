/*
 * Gives up root for good, group first, because setgid would fail after setuid.
 */
#include "tests/support/unprivileged.h"

#include <unistd.h>

bool become_unprivileged() {
  if (::geteuid() != 0) return true;
  return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}
