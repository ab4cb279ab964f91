// Delete Program, Insert Program and Clear.
#include "library/maintenance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/draw.h"
#include "editor/undo.h"
#include "library/library_access.h"
#include "library/pick_list.h"
#include "library/program_choice.h"
#include "library/text_file.h"
#include "platform/dbase/db.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/status_line.h"

namespace {

constexpr int LIST_TOP = 5, LIST_LEFT = 28, LIST_BOTTOM = 17, LIST_RIGHT = 57;

int list_attr() { return colour.white * colour.bg; }

// Another live record names the same file (a table made elsewhere): that program keeps it.
bool file_shared(const std::string& name, long recno) {
  for (const NamedFile& n : named_files())
    if (n.recno != recno && !n.deleted && n.file == name) return true;
  return false;
}

// The program's text file goes at once. Only a file of this folder is removed: a FILE text
// is the table's word, and a table may come from anywhere. "" when the file is gone (or was
// none of ours to remove), else why it could not be removed.
std::string remove_program_file(const std::string& name) {
  if (!plain_file_name(name)) return "";
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  if (::unlink(name.c_str()) == 0 || errno == ENOENT) return "";
  return name + ": " + std::strerror(errno);
}

// The list after the highlighted program was deleted: the rows below move up, the next
// program comes into the last row, and the highlight stays on the row, which now shows the
// program that followed (or moves up when the deleted one was the last).
void tidy_list(int* row) {
  const bool was_absolute = absolute_mode();
  set_absolute_mode(true);
  const int item = db_field("ITEM");
  const long deleted = db_recno();
  db_skip(LIST_BOTTOM - *row);
  scroll_rect(*row, LIST_LEFT, LIST_BOTTOM, LIST_RIGHT, 1, list_attr());
  if (db_skip(1) != 3) {
    std::string text = db_field_str(item);
    if (text.size() > size_t(LIST_RIGHT - LIST_LEFT + 1)) text.resize(LIST_RIGHT - LIST_LEFT + 1);
    print_at(LIST_BOTTOM, LIST_LEFT, text.c_str(), list_attr());
    db_go(deleted);
    db_skip(1);
  } else {
    db_go(deleted);
    if (db_skip(1) == 3) {
      db_skip(-1);
      if (*row != LIST_TOP) --*row;
    }
  }
  set_absolute_mode(was_absolute);
}

// Why the last delete failed, when its program's file could not be removed.
std::string delete_failure;

// The current record's program: the record marked deleted, its file removed unless another
// program names it. A file that cannot be removed (a folder that takes no change) keeps its
// record: the program stays whole, and delete_failure says why. The mark comes first, so that
// a crash in between leaves a program file that no record names (which a check finds and a
// repair takes in), never a record without its file. False when there was nothing to
// delete, or the table layer refused (and said why).
bool delete_current() {
  delete_failure.clear();
  const long recno = db_recno();
  // The blank row of an empty list, or one just emptied: nothing to delete.
  if (recno == 0 || db_deleted()) return false;
  const std::string file = without_trailing_blanks(db_field_str(db_field("FILE")));
  const bool shared = file_shared(file, recno);
  if (db_delete(recno) != 0) return false;
  if (!shared) delete_failure = remove_program_file(file);
  if (delete_failure.empty()) return true;
  db_recall(recno);
  return false;
}

void delete_highlighted(int* row) {
  if (delete_current()) {
    tidy_list(row);
  } else if (!delete_failure.empty()) {
    const std::string text = CANNOT_DELETE + ("\n" + delete_failure);
    message_box(text.c_str(), message_lines[MSG_LIBRARY_BOX_STATUS]);
  }
}

}  // namespace

int delete_program() {
  LibraryHold hold;
  if (!open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES)) return 0;
  ScreenCopyPtr copy = save_screen();
  set_help_topic("DELETE");
  const int w = open_window(4, 27, 18, 58, "DELETE PROGRAM", WS_BOX, 0, 0, COLOUR_SET_PLAIN, ' ');
  ShadowSavePtr shadow = draw_shadow(w);
  pick_list_fill("ITEM", LIST_TOP, LIST_LEFT, LIST_BOTTOM, LIST_RIGHT, list_attr());
  int row = LIST_TOP;
  do {
    show_status_entry(MSG_DELETE_STATUS);
    pick_list_step("ITEM", &row, LIST_TOP, LIST_LEFT, LIST_BOTTOM, LIST_RIGHT, list_attr());
    if (last_key == KEY_ENTER) {
      char question[64];
      std::snprintf(question, sizeof question, "%s", DELETE_QUESTION);
      if (ask_yes_no(question)) delete_highlighted(&row);
      last_key = KEY_ENTER;
    }
  } while (last_key != KEY_ESC);
  remove_shadow(w, std::move(shadow));
  if (w >= 0) close_window(w);
  restore_screen(std::move(copy));
  close_program_library(hold);
  return 0;
}

int delete_program_named(const char* name, std::string* why) {
  LibraryHold hold;
  if (!open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES)) return -1;
  int result = 1;
  if (find_program(name)) result = delete_current() ? 0 : -1;
  if (why) *why = delete_failure;
  close_program_library(hold);
  return result;
}

int insert_program() {
  LibraryHold hold;
  if (!open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES)) return 0;
  int result = 0;
  if (choose_program("INSERT PROGRAM", "INSERT")) {
    const std::string name = without_trailing_blanks(db_field_str(db_field("FILE")));
    if (read_text_file(name.c_str(), "Inserting Program......", "Cannot Insert File", TEXT_INSERT))
      result = 16;
  }
  close_program_library(hold);
  return result;
}

void clear_program(EditBuffer* eb) {
  const int w = open_window(8, 16, 14, 63, nullptr, WS_BOX, 0, 0, COLOUR_SET_PLAIN, ' ');
  ShadowSavePtr shadow;
  if (w >= 0) {
    print_at(1, 3, "Do you really want to clear this program?", list_attr());
    print_at(3, 3, "Press <Enter> to clear or <Esc> to cancel.", list_attr());
    shadow = draw_shadow(w);
  }
  do last_key = read_key();
  while (last_key != KEY_ESC && last_key != KEY_ENTER);
  remove_shadow(w, std::move(shadow));
  if (w >= 0) close_window(w);
  if (last_key == KEY_ENTER && eb) {
    edit_buffer_mark_step(eb);  // Clear is one step to undo
    edit_buffer_clear(eb);
    edit_buffer_mark_step(eb);
    text_top(eb);
    redraw_window(eb);
    place_window_cursor(eb);
  }
}
