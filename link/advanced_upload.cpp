// The screens of the advanced upload: the list and help windows, their messages, the keys of
// the selection, the progress box and what the user is told when a reply was cut short.
#include "link/advanced_upload.h"

#include <cstdio>
#include <string>

#include "editor/draw.h"
#include "editor/edit_buffer.h"
#include "editor/editor_screen.h"
#include "editor/typing.h"
#include "link/advanced_upload_fetch.h"
#include "link/line_lost.h"
#include "link/port_check.h"
#include "link/upload.h"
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

constexpr int WINDOW_STYLE = WS_SCREEN_BOX;  // double-line frames
constexpr const char* LIST_TITLE = "Seq. #   Size\xCD";
constexpr const char* LIST_KEYS =
    "Arrows/PgUp/PgDn choose (Home/End, or type a number)  Enter upload  F7-F9  Esc";

const char* const HELP_LINES[16] = {
    " Select the sequence to upload",
    " with up/down arrow keys and",
    " press enter, or press:",
    "",
    " F7 - Upload all sequences",
    "",
    " F8 - Upload all variables",
    "",
    " F9 - Upload all sequences",
    "      and all variables",
    "",
    " Underscores in conditional",
    " statements will be retained,",
    " otherwise replaced with",
    " spaces.  DTXT and \" commands",
    " will need to be touched up.",
};

const char* const INCORRECT_LINES[12] = {
    "- Incorrect -", "device address", "or product", "selection.", "",
    "Only 730, WT,", "and VT have",    "advanced",   "upload.",    "",
    "Press any key", "to continue.",
};

const char* const NO_SEQUENCE_LINES[5] = {
    "No sequences", "defined.", "", "Press any key", "to continue.",
};

// A handle of -1 stands for a window that is not open, so a default Windows can be passed to
// close_windows at any time.
struct Windows {
  int list = -1;
  int help = -1;
};

// Closes in the reverse of the order advanced_upload opens them, help before list, and resets both
// handles to -1 so that a second call does nothing.
void close_windows(Windows& w) {
  if (w.help >= 0) close_window(w.help);
  if (w.list >= 0) close_window(w.list);
  w = Windows{};
}

void show_lines(int window, const char* const* lines, int n) {
  for (int i = 0; i < n; i++)
    if (lines[i][0]) print_in(window, i, 1, lines[i]);
}

// The first entry shown is not stored but follows from the selection: selected 20 on row 12 shows
// entries 8 to 20. list_selection_move and list_selection_find must therefore keep row no greater
// than selected.
void draw_list(int window, const DirectoryReader& d, const ListSelection& s) {
  const int highlight = colour_display ? 0x1F : 0x07;
  const int first = s.selected - s.row;
  for (int row = 0; row < LIST_ROWS; row++) {
    const int entry = first + row;
    // Rows past the last entry are overwritten with 17 blanks, the width of an entry line, or
    // entries from the draw before would stay visible.
    if (entry >= d.count) {
      print_in(window, row, 0, "                 ");
      continue;
    }
    // Each buffer has one byte for the closing NUL: 6 + 1, 5 + 1, and 1 + 6 + 2 + 5 + 3 = 17 plus
    // 1 for the whole line.
    char number[7], size[6], line[18];
    directory_show_word(d.entries[entry].number, 6, number);
    directory_show_word(d.entries[entry].size, 5, size);
    std::snprintf(line, sizeof line, " %s  %s   ", number, size);
    print_in(window, row, 0, line, row == s.row ? highlight : -1);
  }
}

// Why the directory is not shown whole, if it is not.
void show_directory_note(const DirectoryReader& d) {
  // There is one status line, so dropped entries take precedence over a cut line when both
  // happened.
  if (d.entries_dropped)
    show_status("More than 100 sequences: only the first 100 are listed.");
  else if (d.cut)
    show_status("A directory line was longer than the controller's form; it was cut.");
}

bool is_choice(int key) {
  return key == KEY_ESC || key == KEY_ENTER || key == KEY_F7 || key == KEY_F8 || key == KEY_F9;
}

// The progress function is a plain function the fetching calls: it finds its box here.
ProgressBox* active_box = nullptr;
// print_number is given no window here, so the count relies on receive having selected the box
// before the fetching started.
void show_count(long count) {
  if (active_box && active_box->window >= 0) print_number(1, 4, count, "######");
}

