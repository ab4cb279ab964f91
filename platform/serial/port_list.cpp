// Walking /sys/class/tty for devices, /dev/serial/by-id for their stable names, and up the
// device's sysfs path to the USB device for its maker and product.
#include "platform/serial/port_list.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  ::closedir(d);
  return names;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string real_path(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The first line of a sysfs attribute, "" when there is none.
std::string attribute(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  if (!std::getline(f, line)) return "";
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// The USB device above the tty's device in the sysfs tree (it has idVendor), if any.
void usb_details(const std::string& sys_root, const std::string& device, SerialDevice* out) {
  std::string dir = real_path(device);
  const std::string top = real_path(sys_root);
  while (!dir.empty() && dir != "/" && dir != top) {
    if (exists(dir + "/idVendor")) {
      out->maker = attribute(dir + "/manufacturer");
      out->product = attribute(dir + "/product");
      out->usb_id = attribute(dir + "/idVendor") + ":" + attribute(dir + "/idProduct");
      return;
    }
    dir = dir.substr(0, dir.rfind('/'));
  }
}

// ttyS2 before ttyS10: the letters, then the number.
bool counted_before(const SerialDevice& a, const SerialDevice& b) {
  auto split = [](const std::string& s) {
    size_t i = s.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) i--;
    return std::make_pair(s.substr(0, i), i < s.size() ? std::stol(s.substr(i)) : -1L);
  };
  return split(a.path) < split(b.path);
}

}  // namespace

std::vector<SerialDevice> serial_devices(const std::string& sys_root, const std::string& dev_root) {
  const std::string ttys = sys_root + "/class/tty";
  const std::string by_id_dir = dev_root + "/serial/by-id";
  std::vector<std::pair<std::string, std::string>> by_id;  // (target, link)
  for (const std::string& link : entries(by_id_dir))
    by_id.emplace_back(real_path(by_id_dir + "/" + link), by_id_dir + "/" + link);
  std::vector<SerialDevice> found;
  for (const std::string& name : entries(ttys)) {
    const std::string dir = ttys + "/" + name;
    if (!exists(dir + "/device")) continue;         // no hardware behind it
    if (attribute(dir + "/type") == "0") continue;  // a legacy port without a UART
    SerialDevice d;
    d.path = dev_root + "/" + name;
    const std::string target = real_path(d.path);
    for (const auto& [to, link] : by_id)
      if (!target.empty() && to == target) d.by_id = link;
    usb_details(sys_root, dir + "/device", &d);
    found.push_back(d);
  }
  std::sort(found.begin(), found.end(), counted_before);
  return found;
}
