// Executable and data-file locations.
#include "platform/host/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {
constexpr const char* MARK_FILE = "MSG.DBF";  // every data folder has it
}

std::string executable_dir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  // readlink writes no terminating zero, so the length must come from its return value.
  std::string path(buf, size_t(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A program directly in the root, "/wb", gives "/" instead of an empty string; "/opt/bin/wb"
  // gives "/opt/bin".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> data_dirs() {
  // The ".." is resolved on the text alone, without looking at the disk: "/opt/bin" gives
  // "/opt/share/workbench", whether or not that folder exists.
  std::vector<std::string> dirs = {
      std::filesystem::path(executable_dir() + "/../share/workbench").lexically_normal()};
#ifdef WB_INSTALLED_DATA_DIR
  dirs.push_back(WB_INSTALLED_DATA_DIR);
#endif
  const char* env = std::getenv("WORKBENCH_DATA");
  if (env && *env) dirs.push_back(env);
  return dirs;
}

std::string data_dir() {
  const std::vector<std::string> dirs = data_dirs();
  for (const std::string& d : dirs)
    if (file_exists(d + "/" + MARK_FILE)) return d;
  // data_dirs puts in the program's own entry unconditionally, so front() has an element here.
  return dirs.front();
}

bool file_exists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts, while a folder of that name
  // does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string find_data_file(const char* name) {
  if (file_exists(name)) return name;
  for (const std::string& d : data_dirs()) {
    std::string shipped = d + "/" + name;
    if (file_exists(shipped)) return shipped;
  }
  return name;
}

std::string data_files_missing() {
  // The current directory is tested separately because data_dirs does not list it, though
  // find_data_file looks there first.
  if (file_exists(MARK_FILE)) return "";
  std::string searched = ".";
  const std::vector<std::string> dirs = data_dirs();
  for (const std::string& d : dirs) {
    if (file_exists(d + "/" + MARK_FILE)) return "";
    searched += ", " + d;
  }
  // When set, the variable's folder is already in the list through data_dirs.
  const char* env = std::getenv("WORKBENCH_DATA");
  if (!env || !*env) searched += " or $WORKBENCH_DATA (not set)";
  return std::string("no data files (") + MARK_FILE + ", HELP.DBF, ...) in " + searched +
         "; without them there are no titles, no help and no library";
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
