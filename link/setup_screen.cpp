// The Set-Up form: a fixed window of 19 text lines; the current item's label is lit, Enter
// steps its value, Up/Down move (wrapping), Left/Right leave and hand the key to the main
// menu, Esc leaves and recomputes the derived values. Under the form, what COM1 and COM2 stand
// for (a device or a network port's URL), the chosen one lit.
#include "link/setup_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "editor/editor_screen.h"
#include "link/port_check.h"
#include "platform/serial/serial.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/help_topics.h"
#include "services/message_entries.h"
#include "services/popup.h"
#include "services/settings.h"
#include "services/status_line.h"

namespace {

// Each row is 28 columns wide, borders included, to fill the window setup_screen opens (columns 26
// to 53). The bytes from \xB3 up are line-drawing characters of the PC character set. Item rows
// and separators alternate from row 3 on, which item_row relies on.
const char* const form_lines[19] = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xBB",
    "\xBA          SET-UP          \xBA",
    "\xCC\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xB9",
    "\xBA   EDITOR SIZE   \xB3        \xBA",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xB6",
    "\xBA    BAUD RATE    \xB3        \xBA",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xB6",
    "\xBA    DATA BITS    \xB3        \xBA",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xB6",
    "\xBA    PARITY       \xB3        \xBA",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xB6",
    "\xBA    STOP BITS    \xB3        \xBA",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xB6",
    "\xBA    COM1/COM2    \xB3        \xBA",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xB6",
    "\xBA  DEVICE ADDRESS \xB3        \xBA",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xB6",
    "\xBA        CHECK OUT         \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xBC",
};

// The same text as in form_lines, without the borders, so that a label can be lit or dimmed in
// place from column 1. The order must match the cases of item().
const char* const item_labels[8] = {
    "   EDITOR SIZE   ", "    BAUD RATE    ", "    DATA BITS    ", "    PARITY       ",
    "    STOP BITS    ", "    COM1/COM2    ", "  DEVICE ADDRESS ", "        CHECK OUT         ",
};

const char* const size_labels[] = {"   16K  ", "   32K  ", "   48K  ", "   64K  "};
const char* const baud_labels[] = {"   300  ", "  1200  ", "  2400  ", "  4800  ",
                                   "  9600  ", " 19200  ", " 38400  "};
const char* const data_labels[] = {"   7    ", "   8    "};
const char* const parity_labels[] = {"  NONE  ", "   ODD  ", "  EVEN  "};
const char* const stop_labels[] = {"   1    ", "   2    "};
const char* const port_labels[] = {"  COM1  ", "  COM2  "};
const char* const address_labels[] = {
    "   1    ", "   2    ", "   3    ", "   4    ", "   5    ", "   6    ", "   7   ", "   8   ",
    "   9    ", "   10   ", "   11   ", "   12   ", "   13   ", "   14   ", "   15  ", "   16  "};

// Ties a form row to its setting: *value is an index into labels, not the quantity itself. A
// baud_rate of 4 means 9600, and an address of 0 is shown as 1.
struct Item {
  int* value;
  int count;
  const char* const* labels;
};

// CHECK OUT, item 7, has no setting and gets a null value, so callers test value before using it.
Item item(int i) {
  switch (i) {
    case 0:
      return {&settings.editor_size, 4, size_labels};
    case 1:
      return {&settings.baud_rate, 7, baud_labels};
    case 2:
      return {&settings.data_bits, 2, data_labels};
    case 3:
      return {&settings.parity, 3, parity_labels};
    case 4:
      return {&settings.stop_bits, 2, stop_labels};
    case 5:
      return {&settings.com_port, 2, port_labels};
    case 6:
      return {&settings.address, 16, address_labels};
    default:
      return {nullptr, 0, nullptr};
  }
}

// A separator row lies between items: item 0 is on row 3, item 7 on row 17.
int item_row(int i) { return 3 + 2 * i; }

// Column 19 is the first cell after the left border, the 17 columns of label and the divider.
void show_value(int window, int i, int attr) {
  Item it = item(i);
  if (!it.value) return;
  print_in(window, item_row(i), 19, setup_value_label(i, *it.value), attr);
}

// Rows 22 and 23 under the form, centred on it: "COM1  /dev/ttyS0", "COM2  rfc2217://host:2217".
constexpr int PATHS_TOP = 22, PATHS_MOST = 72;

// The text around the path takes 8 columns, so a path of up to 64 characters is shown whole. One
// of 65 is cut to 61 plus the dots, which makes the line exactly PATHS_MOST wide.
std::string port_path_line(int port) {
  std::string path = serial_port_path(port);
  if (path.size() > PATHS_MOST - 8) path = path.substr(0, PATHS_MOST - 11) + "...";
  return " COM" + std::to_string(port + 1) + "  " + path + " ";
}

// At least as wide as the form, and at most 72, since port_path_line cuts longer paths.
int port_paths_width() {
  const size_t longest = std::max(port_path_line(0).size(), port_path_line(1).size());
  return std::max(28, int(longest));
}

