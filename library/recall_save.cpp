// Recall Program and Save Program.
#include "library/recall_save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "editor/editor_screen.h"
#include "library/library_access.h"
#include "library/pick_list.h"
#include "library/program_choice.h"
#include "library/text_file.h"
#include "platform/dbase/db.h"
#include "platform/host/disk.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/form.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/program_name.h"
#include "services/status_line.h"

namespace {

constexpr int NAME_FIELD_FLAGS = 2176;

SaveStepHook step_hook = nullptr;
void step(const char* name) {
  if (step_hook) step_hook(name);
}

int list_attr() { return colour.white * colour.bg; }

// A name that names a file already, or that a record names: deleted programs too, since their
// files go at once and their records only at the pack.
bool file_name_taken(const std::string& name, const std::set<std::string>& named) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 || errno != ENOENT) return true;
  return named.count(name) != 0;
}

// What made the last save fail, for the message (empty: the step said it itself).
std::string save_failure;

void could_not_save() {
  const std::string text =
      save_failure.empty() ? COULD_NOT_SAVE : COULD_NOT_SAVE + ("\n" + save_failure);
  message_box(text.c_str(), message_lines[MSG_LIBRARY_BOX_STATUS]);
}

// The library's files are replaced whole or not at all, and the lock is not held through the
// "Finished" message: the caller shows it once the lock is given up.
int write_program(const std::string& file) {
  save_failure.clear();
  TextWrite how;
  how.in_place_allowed = false;
  how.finished_message = false;
  how.why = &save_failure;
  const int written = write_text_file(file.c_str(), "Saving program......", nullptr, how);
  if (written != TEXT_NOT_WRITTEN) save_failure.clear();
  if (!save_failure.empty()) save_failure = file + ": " + save_failure;
  return written;
}

// A new program: its text file first, then the record that names it, written whole (name and
// file together), so that no crash leaves a record without its name or a name without its
// program.
int save_new(int item, int file, const std::string& key) {
  const std::string name = new_program_file_name();
  const int written = write_program(name);
  if (written == TEXT_NO_SPACE) return SAVE_NO_SPACE;
  if (written != TEXT_WRITTEN) return could_not_save(), SAVE_FAILED;
  step("file");
  const int fields[2] = {item, file};
  const char* const texts[2] = {key.c_str(), name.c_str()};
  if (db_append(fields, texts, 2) != 0) {
    ::unlink(name.c_str());
    return could_not_save(), SAVE_FAILED;
  }
  return SAVE_DONE;
}

// A program that exists: its file is swapped whole for the new text; the record stays.
int save_replacing(int file, long recno) {
  std::string name = without_trailing_blanks(db_field_str(file));
  if (plain_file_name(name)) {
    const int written = write_program(name);
    if (written == TEXT_WRITTEN) step("file");
    if (written == TEXT_NO_SPACE) return SAVE_NO_SPACE;
    if (written != TEXT_WRITTEN) return could_not_save(), SAVE_FAILED;
    return SAVE_DONE;
  }
  // A record without a usable file name (a table made elsewhere): the text gets a new file,
  // and the record names it once it is whole.
  name = new_program_file_name();
  const int written = write_program(name);
  if (written == TEXT_NO_SPACE) return SAVE_NO_SPACE;
  if (written != TEXT_WRITTEN) return could_not_save(), SAVE_FAILED;
  if (db_replace(file, recno, name.c_str()) != 0) {
    ::unlink(name.c_str());
    return could_not_save(), SAVE_FAILED;
  }
  return SAVE_DONE;
}

// The name in the editor's field as Save stores it: letters in upper case.
void upper_case_program_name() {
  for (char* p = current_program_name; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
}

// replace: 1 replaces a program of that name, 0 leaves it (SAVE_EXISTS), -1 asks the user.
int store_program(int replace) {
  const int item = db_field("ITEM");
  const int file = db_field("FILE");
  save_failure.clear();
  if (item < 0 || file < 0 || !editor_buffer()) return could_not_save(), SAVE_FAILED;
  upper_case_program_name();
  if (find_program(current_program_name)) {
    const long recno = db_recno();
    if (replace == 0) return SAVE_EXISTS;
    char question[64];
    std::snprintf(question, sizeof question, "%s", REPLACE_QUESTION);
    if (replace < 0 && !ask_yes_no(question)) return SAVE_EXISTS;
    db_go(recno);
    return save_replacing(file, recno);
  }
  return save_new(item, file, program_key(current_program_name));
}

}  // namespace