// What the user is told after the fetching, when it did not simply succeed.
void report(const FetchResult& r) {
  // No return here: a fetch that filled the text may also have had replies cut short, and those
  // are still reported below.
  if (r.end == FetchEnd::full) buffer_full_message();
  if (r.end == FetchEnd::lost) {
    report_lost_line(r.text_replaced ? kept_bytes(r.count) : KEPT_NOTHING);
    return;
  }
  if (r.end == FetchEnd::aborted) {
    report_upload_stopped(r.text_replaced);
    return;
  }
  // The fetch ran to its end, yet no item brought a first reply byte, so the text was not cleared.
  if (!r.text_replaced) {
    message_box("The controller did not answer.", "The text in the editor is unchanged.");
    return;
  }
  // With three items cut, the first being sequence 7, the line reads "Sequence 7 and 2 more were
  // cut short: what arrived is kept."
  if (r.cut_short > 0) {
    char status[160];  // the status line shows the first 80
    if (r.cut_short == 1)
      std::snprintf(status, sizeof status, "%s was cut short: what arrived is kept.", r.first_cut);
    else
      std::snprintf(status, sizeof status, "%s and %d more were cut short: what arrived is kept.",
                    r.first_cut, r.cut_short - 1);
    message_box("The controller stopped answering.", status);
  }
}

// Runs one fetch with the progress box over the editor. The box is closed and the text redrawn
// before report puts up its messages.
void receive(EditBuffer* eb, const FetchPlan& plan) {
  show_status_entry(MSG_TRANSFER_STATUS);
  ProgressBox box = progress_box_open("       bytes Received....", 0x70);
  // The box is optional: when it does not open, the fetch runs all the same and show_count draws
  // nothing.
  if (box.window >= 0) {
    select_window(box.window);
    print_number(1, 4, 0, "######");
  }
  active_box = &box;
  FetchResult r = fetch_into(eb, plan, show_count);
  // The pointer refers to a local variable, so it is cleared as soon as the fetch is over.
  active_box = nullptr;
  progress_box_close(box);
  // This holds for an aborted or lost fetch too: once the first reply byte came, the old text is
  // gone and the screen must show the new one.
  if (r.text_replaced) {
    text_top(eb);
    redraw_window(eb);
    editor_text_kept();  // as the controller holds it
  }
  report(r);
}

}  // namespace

// Expects count to be at least 1. Keeps selected within the directory and row within the window;
// where only one of the two changes, the list scrolls under the highlight.
void list_selection_move(ListSelection& s, int key, int count) {
  switch (key) {
    case KEY_UP:
      if (s.selected > 0) {
        s.selected--;
        if (s.row > 0) s.row--;
      }
      break;
    case KEY_DOWN:
      if (s.selected < count - 1) {
        s.selected++;
        if (s.row < LIST_ROWS - 1) s.row++;
      }
      break;
    case KEY_PGUP:
      // The row must follow near the top of the list: from entry 20 on row 12 the selection goes
      // to 7, and keeping row 12 would make the first entry shown -5. Row becomes 7 instead, and
      // the list starts at entry 0.
      s.selected = s.selected <= LIST_ROWS - 1 ? 0 : s.selected - LIST_ROWS;
      if (s.selected < LIST_ROWS - 1) s.row = s.selected;
      break;
    case KEY_PGDN:
      // With 30 entries, 10 goes to 23, while 16 and above go to the last, 29. The row can stay,
      // since selected does not get smaller.
      s.selected = s.selected < count - 14 ? s.selected + LIST_ROWS : count - 1;
      break;
    case KEY_HOME:
      s = ListSelection{};
      break;
    case KEY_END:
      if (count > 0) {
        s.selected = count - 1;
        // With 5 entries the last one is on row 4; with 40 it is on the bottom row, 12.
        s.row = count - 1 < LIST_ROWS - 1 ? count - 1 : LIST_ROWS - 1;
      }
      break;
    default:
      break;
  }
}

bool list_selection_find(ListSelection& s, const DirectoryReader& d, const std::string& prefix) {
  for (int i = 0; i < d.count; i++) {
    if (!starts_with_ignoring_case(directory_number_digits(d.entries[i]), prefix)) continue;
    // The row stays unless that would leave blank rows under a full window, or run above the
    // first entry.
    int first = i - s.row;
    // With 40 entries the last full window starts at 27. A match at 35 with row 2 would start at
    // 33, so first becomes 27 and the row 8.
    const int last_first = d.count > LIST_ROWS ? d.count - LIST_ROWS : 0;
    if (first > last_first) first = last_first;
    if (first < 0) first = 0;
    s.selected = i;
    s.row = i - first;
    return true;
  }
  return false;
}

