// open_table_and_index and the on-screen report line of the table layer.
#include "library/table_open.h"

#include <cstdio>

#include "platform/dbase/db.h"
#include "platform/host/paths.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"

namespace {

constexpr int REPORT_ROW = 23;
constexpr int REPORT_ATTR = 0x07;  // the console's light grey on black

// What row 23 held before the first report line of an open, so it can be put back once
// the caller's message has been read.
Cell saved_row[SCREEN_COLS];
bool row_saved = false;

std::string with_ndx_extension(const char* name) {
  std::string s = name;
  auto slash = s.find_last_of('/');
  if (s.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) s += ".NDX";
  return s;
}

void restore_report_row() {
  if (!row_saved) return;
  bool was_absolute = absolute_mode();
  set_absolute_mode(true);
  write_cells(REPORT_ROW, 0, saved_row, SCREEN_COLS);
  set_absolute_mode(was_absolute);
  row_saved = false;
}

}  // namespace

void table_report_to_screen(const char* line) {
  bool was_absolute = absolute_mode();
  set_absolute_mode(true);
  if (!row_saved) {
    read_cells(REPORT_ROW, 0, saved_row, SCREEN_COLS);
    row_saved = true;
  }
  char text[SCREEN_COLS + 1];
  std::snprintf(text, sizeof text, "%-80.80s", line);
  print_at(REPORT_ROW, 0, text, REPORT_ATTR);
  set_absolute_mode(was_absolute);
}

void install_table_report_sink() { db_set_report_sink(table_report_to_screen); }

int open_table_and_index(const char* table, const char* index, const char* failure_message) {
  install_table_report_sink();
  row_saved = false;
  bool failed = db_open(table) < 0;
  if (!failed && index) {
    if (file_exists(with_ndx_extension(index))) {
      failed = db_index_open(index) == -1;
      // A damaged index holds nothing the table does not: build it afresh rather than lock
      // the user out of the library until the file is deleted by hand.
      if (failed && db_index_create(index, "ITEM", 0, 0) != -1) {
        failed = false;
        restore_report_row();
      }
    } else {
      failed = db_index_create(index, "ITEM", 0, 0) == -1;
    }
    // Callers end their operation on failure without closing: close here, or every failed
    // attempt would keep a table open until none is left.
    if (failed) db_close();
  }
  if (failed && failure_message) {
    message_box(failure_message, message_lines[MSG_CANNOT_STATUS]);
    restore_report_row();
  }
  row_saved = false;
  return failed ? 0 : 1;
}