void set_save_step_hook(SaveStepHook hook) { step_hook = hook; }

std::vector<std::string> new_program_file_names(size_t n) {
  // The records are read once: after an import the clock's next names may all be taken.
  std::set<std::string> named;
  for (const NamedFile& f : named_files()) named.insert(f.file);
  std::vector<std::string> names;
  names.reserve(n);
  unsigned long seconds = static_cast<unsigned long>(std::time(nullptr));
  while (names.size() < n) {
    char name[32];
    std::snprintf(name, sizeof name, "%lX.PRG", seconds++);
    if (!file_name_taken(name, named)) names.push_back(name);
  }
  return names;
}

std::string new_program_file_name() { return new_program_file_names(1)[0]; }

int recall_program() {
  LibraryHold hold;
  if (!open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES)) return 0;
  int result = 0;
  if (choose_program("RECALL PROGRAM", "RECALL")) {
    std::snprintf(current_program_name, sizeof current_program_name, "%s",
                  db_field_str(db_field("ITEM")));
    const std::string name = without_trailing_blanks(db_field_str(db_field("FILE")));
    if (read_text_file(name.c_str(), "Recalling Program......", "Cannot Recall File", TEXT_REPLACE))
      result = 16;
    last_key = KEY_ENTER;
  }
  close_program_library(hold);
  return result;
}

int save_program() {
  LibraryHold hold;
  if (!open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES)) return 0;
  ScreenCopyPtr copy = save_screen();
  const int64_t free_bytes = free_disk_space(".");
  const EditBuffer* eb = editor_buffer();
  const int64_t size = int64_t(eb ? eb->length : 0) + SPACE_MARGIN;
  set_help_topic("SAVE");
  const int w = open_window(6, 9, 12, 72, "SAVE PROGRAM", WS_FORM_BOX, 0, 0, COLOUR_SET_PLAIN, ' ');
  ShadowSavePtr shadow = draw_shadow(w);
  bool saved = false;
  if (w >= 0) {
    print_at(1, 8, "Program's name:", list_attr());
    print_at(3, 2, "File size:        bytes  Free disk space:            bytes", list_attr());
    print_number(3, 13, size, "######");
    print_number(3, 44, free_bytes < 0 ? 0 : free_bytes, "##########");
    // The field edits the program's name in place; only a save that is done keeps the edit.
    char old_name[sizeof current_program_name];
    std::memcpy(old_name, current_program_name, sizeof old_name);
    // One form for every round, so that a name the user began to edit stays his to edit.
    Form form;
    form_field(form, 1, 24, current_program_name, "XXXXXXXXXXXX",
               message_lines[MSG_SAVE_FIELD_HELP], nullptr, colour.white, list_attr(),
               NAME_FIELD_FLAGS);
    for (;;) {
      last_key = 0;
      trap_form_keys();
      const int ended = read_form(form);
      release_form_keys();
      if (last_key == KEY_ENTER) {
        saved = store_program(-1) == SAVE_DONE;
        break;
      }
      // Up, Down, Left, Right and End go back to the name; anything else ends Save.
      if (ended < 0 || last_key == KEY_ESC || last_key == 0) break;
    }
    if (!saved) std::memcpy(current_program_name, old_name, sizeof old_name);
  }
  remove_shadow(w, std::move(shadow));
  if (w >= 0) close_window(w);
  restore_screen(std::move(copy));
  close_program_library(hold);
  if (saved) timed_message(WRITE_FINISHED, 1);
  return 0;
}

int save_program_named(const char* name, int replace) {
  LibraryHold hold;
  if (!open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES)) return SAVE_FAILED;
  std::snprintf(current_program_name, sizeof current_program_name, "%s", name);
  const int result = store_program(replace);
  close_program_library(hold);
  return result;
}
