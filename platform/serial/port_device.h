// The termios kind of port (DEVICE_PORT, port_kind.h). Opening a serial device for the
// driver: exclusive (flock, as the serial tools on Linux do, and TIOCEXCL), non-blocking, not
// a controlling terminal, closed on exec so a child program never inherits the line. Failures
// come back as an errno value that port_error_text turns into what the user should read.
#pragma once
#include <string>

#include "platform/host/unique_fd.h"
#include "platform/serial/port_kind.h"

// The descriptor, or none with *err set (EBUSY when another program holds the port, ENOTTY
// when the path is not a terminal device).
UniqueFd port_device_open(const char* path, int* err);
// Gives the device up (its exclusive flag off first); fd holds nothing afterwards.
void port_device_close(UniqueFd& fd);
// Whether the device could be opened and held now (it is opened and closed again): 0, or -1
// with *err set as for port_device_open.
int port_device_check(const char* path, int* err);
// A pseudo-terminal has no line speed and no output queue of its own.
bool port_device_is_pty(int fd);

// "COM1 (/dev/ttyS0) ..." and what to do about it.
std::string port_error_text(int port, const char* path, int err);
