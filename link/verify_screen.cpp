// Alt-V: the controller's program against the editor's text, and the window of differences.
#include "link/verify_screen.h"

#include <algorithm>
#include <cstdio>

#include "editor/edit_buffer.h"
#include "link/line_lost.h"
#include "link/port_check.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/help_topics.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/status_line.h"

namespace {

// The window's outer bounds; inside, a heading row and a page of rows under it.
constexpr int TOP = 3, LEFT = 2, BOTTOM = 21, RIGHT = 77;
// The rows strictly between the frame's lines are 21 - 3 - 1 = 17; one is the heading, which
// leaves 16 for differences.
constexpr int PAGE = BOTTOM - TOP - 2;
constexpr int LINE_COL = 1, LINE_WIDTH = 6;
// The columns add up to the inner width: 9 + 31 + 2 blanks = 42, and 42 + 31 + 1 = 74 = 77 - 2 -
// 1. A change to one bound or width has to be carried into the others.
constexpr int OURS_COL = 9, THEIRS_COL = 42, COMMAND_WIDTH = 31;
constexpr uint8_t CUT_MARK = 0xAF;  // », where a command is wider than its column

// The progress function is a plain function the transfer calls: it finds its box here.
int progress_window = -1;
// Draws in the selected window, so verify_editor_text selects the box before the fetch; with no
// box open it does nothing.
void show_length(long length) {
  if (progress_window >= 0) print_number(1, 4, length, "######");
}

int list_attr() { return colour.white * colour.bg; }
int highlight_attr() { return colour.white; }

// The result is exactly width characters, which row_text's padding relies on: at width 6,
// "ABCDEFGH" becomes "ABCDE" and the mark. width must be at least 1.
std::string column(const std::string& text, size_t width) {
  if (text.size() <= width) return text + std::string(width - text.size(), ' ');
  return text.substr(0, width - 1) + char(CUT_MARK);
}

// One row of the window: the line, our command, the controller's ("(none)" for a missing one).
std::string row_text(const DifferenceRow& r) {
  char line[24] = "";
  if (r.line > 0) std::snprintf(line, sizeof line, "%*ld", LINE_WIDTH, r.line);
  std::string text = std::string(LINE_COL, ' ') + column(line, LINE_WIDTH);
  text += std::string(OURS_COL - int(text.size()), ' ');
  text += column(r.ours.empty() ? "(none)" : r.ours, COMMAND_WIDTH) + "  ";
  // The count of blanks must not fall below 0; here it is 42 - 42 = 0, since column gives a fixed
  // width.
  text += std::string(THEIRS_COL - int(text.size()), ' ');
  text += column(r.theirs.empty() ? "(none)" : r.theirs, COMMAND_WIDTH) + " ";
  return text;
}

// Rows past the last difference are written as blanks, so nothing of an earlier page stays on the
// screen.
void draw(int window, const std::vector<DifferenceRow>& rows, int first, int selected) {
  const int width = window_inner_cols(window);
  for (int r = 0; r < PAGE; r++) {
    const int i = first + r;
    if (i < int(rows.size()))
      print_line_in(window, r + 1, 0, row_text(rows[size_t(i)]).c_str(),
                    i == selected ? highlight_attr() : list_attr());
    else
      print_line_in(window, r + 1, 0, std::string(size_t(width), ' ').c_str(), list_attr());
  }
}

// Why nothing was compared, in a box; false when something was fetched to compare.
bool not_compared(const ControllerProgram& p) {
  const char* status = message_lines[MSG_BOX_STATUS];
  switch (p.end) {
    case ControllerFetch::done:
      return false;
    case ControllerFetch::lost:
      report_lost_line("Nothing was compared: the text in the editor is unchanged.");
      break;
    case ControllerFetch::stopped:
      message_box("Verify was stopped (Esc): nothing was compared.",
                  "The text in the editor is unchanged.");
      break;
    case ControllerFetch::no_reply:
      message_box("No reply from the controller: nothing was compared.", status);
      break;
    case ControllerFetch::full:
      message_box("The controller holds more than the editor does: nothing was compared.", status);
      break;
    case ControllerFetch::no_directory:
      message_box(
          "No sequence directory came: a wrong device address, or a product without "
          "sequences. Nothing was compared.",
          status);
      break;
    case ControllerFetch::cut_short:
      message_box((p.cut + " was cut short: nothing was compared.").c_str(), status);
      break;
  }
  return true;
}

}  // namespace

