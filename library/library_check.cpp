// The library's check and repair.
#include "library/library_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "library/library_access.h"
#include "library/table_open.h"
#include "platform/dbase/db.h"
#include "platform/host/paths.h"
#include "platform/host/unique_fd.h"

namespace {

void (*step_hook)(const char*) = nullptr;
void step(const char* name) {
  if (step_hook) step_hook(name);
}

std::string last_report;
void capture_report(const char* line) { last_report = line; }

// The layer's last report without its "Error Number: N " ("File is not a Database: PROG.DBF").
std::string report_text() {
  const std::string prefix = "Error Number: ";
  if (last_report.rfind(prefix, 0) != 0) return last_report;
  const size_t text = last_report.find(' ', prefix.size());
  return text == std::string::npos ? last_report : last_report.substr(text + 1);
}

bool regular_file_there(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Program files named our way, not empty (an empty one is a cut-short save's, swept), that
// no name in `named` covers.
void find_orphans(LibraryCheck* c, const std::set<std::string>& named) {
  DIR* dir = ::opendir(".");
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (program_file_name_of_ours(name) && !named.count(name) && ::lstat(name.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_size > 0)
      c->orphans.push_back(name);
  }
  ::closedir(dir);
  std::sort(c->orphans.begin(), c->orphans.end());
}

// The sound records of the open table: the programs, their missing files, the files named.
void read_records(LibraryCheck* c, std::set<std::string>* named) {
  const int item = db_field("ITEM"), file = db_field("FILE");
  const std::set<uint32_t> unsound(c->unsound.begin(), c->unsound.end());
  const long count = db_count();
  for (long r = 1; r <= count; ++r) {
    if (unsound.count(uint32_t(r)) || db_go(r) != 0) continue;
    const std::string f = without_trailing_blanks(db_field_str(file));
    if (plain_file_name(f)) named->insert(f);
    if (db_deleted()) continue;
    c->programs++;
    if (!plain_file_name(f) || !regular_file_there(f))
      c->missing_files.push_back({without_trailing_blanks(db_field_str(item)), f});
  }
}

// Looks at the library as it is. With *open set, the table stays open (read only, damage and
// all) for the caller.
void inspect(LibraryCheck* c, bool* open) {
  *c = LibraryCheck{};
  *open = false;
  struct stat st {};
  if (::lstat(PROGRAM_TABLE, &st) != 0) {
    c->no_table = true;
    find_orphans(c, {});
    return;
  }
  last_report.clear();
  db_set_report_sink(capture_report);
  DbDamage damage;
  const bool opened = db_open_damaged(PROGRAM_TABLE, &damage) >= 0;
  if (!opened) {
    c->unreadable = report_text();
  } else if (db_field("ITEM") < 0 || db_field("FILE") < 0) {
    c->unreadable = std::string(PROGRAM_TABLE) + " has no ITEM and FILE fields";
    db_close();
  }
  if (!c->unreadable.empty()) {
    install_table_report_sink();
    find_orphans(c, {});
    return;
  }
  c->counted = damage.counted;
  c->held = damage.held;
  c->unsound = damage.unsound;
  c->index_stale = !file_exists(PROGRAM_INDEX) || db_index_open(PROGRAM_INDEX) != 0;
  install_table_report_sink();
  std::set<std::string> named;
  read_records(c, &named);
  find_orphans(c, named);
  *open = true;
}

bool damaged(const LibraryCheck& c) {
  return !c.unreadable.empty() || c.counted > c.held || !c.unsound.empty();
}

// A suffix under which neither damaged file's new name is taken: ".DAMAGED-1", "-2", ...
std::string free_damaged_suffix() {
  for (int n = 1;; ++n) {
    const std::string suffix = ".DAMAGED-" + std::to_string(n);
    struct stat st {};
    if (::lstat((std::string(PROGRAM_TABLE) + suffix).c_str(), &st) != 0 &&
        ::lstat((std::string(PROGRAM_INDEX) + suffix).c_str(), &st) != 0)
      return suffix;
  }
}

void sync_folder() {
  UniqueFd dir(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

// Keeps the damaged table (and its index) under new names, writes nothing into them, and
// puts a sound table in the old one's place. False with *why set when it cannot.
bool replace_damaged_table(bool open, LibraryRepair* out, std::string* why) {
  struct stat st {};
  if (::lstat(PROGRAM_TABLE, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = std::string(PROGRAM_TABLE) +
           " is no plain file (a folder, a link or a device): move it away by hand and repair "
           "again";
    return false;
  }
  const std::string suffix = free_damaged_suffix();
  const std::string kept_table = std::string(PROGRAM_TABLE) + suffix;
  // A second name for the same file: the damaged bytes stay as they are, copied nowhere.
  if (::link(PROGRAM_TABLE, kept_table.c_str()) != 0) {
    *why = "cannot keep the damaged " + std::string(PROGRAM_TABLE) + " as " + kept_table + ": " +
           std::strerror(errno);
    return false;
  }
  out->kept_table = kept_table;
  const std::string kept_index = std::string(PROGRAM_INDEX) + suffix;
  if (::lstat(PROGRAM_INDEX, &st) == 0 && ::link(PROGRAM_INDEX, kept_index.c_str()) == 0)
    out->kept_index = kept_index;
  sync_folder();
  step("kept");
  if (open) {
    last_report.clear();
    db_set_report_sink(capture_report);
    const long kept = db_salvage(PROGRAM_TABLE);
    install_table_report_sink();
    db_close();
    if (kept < 0) {
      *why = "cannot write the new " + std::string(PROGRAM_TABLE) + ": " + report_text();
      return false;
    }
    out->records_kept = kept;
  } else if (::unlink(PROGRAM_TABLE) != 0 || ensure_program_table() != 0) {
    // Unreadable as a table: nothing in it is taken over; its programs' files come back in
    // as orphans.
    *why = "cannot make a new " + std::string(PROGRAM_TABLE) + ": " + std::strerror(errno);
    return false;
  }
  // The old index belongs to the damaged table: the next opening builds one afresh.
  if (::unlink(PROGRAM_INDEX) != 0 && errno != ENOENT) {
    *why = "cannot remove the old " + std::string(PROGRAM_INDEX) + ": " + std::strerror(errno);
    return false;
  }
  sync_folder();
  return true;
}

// The name an orphaned file comes in under: its name without ".PRG", made unique.
std::string orphan_name(const std::string& file) {
  const std::string stem = file.substr(0, file.size() - 4);
  std::string name = stem;
  for (int n = 2; find_program(name); ++n) name = stem + "-" + std::to_string(n);
  return name;
}

}  // namespace

void set_repair_step_hook(void (*hook)(const char* step)) { step_hook = hook; }

bool library_sound(const LibraryCheck& c) {
  return !damaged(c) && (c.no_table || !c.index_stale) && c.missing_files.empty() &&
         c.orphans.empty();
}

std::vector<std::string> library_check_lines(const LibraryCheck& c) {
  std::vector<std::string> lines;
  const std::string table = PROGRAM_TABLE;
  if (c.no_table) lines.push_back(table + ": no program library in this folder");
  if (!c.unreadable.empty()) lines.push_back(table + ": cannot be read: " + c.unreadable);
  if (c.counted > c.held)
    lines.push_back(table + ": cut short: it holds " + std::to_string(c.held) + " of the " +
                    std::to_string(c.counted) + " records its header counts");
  constexpr size_t SHOWN = 10;
  for (size_t i = 0; i < c.unsound.size() && i < SHOWN; ++i)
    lines.push_back(table + ": record " + std::to_string(c.unsound[i]) +
                    " does not match the table's fields");
  if (c.unsound.size() > SHOWN)
    lines.push_back(table + ": and " + std::to_string(c.unsound.size() - SHOWN) +
                    " more damaged records");
  if (!c.no_table && c.unreadable.empty() && c.index_stale)
    lines.push_back(std::string(PROGRAM_INDEX) +
                    ": missing or out of step with the table (the next change builds it afresh)");
  for (const ProgramFileGap& g : c.missing_files)
    lines.push_back(g.program + ": its file " + (g.file.empty() ? "(none)" : g.file) +
                    " is missing");
  for (const std::string& f : c.orphans)
    lines.push_back(f + ": a program file that no record names");
  return lines;
}

int check_program_library(LibraryCheck* out) {
  LibraryHold hold;
  if (lock_program_library(hold, LibraryUse::read) == LibraryLock::held) return CHECK_HELD;
  bool open = false;
  inspect(out, &open);
  if (open) db_close();
  close_program_library(hold);
  return CHECK_DONE;
}

int repair_program_library(LibraryRepair* out, std::string* why) {
  *out = LibraryRepair{};
  why->clear();
  LibraryHold hold;
  if (lock_program_library(hold, LibraryUse::change) == LibraryLock::held) return CHECK_HELD;
  LibraryCheck c;
  bool open = false;
  inspect(&c, &open);
  if (damaged(c)) {
    const bool replaced = replace_damaged_table(open, out, why);
    if (open && !replaced) db_close();
    if (!replaced) {
      close_program_library(hold);
      return CHECK_FAILED;
    }
  } else if (open) {
    db_close();
  }
  close_program_library(hold);
  if (c.no_table && c.orphans.empty()) return CHECK_DONE;
  // The sound library, opened for a change: the lock on the table now in place, the index
  // built afresh when it is missing or stale, leftovers swept.
  if (!open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES)) {
    *why = "cannot open the repaired library";
    return CHECK_FAILED;
  }
  const int item = db_field("ITEM"), file = db_field("FILE");
  for (const std::string& orphan : c.orphans) {
    const std::string name = orphan_name(orphan);
    const std::string key = program_key(name);
    const int fields[2] = {item, file};
    const char* const texts[2] = {key.c_str(), orphan.c_str()};
    if (db_append(fields, texts, 2) != 0) {
      *why = "cannot take " + orphan + " into the library";
      close_program_library(hold);
      return CHECK_FAILED;
    }
    out->taken_in.push_back({name, orphan});
  }
  close_program_library(hold);
  return CHECK_DONE;
}