// With the least width, 28, left is 26 and the pane lines up with the form; with 72 it spans
// columns 4 to 75.
int open_port_paths() {
  const int width = port_paths_width();
  const int left = 40 - width / 2;
  return open_window(PATHS_TOP, left, PATHS_TOP + 1, left + width - 1, nullptr, WS_PANE, 0, 0,
                     COLOUR_SET_PLAIN, ' ');
}

// Both rows are repainted and padded to the full width, so the highlight covers the whole row and
// the one on the port chosen before is cleared.
void show_port_paths(int window, int chosen, int normal, int lit) {
  for (int port = 0; port < 2; port++) {
    std::string line = port_path_line(port);
    line.resize(size_t(port_paths_width()), ' ');
    print_in(window, port, 0, line.c_str(), port == chosen ? lit : normal);
  }
}

// Whether the editor may become `size`: yes when it holds the text, or the user agrees that it
// cuts it (the editor then cuts it on its next entry, as agreed).
bool size_may_cut_text(int size) {
  // Sizes are compared as capacities in bytes. A cut already agreed to is not asked about again; a
  // new agreement is recorded by editor_allow_cut, and the text itself is not touched here.
  const uint16_t capacity = capacity_for_size(size);
  if (editor_text_fits(capacity) || editor_cut_allowed(capacity)) return true;
  char question[100];
  std::snprintf(question, sizeof question,
                "The text holds %zu bytes: a smaller editor cuts it. Change anyway?",
                editor_text_length());
  if (!ask_yes_no(question)) return false;
  editor_allow_cut(capacity);
  return true;
}

}  // namespace

// An index outside the item's range shows the first label: baud index 9 gives the label for 300.
// An item without a setting gives an empty string.
const char* setup_value_label(int i, int index) {
  Item it = item(i);
  if (!it.value) return "";
  if (index < 0 || index >= it.count) index = 0;
  return it.labels[index];
}

// Every accepted step is written to settings at once, so leaving with Esc does not undo the
// changes.
int setup_screen() {
  const int normal = colour.white * colour.bg;
  const int lit = colour.white;
  const int bright = colour.white + colour.bright;
  set_help_topic(HELP_SCREEN_SETUP);
  int w = open_window(3, 26, 21, 53, nullptr, WS_PANE, 0, 0, COLOUR_SET_PLAIN, ' ');
  if (w < 0) return 0;
  for (int r = 0; r < 19; r++) print_in(w, r, 0, form_lines[r], normal);
  for (int i = 0; i < 7; i++) show_value(w, i, normal);
  // The pane with the port paths is optional: if it cannot be opened, the form works without it.
  const int paths = open_port_paths();
  if (paths >= 0) show_port_paths(paths, settings.com_port, normal, lit);

  int current = 0;
  for (;;) {
    print_in(w, item_row(current), 1, item_labels[current], lit);
    // The status entries must follow one another in the order of the items, CHECK OUT included.
    show_status_entry(MSG_SETUP_ROW_STATUS + current);
    show_value(w, current, bright);
    last_key = read_key();
    while (last_key == KEY_ENTER) {
      if (current == 7) {
        // The check reads settings itself, so values stepped a moment ago are tested without
        // leaving the form first.
        port_check(1);
      } else {
        Item it = item(current);
        // Steps past the last choice to the first: baud index 6 gives 7 % 7 = 0. A negative stored
        // value can leave a negative remainder, which the next line turns into 0.
        int next = int((*it.value + 1) % it.count);
        if (next < 0) next = 0;
        // Only the editor size can be refused. The step from 64K wraps to 16K, so it may ask; a
        // refusal keeps 64K, and the next Enter proposes 16K again.
        if (current != 0 || size_may_cut_text(next)) *it.value = next;
        show_value(w, current, bright);
        if (current == 5 && paths >= 0) show_port_paths(paths, settings.com_port, normal, lit);
      }
      last_key = read_key();
    }
    show_value(w, current, normal);
    print_in(w, item_row(current), 1, item_labels[current], normal);
    // A key that matches no branch changes nothing: the loop lights the same item again and waits.
    if (last_key == KEY_UP) {
      current = current == 0 ? 7 : current - 1;
    } else if (last_key == KEY_DOWN) {
      current = current == 7 ? 0 : current + 1;
    } else if (last_key == KEY_LEFT || last_key == KEY_RIGHT) {
      push_key(last_key);
      break;
    } else if (last_key == KEY_ESC) {
      // A size chosen and left with Left or Right takes effect only now, maybe over a text
      // that has grown since: asked again unless agreed for this text.
      if (capacity_for_size(settings.editor_size) != editor_capacity &&
          !size_may_cut_text(settings.editor_size)) {
        // After a refusal the setting goes back to the size in force, and this must happen before
        // compute_editor_capacity runs. A negative result means no size matches, and the setting
        // is left alone.
        const int size = size_for_capacity(editor_capacity);
        if (size >= 0) settings.editor_size = size;
      }
      compute_editor_capacity();
      compute_device_address();
      break;
    }
  }
  if (paths >= 0) close_window(paths);
  close_window(w);
  return 0;
}
