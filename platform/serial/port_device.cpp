// Serial device open, lock, check and the texts of their failures; the termios kind of port.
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

#include "platform/serial/serial_error.h"
#include "platform/serial/serial_port.h"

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

namespace {

int device_open(SerialPort& p, const std::string& path) {
  int err = 0;
  p.fd = port_device_open(path.c_str(), &err);
  if (!p.fd) {
    serial_set_error(port_error_text(p.number, path.c_str(), err));
    return -1;
  }
  p.paced = port_device_is_pty(p.fd.get());
  return 0;
}

void device_close(SerialPort& p) { port_device_close(p.fd); }

int device_check(int port, const std::string& path) {
  int err = 0;
  if (port_device_check(path.c_str(), &err) == 0) return 0;
  serial_set_error(port_error_text(port, path.c_str(), err));
  return -1;
}

// A pseudo-terminal carries eight bits without parity whatever is asked (Linux refuses or
// ignores the rest); the codes still set the pace of sending there.
int device_program(SerialPort& p, const LineCodes& codes) {
  termios base{};
  termios want{};
  if (::tcgetattr(p.fd.get(), &base) != 0 || line_termios(base, codes, &want) != 0) return -1;
  if (::tcsetattr(p.fd.get(), TCSANOW, &want) != 0) {
    if (!p.paced) return -1;
    LineCodes eight = codes;
    eight.data = 1;
    eight.parity = 0;
    if (line_termios(base, eight, &want) != 0 || ::tcsetattr(p.fd.get(), TCSANOW, &want) != 0)
      return -1;
  }
  if (!p.paced) {
    termios got{};
    if (::tcgetattr(p.fd.get(), &got) != 0 || cfgetospeed(&got) != cfgetospeed(&want) ||
        (got.c_cflag & CSIZE) != (want.c_cflag & CSIZE))
      return -1;
  }
  return 0;
}

ssize_t device_read(SerialPort& p, uint8_t* data, size_t room) {
  for (;;) {
    ssize_t n = ::read(p.fd.get(), data, room);
    if (n > 0) return n;
    if (n == 0) {  // end of file on a tty: the line hung up
      errno = PORT_GONE;
      return -1;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

ssize_t device_write(SerialPort& p, const uint8_t* data, size_t n) {
  for (;;) {
    ssize_t w = ::write(p.fd.get(), data, n);
    if (w >= 0 || errno != EINTR) return w;
  }
}

void device_discard(SerialPort& p, int queue) { ::tcflush(p.fd.get(), queue); }

int64_t device_out_queue(SerialPort& p) {
  int n = 0;
  if (::ioctl(p.fd.get(), TIOCOUTQ, &n) != 0 || n < 0) return 0;
  return n;
}

void device_drain(SerialPort& p) { ::tcdrain(p.fd.get()); }

std::string device_error_text(int port, const std::string& path, int err) {
  return port_error_text(port, path.c_str(), err);
}

}  // namespace

const PortKind DEVICE_PORT = {device_open,  device_close, device_check,      device_program,
                              device_read,  device_write, device_discard,    device_out_queue,
                              device_drain, nullptr,      device_error_text, false};
