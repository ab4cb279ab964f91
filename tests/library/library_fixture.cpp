// The library fixture.
#include "tests/library/library_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "editor/editor_screen.h"
#include "library/library_access.h"
#include "library/library_check.h"
#include "library/recall_save.h"
#include "platform/dbase/db.h"
#include "platform/host/disk.h"
#include "platform/host/file_replace.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "services/messages.h"
#include "services/program_name.h"
#include "tests/support/file_probe.h"
#include "tests/support/screen_probe.h"

// Gives each test a fresh folder under /tmp as its current directory, so the relative names used
// by the helpers all resolve there. SetUp also runs the editor screen once, because the buffer
// that the text helpers fill and read exists only after that. The save helper scripts keys and
// then runs the real save, while the row and file helpers look at what reached the disk. The kill
// helper forks, so a step hook can end the child by SIGKILL while the test goes on to inspect the
// folder.
void LibraryTest::SetUp() {
  ScreenTest::SetUp();
  for (int n : {37, 46, 47, 53})
    std::snprintf(message_lines[n], sizeof message_lines[n], "entry %d Press any key to continue.",
                  n);
  // mkdtemp overwrites the X's in place, so the template has to be a writable array.
  char tmpl[] = "/tmp/library-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = tmpl;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  old_cwd_ = cwd;
  ASSERT_EQ(chdir(dir.c_str()), 0);
  db_init();
  set_program_table_template(WB_BINARY_DIR "/share/workbench/PROG.DBF");
  set_library_lock_wait_ms(100);
  // The editor screen makes the EditBuffer and its work area on its first entry.
  script({});
  editor_screen();
  extra_escapes = 0;
  eb = editor_buffer();
  ASSERT_NE(eb, nullptr);
  // The editor's F4 runs the FILE menu with Esc as the abort key.
  set_abort_key(KEY_ESC);
  set_key_filter(key_trap_dispatch);  // as start-up installs it: the form key traps work
}

void LibraryTest::TearDown() {
  db_close_all();
  set_free_space_source(nullptr);
  set_replace_fault_hook(nullptr);
  set_save_step_hook(nullptr);
  set_program_table_template(nullptr);
  set_library_lock_wait_ms(2000);
  // The process leaves the folder before remove_all deletes it; later tests would otherwise start
  // in a directory that no longer exists.
  EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
  std::filesystem::remove_all(dir);
  ScreenTest::TearDown();
}

void LibraryTest::set_text(const std::string& t) { fill_text(eb, t); }

std::string LibraryTest::text() const {
  return std::string(reinterpret_cast<const char*>(eb->text()), eb->length);
}

// Deleted records are returned too, with their flag set, so callers filter them. A table that
// cannot be opened gives an empty list.
std::vector<LibraryRow> LibraryTest::rows() {
  std::vector<LibraryRow> out;
  if (db_open("PROG.DBF") < 0) return out;
  const int item = db_field("ITEM"), file = db_field("FILE");
  for (long r = 1; r <= db_count(); r++) {
    db_go(r);
    out.push_back({db_field_str(item), db_field_str(file), db_deleted() == 1});
  }
  db_close();
  for (LibraryRow& row : out) {
    while (!row.item.empty() && row.item.back() == ' ') row.item.pop_back();
    while (!row.file.empty() && row.file.back() == ' ') row.file.pop_back();
  }
  return out;
}

void LibraryTest::write_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

void LibraryTest::save_as(const std::string& name, std::vector<Step> after) {
  clear_program_name();
  std::vector<Step> steps = keys_of(name);
  steps.push_back(key(KEY_ENTER));
  steps.insert(steps.end(), after.begin(), after.end());
  script(steps);
  EXPECT_EQ(save_program(), 0);
  // A leftover key means the save asked for less than the test scripted.
  EXPECT_EQ(steps_left(), 0u);
}

std::vector<std::string> LibraryTest::list_rows() {
  std::vector<std::string> out;
  for (int r = 5; r <= 17; r++) {
    std::string s = screen_text(r, 28, 30);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // Blank rows are kept as "", so the result has 13 entries and index 0 is screen row 5.
    out.push_back(s);
  }
  return out;
}

std::string bytes_of(const std::string& path) { return file_contents(path); }

std::vector<std::string> program_files() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().extension() == ".PRG") out.push_back(e.path().filename().string());
  // Directory iteration has no fixed order; sorting makes results comparable.
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

const char* kill_step = nullptr;
int kill_after = 0;
void kill_at_step(const char* step) {
  // The countdown moves only on a matching name: with kill_after 1, the first match lowers it to 0
  // and the second raises the signal.
  if (kill_step && std::strcmp(step, kill_step) == 0 && kill_after-- == 0) raise(SIGKILL);
}
int kill_in_writer(const char* step) {
  kill_at_step(step);
  return 0;
}

}  // namespace

bool killed_at(const char* step, int after, const std::function<void()>& fn) {
  kill_step = step;
  kill_after = after;
  // Pending stdio output would otherwise be copied into the child and could be written twice.
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // The hooks are set after the fork, so the parent's stay as they were.
    set_replace_fault_hook(kill_in_writer);
    db_set_step_hook(kill_at_step);
    set_repair_step_hook(kill_at_step);
    fn();
    // _exit keeps the child from returning into the test runner or running its exit handlers.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  kill_step = nullptr;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
