// Serial device open, lock, check and the texts of their failures.
#include "platform/serial/port_device.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

UniqueFd port_device_open(const char* path, int* err) {
  UniqueFd fd(::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    *err = errno;
    return fd;
  }
  if (!::isatty(fd.get())) {
    *err = ENOTTY;
    return UniqueFd();
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    *err = (e == EWOULDBLOCK || e == EAGAIN) ? EBUSY : e;
    return UniqueFd();
  }
  // Keeps other openers out (root excepted); flock above covers the tools that lock too.
  ::ioctl(fd.get(), TIOCEXCL);
  *err = 0;
  return fd;
}

void port_device_close(UniqueFd& fd) {
  if (!fd) return;
  // The exclusive flag stays on the tty while any opener remains (the other end of a pty
  // may keep it open), so it is taken off before the port is given up.
  ::ioctl(fd.get(), TIOCNXCL);
  fd.reset();
}

int port_device_check(const char* path, int* err) {
  UniqueFd fd = port_device_open(path, err);
  if (!fd) return -1;
  port_device_close(fd);
  return 0;
}

bool port_device_is_pty(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  unsigned m = major(st.st_rdev);
  // 136-143: the slaves of /dev/ptmx; 3: the old BSD-style slaves.
  return (m >= 136 && m <= 143) || m == 3;
}

std::string port_error_text(int port, const char* path, int err) {
  char name[16];
  std::snprintf(name, sizeof name, "COM%d", port + 1);
  std::string where = std::string(name) + " (" + path + ")";
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return where + " does not exist (is the adapter plugged in?)";
    case EACCES:
    case EPERM: {
      // Joining the device's group helps only when that group may read and write it (the
      // usual dialout, mode 660); a device open to its owner alone needs its owner or an
      // administrator.
      struct stat st {};
      if (::stat(path, &st) != 0)
        return "No permission for " + where + " (join group dialout, log in again)";
      const struct group* g = ::getgrgid(st.st_gid);
      const bool group_may = (st.st_mode & 060) == 060;
      if (group_may && g && st.st_gid != 0)
        return "No permission for " + where + " (join group " + g->gr_name + ", log in again)";
      return "No permission for " + where + " (ask the administrator for access)";
    }
    case EBUSY:
      return where + " is in use by another program";
    case ENOTTY:
      return where + " is not a serial device";
    case EIO:
      return where + " does not answer (is there a serial port?)";
    case PORT_GONE:
      return where + " went away (unplugged, or the other end closed)";
    default:
      return where + ": " + std::strerror(err);
  }
}