// At each draw first <= selected < first + PAGE holds, first being the top row shown. rows must
// not be empty, or last would be -1 and be used as an index.
void show_differences(const std::vector<DifferenceRow>& rows) {
  char status[96];
  std::snprintf(status, sizeof status,
                " %zu command%s differ%s.  Up, Down, PgUp, PgDn, Home, End; Esc closes.",
                rows.size(), rows.size() == 1 ? "" : "s", rows.size() == 1 ? "s" : "");
  show_status(status);
  set_help_topic(HELP_SCREEN_VERIFY);
  Popup popup = popup_open(TOP, LEFT, BOTTOM, RIGHT, "VERIFY", WS_BOX, COLOUR_SET_PLAIN, true);
  if (popup.window < 0) {
    popup_close(popup);
    return;
  }
  std::string heading = std::string(LINE_COL, ' ') + column("  Line", LINE_WIDTH);
  heading += std::string(OURS_COL - int(heading.size()), ' ') + "Editor's command";
  heading += std::string(THEIRS_COL - int(heading.size()), ' ') + "Controller's command";
  print_line_in(popup.window, 0, 0, heading.c_str(), list_attr());
  const int last = int(rows.size()) - 1;
  int first = 0, selected = 0;
  for (;;) {
    draw(popup.window, rows, first, selected);
    last_key = read_key();
    switch (last_key) {
      case KEY_UP:
        selected = std::max(0, selected - 1);
        break;
      case KEY_DOWN:
        selected = std::min(last, selected + 1);
        break;
      case KEY_PGUP:
        selected = std::max(0, selected - PAGE);
        first = std::max(0, first - PAGE);
        break;
      case KEY_PGDN:
        selected = std::min(last, selected + PAGE);
        // The top stops where the last page is full: with 40 rows it goes from 16 to min(24, 32) =
        // 24. A list shorter than a page stays at 0.
        first = std::min(std::max(0, last - PAGE + 1), first + PAGE);
        break;
      case KEY_HOME:
        selected = 0;
        break;
      case KEY_END:
        selected = last;
        break;
      default:
        break;
    }
    if (last_key == KEY_ESC) break;
    // Scrolls just far enough to show the selection: End with 40 rows selects 39 and sets first to
    // 39 - 16 + 1 = 24.
    if (selected < first) first = selected;
    if (selected >= first + PAGE) first = selected - PAGE + 1;
  }
  popup_close(popup);
}

int verify_editor_text(EditBuffer* eb) {
  char anyway[] = "The port check failed.  Verify anyway?";
  // The question is asked only when the port check fails; a no returns before the text is read or
  // the progress box opens.
  if (!port_check(0) && !ask_yes_no(anyway)) return 0;
  const std::vector<ProgramCommand> ours = text_commands(eb, LineNumbering::editor);
  show_status_entry(MSG_TRANSFER_STATUS);
  ProgressBox box = progress_box_open("       bytes Received....", 0x70);
  if (box.window >= 0) select_window(box.window);
  progress_window = box.window;
  const ControllerProgram theirs = fetch_controller_program(show_length);
  // Cleared before the box closes, so that show_length cannot draw for a box that is gone.
  progress_window = -1;
  progress_box_close(box);
  // A fetch that did not end as done is reported here and not compared: the commands it lacks
  // would show up as differences.
  if (!not_compared(theirs)) {
    const std::vector<CommandRun> runs = compare_commands(ours, theirs.commands);
    if (runs.empty()) {
      message_box(CONTROLLER_HOLDS_IT, " No command differs.  Press any key to continue.");
    } else {
      show_differences(difference_rows(ours, theirs.commands, runs));
    }
  }
  // Reached after every outcome of the fetch, to give the status line, the help topic and the
  // selected window back to the editor.
  show_status_entry(MSG_EDITOR_STATUS);
  set_help_topic(HELP_SCREEN_EDITOR);
  if (eb->window >= 0) select_window(eb->window);
  return 0;
}
