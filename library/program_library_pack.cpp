// Packing the program library at Quit, with a progress box when it takes more than a moment.
#include "library/program_library_pack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "library/library_access.h"
#include "library/table_open.h"
#include "platform/dbase/db.h"
#include "platform/host/clock.h"
#include "platform/host/paths.h"
#include "platform/textui/display.h"
#include "platform/textui/window.h"
#include "services/popup.h"

namespace {

constexpr int64_t QUIET_US = 500000;  // a pack shorter than this shows nothing

// The pack's progress box. The table layer calls its progress function without a context,
// so what the function needs is kept here for the one pack that runs.
struct PackProgress {
  int64_t started_us = 0;
  ProgressBox box;
  int shown_percent = -1;
};

PackProgress& pack_progress() {
  static PackProgress progress;
  return progress;
}

void show_pack_progress(long done, long total) {
  if (total <= 0) return;
  PackProgress& p = pack_progress();
  if (p.box.window < 0) {
    if (clock_now_us() - p.started_us < QUIET_US || done >= total) return;
    p.box = progress_box_open("Packing the program library:     % done.",
                              colour.white * colour.bg + colour.blink);
    p.shown_percent = -1;
  }
  const int percent = int(done * 100 / total);
  if (percent == p.shown_percent || p.box.window < 0) return;
  p.shown_percent = percent;
  select_window(p.box.window);
  print_number(1, 34, percent, "###");
  display_present();  // no key is waited for meanwhile, so the screen is shown here
}

// The files that only deleted records name. A delete removes its program's file at once; one
// cut short in between (a crash after the mark) left the file, which goes with its record.
std::set<std::string> files_of_deleted_programs() {
  std::set<std::string> deleted, live;
  for (const NamedFile& n : named_files()) (n.deleted ? deleted : live).insert(n.file);
  for (const std::string& name : live) deleted.erase(name);
  return deleted;
}

void remove_files(const std::set<std::string>& names) {
  for (const std::string& name : names) {
    struct stat st {};
    if (!plain_file_name(name) || ::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlink(name.c_str());
  }
}

}  // namespace

int pack_program_library(long* removed) {
  int result = PACK_NO_LIBRARY;
  if (removed) *removed = 0;
  LibraryHold hold;
  // A folder that never used the library is left without one; a library that another run is
  // using is packed by whichever run quits last.
  if (file_exists(PROGRAM_TABLE)) {
    const LibraryLock locked = lock_program_library(hold);
    if (locked == LibraryLock::held) {
      result = PACK_HELD;
    } else if (locked != LibraryLock::taken ||
               !open_table_and_index(PROGRAM_TABLE, PROGRAM_INDEX, nullptr)) {
      result = PACK_FAILED;
    } else {
      const long before = db_count();
      const std::set<std::string> leftovers = files_of_deleted_programs();
      pack_progress().started_us = clock_now_us();
      db_set_progress(show_pack_progress);
      result = db_pack() == 0 ? PACK_DONE : PACK_FAILED;
      if (result == PACK_DONE) remove_files(leftovers);
      db_set_progress(nullptr);
      if (pack_progress().box.window >= 0) progress_box_close(pack_progress().box);
      if (result == PACK_DONE && removed) *removed = before - db_count();
    }
  }
  db_close_all();
  close_program_library(hold);
  return result;
}
