// open_table_and_index and the on-screen report line of the table layer.
#include "library/table_open.h"

#include <cstdio>
#include <string>

#include "platform/dbase/db.h"
#include "platform/host/path_kind.h"
#include "platform/host/paths.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"

namespace {

constexpr int REPORT_ROW = 23;
constexpr int REPORT_ATTR = 0x07;  // the console's light grey on black

// What an open leaves for the report sink and for the caller after it: the table layer's
// report lines reach the screen through a sink that has no caller's context.
struct OpenState {
  // What row 23 held before the first report line of an open, so it can be put back once
  // the caller's message has been read.
  Cell saved_row[SCREEN_COLS] = {};
  bool row_saved = false;
  std::string last_report;   // the layer's last report line during an open
  std::string last_problem;  // what the last failed open said
};

OpenState& open_state() {
  static OpenState state;
  return state;
}

std::string with_ndx_extension(const char* name) {
  std::string s = name;
  auto slash = s.find_last_of('/');
  if (s.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) s += ".NDX";
  return s;
}

// Why the open failed, in words for the message box: a folder or a device where a file should
// be, else the layer's own report without its number ("File is not a Database: PROG.DBF").
std::string open_problem(const char* table, const char* index) {
  for (const std::string& path : {std::string(table), index ? with_ndx_extension(index) : ""}) {
    if (path.empty()) continue;
    const std::string problem = path_kind_problem(path.c_str(), path_kind(path.c_str()));
    if (!problem.empty()) return problem;
  }
  const std::string prefix = "Error Number: ";
  const std::string& last_report = open_state().last_report;
  if (last_report.rfind(prefix, 0) != 0) return "";
  const size_t text = last_report.find(' ', prefix.size());
  return text == std::string::npos ? "" : last_report.substr(text + 1);
}

void restore_report_row() {
  OpenState& s = open_state();
  if (!s.row_saved) return;
  bool was_absolute = absolute_mode();
  set_absolute_mode(true);
  write_cells(REPORT_ROW, 0, s.saved_row, SCREEN_COLS);
  set_absolute_mode(was_absolute);
  s.row_saved = false;
}

}  // namespace

void table_report_to_screen(const char* line) {
  OpenState& s = open_state();
  bool was_absolute = absolute_mode();
  set_absolute_mode(true);
  if (!s.row_saved) {
    read_cells(REPORT_ROW, 0, s.saved_row, SCREEN_COLS);
    s.row_saved = true;
  }
  s.last_report = line;
  char text[SCREEN_COLS + 1];
  std::snprintf(text, sizeof text, "%-80.80s", line);
  print_at(REPORT_ROW, 0, text, REPORT_ATTR);
  set_absolute_mode(was_absolute);
}

std::string table_open_problem() { return open_state().last_problem; }

void install_table_report_sink() { db_set_report_sink(table_report_to_screen); }

int open_table_and_index(const char* table, const char* index, const char* failure_message,
                         bool read_only, const char* damage_advice) {
  install_table_report_sink();
  OpenState& s = open_state();
  s.row_saved = false;
  s.last_report.clear();
  bool failed = (read_only ? db_open_read_only(table) : db_open(table)) < 0;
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
  s.last_problem = failed ? open_problem(table, index) : "";
  if (failed && failure_message) {
    const std::string& problem = s.last_problem;
    std::string text = problem.empty() ? failure_message : failure_message + ("\n" + problem);
    const bool damaged =
        s.last_report.rfind("Error Number: " + std::to_string(DB_ERR_SHORT) + " ", 0) == 0 ||
        s.last_report.rfind("Error Number: " + std::to_string(DB_ERR_DAMAGED) + " ", 0) == 0;
    if (damaged && damage_advice) text += "\n" + std::string(damage_advice);
    message_box(text.c_str(), message_lines[MSG_CANNOT_STATUS]);
    restore_report_row();
  }
  s.row_saved = false;
  return failed ? 0 : 1;
}
