// The program library's template copy, its lock and its opening.
#include "library/library_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "library/table_open.h"
#include "platform/dbase/db.h"
#include "platform/host/paths.h"
#include "platform/host/regular_file.h"
#include "platform/host/unique_fd.h"
#include "services/popup.h"

namespace {

int lock_wait_ms = LIBRARY_SCREEN_WAIT_MS;
constexpr int LOCK_POLL_MS = 20;
std::string template_override;
void (*lock_hook)() = nullptr;

std::string template_path() {
  return template_override.empty() ? data_dir() + "/" + PROGRAM_TABLE : template_override;
}

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool template_bytes(std::string& out) {
  return read_regular_file(template_path().c_str(), &out) == 0 && !out.empty();
}

void sleep_ms(int ms) {
  timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool regular_file(const char* name, off_t* size) {
  struct stat st {};
  if (::lstat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = st.st_size;
  return true;
}

// A temporary file of the safe replacement of a file of ours: "." + the file's name + "." and
// six characters (".6B2C4AE5.PRG.E4lip9", ".PROG.DBF.x1Yz0q").
bool temporary_of_ours(const std::string& name) {
  if (name.size() < 9 || name[0] != '.') return false;
  const size_t dot = name.rfind('.');
  if (dot < 2 || name.size() - dot - 1 != 6) return false;
  const std::string base = name.substr(1, dot - 1);
  return program_file_name_of_ours(base) || base == PROGRAM_TABLE || base == PROGRAM_INDEX;
}

}  // namespace

std::string without_trailing_blanks(const char* text) {
  std::string s = text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::vector<NamedFile> named_files() {
  std::vector<NamedFile> files;
  db_scan(
      db_field("FILE"),
      [](long recno, bool deleted, const char* text, void* ctx) {
        static_cast<std::vector<NamedFile>*>(ctx)->push_back(
            {recno, deleted, without_trailing_blanks(text)});
      },
      &files);
  return files;
}

bool program_file_name_of_ours(const std::string& name) {
  if (name.size() != 12 || name.compare(8, 4, ".PRG") != 0) return false;
  for (size_t i = 0; i < 8; i++)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::islower(name[i])) return false;
  return true;
}

// What a save, pack or repair cut short (a crash, a kill) leaves behind: the writer's
// temporary files and an empty program file that no record names. Run with the lock held for
// a change, so no save of another run is half way; a file a record names (deleted records
// too) and every file not named our way stay.
void sweep_library_leftovers() {
  const int file = db_field("FILE");
  if (file < 0) return;
  std::set<std::string> named;
  for (const NamedFile& n : named_files()) named.insert(n.file);
  DIR* dir = ::opendir(".");
  if (!dir) return;
  std::vector<std::string> gone;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    off_t size = 0;
    if (temporary_of_ours(name) && regular_file(name.c_str(), &size))
      gone.push_back(name);
    else if (program_file_name_of_ours(name) && !named.count(name) &&
             regular_file(name.c_str(), &size) && size == 0)
      gone.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : gone) ::unlink(name.c_str());
}

void set_library_lock_wait_ms(int ms) { lock_wait_ms = ms < 0 ? 0 : ms; }

void set_program_table_template(const char* path) { template_override = path ? path : ""; }

void set_library_lock_hook(void (*hook)()) { lock_hook = hook; }

std::string program_key(const std::string& name) {
  std::string key = name;
  for (char& ch : key)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  const size_t width = std::strlen(db_field_str(db_field("ITEM")));
  if (key.size() < width) key.append(width - key.size(), ' ');
  return key;
}

bool find_program(const std::string& name) {
  std::string key = program_key(name);
  if (db_seek(key.c_str()) == 0) return true;
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return db_find_folded(db_field("ITEM"), key.c_str()) == 0;
}

int ensure_program_table() {
  struct stat st {};
  if (::lstat(PROGRAM_TABLE, &st) == 0) return 0;
  if (errno != ENOENT) return -1;
  std::string bytes;
  if (!template_bytes(bytes)) return -1;
  // The copy is made whole under a name of its own and then linked in place: link never
  // replaces, so a library that another run started meanwhile is kept as it is.
  char temp[] = "PROG.DBF.new-XXXXXX";
  UniqueFd fd(::mkostemp(temp, O_CLOEXEC));
  if (!fd) return -1;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok =
      ::fchmod(fd.get(), 0666 & ~mask) == 0 && write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  fd.reset();
  if (ok && ::link(temp, PROGRAM_TABLE) != 0 && errno != EEXIST) ok = false;
  ::unlink(temp);
  if (ok) {
    UniqueFd dir(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
  }
  return ::lstat(PROGRAM_TABLE, &st) == 0 ? 0 : -1;
}

LibraryLock lock_program_library(LibraryHold& hold, LibraryUse use) {
  const int kind = use == LibraryUse::read ? LOCK_SH : LOCK_EX;
  int waited = 0;
  for (;;) {
    UniqueFd fd(::open(PROGRAM_TABLE, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return LibraryLock::unlockable;
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) return LibraryLock::unlockable;
    if (lock_hook) lock_hook();
    if (::flock(fd.get(), kind | LOCK_NB) == 0) {
      // Packing puts a new file in place of the old one: a lock won on the old file after
      // that guards nothing, so take it again on the file the name now gives.
      struct stat now {};
      if (::stat(PROGRAM_TABLE, &now) == 0 && now.st_dev == held.st_dev &&
          now.st_ino == held.st_ino) {
        hold.lock = std::move(fd);
        return LibraryLock::taken;
      }
      continue;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return LibraryLock::unlockable;
    if (waited >= lock_wait_ms) return LibraryLock::held;
    sleep_ms(LOCK_POLL_MS);
    waited += LOCK_POLL_MS;
  }
}

bool open_program_library(LibraryHold& hold, const char* failure_message, LibraryUse use) {
  close_program_library(hold);
  // A reader makes no library where there is none; the table layer then says what is missing.
  const bool table_there =
      use == LibraryUse::read ? file_exists(PROGRAM_TABLE) : ensure_program_table() == 0;
  if (table_there && lock_program_library(hold, use) == LibraryLock::held) {
    message_box(LIBRARY_IN_USE, LIBRARY_IN_USE_STATUS);
    return false;
  }
  // Without a table (no template, or something else under its name) the table layer's own
  // report and the caller's message say what is wrong.
  if (!open_table_and_index(PROGRAM_TABLE, PROGRAM_INDEX, failure_message, use == LibraryUse::read,
                            LIBRARY_DAMAGE_ADVICE)) {
    close_program_library(hold);
    return false;
  }
  hold.table_open = true;
  // Leftovers are swept only under the lock for a change: without it another run may be
  // saving. The table is fresh, with no filter yet: deleted records are seen too.
  if (hold.lock && use == LibraryUse::change) sweep_library_leftovers();
  db_set_filter(db_deleted);
  return true;
}

void close_program_library(LibraryHold& hold) {
  if (hold.table_open) db_close();
  hold.table_open = false;
  if (hold.lock) ::flock(hold.lock.get(), LOCK_UN);
  hold.lock.reset();
}
