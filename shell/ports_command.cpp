// `workbench ports`: the serial devices of this machine, one a line (the path, its stable
// name under /dev/serial/by-id, a USB adapter's maker and product), then what COM1 and COM2
// stand for in this run and where that comes from.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/serial/port_list.h"
#include "platform/serial/serial.h"
#include "shell/command_entry.h"

namespace {

std::string origin_words(int port) {
  const char* origin = serial_port_path_origin(port);
  if (!std::strcmp(origin, "set")) return port == 0 ? "--com1" : "--com2";
  if (!std::strcmp(origin, "default")) return "the default";
  return origin;  // the environment variable's name
}

int run_ports(const CommandArgs&) {
  const std::vector<SerialDevice> devices = serial_devices();
  if (devices.empty()) std::puts("No serial devices found on this machine.");
  for (const SerialDevice& d : devices) {
    std::string line = d.path;
    if (!d.by_id.empty()) line += "  " + d.by_id;
    std::string usb = d.maker;
    if (!d.product.empty()) usb += (usb.empty() ? "" : " ") + d.product;
    if (!d.usb_id.empty()) usb = usb.empty() ? "USB " + d.usb_id : usb + " (USB " + d.usb_id + ")";
    if (!usb.empty()) line += "  " + usb;
    std::puts(line.c_str());
  }
  for (int port = 0; port < XC_PORTS; port++)
    std::printf("COM%d = %s (%s)\n", port + 1, serial_port_path(port), origin_words(port).c_str());
  return 0;
}

}  // namespace

const CommandEntry PORTS_COMMAND = {
    .name = "ports",
    .overview =
        "  ports                   this machine's serial devices, and what COM1 and COM2 are\n",
    .help =
        "Usage: workbench ports [options]\n"
        "The serial devices of this machine, one a line: the path, its stable name under\n"
        "/dev/serial/by-id and a USB adapter's maker and product; then the device or URL\n"
        "that COM1 and COM2 stand for, and whether an option, the environment or the\n"
        "default says so.\n",
    .options = {},
    .most_words = 0,
    .check_words = nullptr,
    .run = run_ports,
};
