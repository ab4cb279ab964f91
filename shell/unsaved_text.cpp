#include "shell/unsaved_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "editor/editor_screen.h"
#include "library/text_file.h"
#include "platform/host/file_replace.h"

std::string rescue_file_name(std::time_t when, int n) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("workbench-rescue-") + stamp;
  if (n > 1) name += "-" + std::to_string(n);
  return name + ".txt";
}

std::string keep_unsaved_text() {
  static bool done = false;
  if (done || !editor_text_unsaved()) return "";
  done = true;
  const std::string bytes = editor_file_bytes();
  const std::time_t now = std::time(nullptr);
  std::string name;
  for (int n = 1; n < 100; n++) {
    name = rescue_file_name(now, n);
    if (::access(name.c_str(), F_OK) != 0 && errno == ENOENT) break;
  }
  // Flushed and renamed into place: a file that is there is whole.
  FileReplacement r;
  if (replace_file_begin(r, name.c_str()) != 0 ||
      replace_file_write(r, bytes.data(), bytes.size()) != 0 || replace_file_commit(r) != 0) {
    replace_file_abort(r);
    return "workbench: the editor's unsaved text could not be kept in " + name + ": " +
           std::strerror(r.error);
  }
  return "workbench: the editor's unsaved text is kept in " + name;
}
