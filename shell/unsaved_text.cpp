/*
 * Saves the editor's unsaved text to a time-stamped file in the working folder when a run ends,
 * and at a later start names the newest such file in a box. The two halves share nothing but the
 * file name: its prefix is what the start-up scan looks for, its stamp is what the scan sorts by.
 * The saving half hands its words back to the caller instead of printing them.
 */
#include "shell/unsaved_text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "editor/editor_screen.h"
#include "library/text_file.h"
#include "platform/host/file_replace.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"

std::string rescue_file_name(std::time_t when, int n) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("workbench-rescue-") + stamp;
  // The first name of a second has no number; n = 2 puts "-2" before ".txt".
  if (n > 1) name += "-" + std::to_string(n);
  return name + ".txt";
}

std::string keep_unsaved_text() {
  static bool done = false;
  if (done || !editor_text_unsaved()) return "";
  // Set before the write is tried, so a second call answers "" even when the first one failed.
  done = true;
  const std::string bytes = editor_file_bytes();
  const std::time_t now = std::time(nullptr);
  std::string name;
  for (int n = 1; name.empty() && n < 100; n++) {
    const std::string free = rescue_file_name(now, n);
    // Only ENOENT counts as free. After any other failure of access the next number is tried, up
    // to 99.
    if (::access(free.c_str(), F_OK) != 0 && errno == ENOENT) name = free;
  }
  if (name.empty())  // never over a kept text
    return "workbench: the editor's unsaved text could not be kept: no free name in this folder";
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

void tell_of_kept_texts() {
  std::vector<std::string> kept;
  std::error_code error;
  // With the error code passed, a folder that cannot be opened gives an empty range, not an
  // exception, and so no box.
  for (const auto& e : std::filesystem::directory_iterator(".", error)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("workbench-rescue-", 0) == 0 && e.is_regular_file(error)) kept.push_back(name);
  }
  if (kept.empty()) return;
  std::sort(kept.begin(), kept.end());  // the stamp in the name sorts by time
  std::string text = kept.size() == 1
                         ? std::string("A run that ended without Quit kept its text in")
                         : std::to_string(kept.size()) +
                               " runs that ended without Quit kept their texts; the "
                               "newest is in";
  text += "\n" + kept.back() + "\nFILE Import takes it back.";
  message_box(text.c_str(), message_lines[MSG_BOX_STATUS]);
}
