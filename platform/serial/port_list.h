// The serial devices of this machine, as the kernel lists them under /sys/class/tty: each
// with its stable name under /dev/serial/by-id where udev made one, and the maker and product
// of a USB adapter from the attributes of its USB device. A tty without a device behind it (a
// console, a pseudo-terminal) is none; nor is a legacy port whose UART is not there (type 0).
#pragma once
#include <string>
#include <vector>

struct SerialDevice {
  std::string path;     // /dev/ttyUSB0
  std::string by_id;    // /dev/serial/by-id/usb-..., or ""
  std::string maker;    // "FTDI", or ""
  std::string product;  // "FT232R USB UART", or ""
  std::string usb_id;   // "0403:6001", or ""
};

// In the order a person counts them (ttyS2 before ttyS10). The roots stand in for /sys and
// /dev in the tests.
std::vector<SerialDevice> serial_devices(const std::string& sys_root = "/sys",
                                         const std::string& dev_root = "/dev");