// The finder sees the key first. A changed prefix searches afresh from the first entry, a key that
// ended the prefix is used up, and the rest move the selection.
void list_selection_key(ListSelection& s, FindPrefix& finder, const DirectoryReader& d, int key) {
  switch (finder.take(key)) {
    case FindKey::changed:
      finder.show(list_selection_find(s, d, finder.text()) ? FindResult::found : FindResult::none);
      return;
    case FindKey::ended:
      return;
    case FindKey::other:
      list_selection_move(s, key, d.count);
      return;
  }
}

void advanced_upload(EditBuffer* eb) {
  if (!port_check(0) && !ask_yes_no(message_lines[MSG_ASK_UPLOAD_ANYWAY])) return;
  // F1 on the directory gives the upload's page; the editor's comes back with the editor.
  const std::string topic_before = help_topic();
  set_help_topic(HELP_SCREEN_UPLOAD);
  // The destructor puts the topic back on each way out below. It holds a reference, so
  // topic_before has to be declared before it and outlive it.
  struct TopicBack {
    const std::string& topic;
    ~TopicBack() { set_help_topic(topic.c_str()); }
  } topic_back{topic_before};
  show_status_entry(MSG_TRANSFER_STATUS);
  ScreenCopyPtr copy = save_screen();
  Windows w;
  w.list = open_window(4, 10, 18, 27, LIST_TITLE, WINDOW_STYLE, 0, 0, COLOUR_SET_PLAIN, ' ');
  // Must come before read_directory, which only reads; the reply may already be arriving while the
  // help window is drawn.
  send_directory_request();
  w.help = open_window(4, 38, 21, 71, "UPLOAD", WINDOW_STYLE, 0, 0, COLOUR_SET_PLAIN, ' ');
  if (w.help >= 0) show_lines(w.help, HELP_LINES, 16);
  if (w.list >= 0) select_window(w.list);

  DirectoryReader directory;  // read_directory starts it afresh
  bool aborted = false;
  DirectoryState state = read_directory(directory, &aborted);
  // Checked before the state: a lost line leaves the state at reading, which the next test would
  // present as an incorrect device.
  if (line_lost()) {
    close_windows(w);
    restore_screen(std::move(copy));
    report_lost_line(KEPT_NOTHING);
    return;
  }
  // Esc leaves at once without a message; the other endings explain themselves in the list window
  // and wait for a key.
  if (aborted || state != DirectoryState::complete) {
    if (!aborted && state == DirectoryState::no_sequences)
      show_lines(w.list, NO_SEQUENCE_LINES, 5);
    else if (!aborted)
      show_lines(w.list, INCORRECT_LINES, 12);
    if (!aborted) read_key();
    close_windows(w);
    restore_screen(std::move(copy));
    return;
  }

  // The line is quiet now: the status line tells the keys, or first why the list is short.
  show_status(LIST_KEYS);
  show_directory_note(directory);
  ListSelection s;
  FindPrefix finder;
  int key = 0;
  do {
    if (w.list >= 0) draw_list(w.list, directory, s);
    key = read_key();
    last_key = key;
    list_selection_key(s, finder, directory, key);
    // While a prefix is being typed, the finder's own line stays. Otherwise the key help returns,
    // which also replaces the directory note after the first key.
    if (!finder.active()) show_status(LIST_KEYS);
  } while (!is_choice(key));
  // The editor's screen is back before the fetch, because the progress box opens over it.
  close_windows(w);
  restore_screen(std::move(copy));
  if (key == KEY_ESC) return;

  FetchPlan plan;
  // The plan only points to the directory, a local that lives until receive has returned.
  plan.directory = &directory;
  // Enter passes the entry's index. F7 and F9 take all sequences, F8 none; F9 differs from F7 only
  // in the variables flag below.
  plan.sequence = key == KEY_ENTER                 ? s.selected
                  : key == KEY_F7 || key == KEY_F9 ? FETCH_ALL_SEQUENCES
                                                   : FETCH_NO_SEQUENCES;
  plan.variables = key == KEY_F8 || key == KEY_F9;
  receive(eb, plan);
}
