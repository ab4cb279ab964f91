// Executable and data-file locations.
#include "platform/host/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

std::string executable_dir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  // readlink adds no terminating zero, so the length it returned bounds the string.
  std::string path(buf, size_t(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// From /opt/w/bin this gives /opt/w/bin/../share/workbench, so the installed tree can be moved as
// a whole.
std::string data_dir() { return executable_dir() + "/../share/workbench"; }

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name as given wins over the shipped copy; found in neither place, it comes back unchanged.
std::string find_data_file(const char* name) {
  if (file_exists(name)) return name;
  std::string shipped = data_dir() + "/" + name;
  if (file_exists(shipped)) return shipped;
  return name;
}
