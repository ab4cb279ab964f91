// A bar with two pull-downs on the real terminal, laid out and coloured as the main menu is:
// the end-to-end menu test runs it in tmux and reads the screen back, and a person can run it
// to look at the menus. Esc leaves a pull-down, and the bar; Quit leaves too.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/textui/colour_sets.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/menu.h"
#include "platform/textui/terminal.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"

namespace {

// Builds two windows, a bar and two pull-downs, then hands control to run_menu, which calls back
// into the small handlers until the bar is left. The bar's number is shared at file scope because
// paint_bar, installed as a hook, needs it to find the window and the current entry. The product
// flags are tied by address to the radio items, so choosing a product changes them through the
// menu's own link.
int bar = -1;
int product_flags[6] = {1, 0, 0, 0, 0, 0};
const char initials[] = "PFQ";
const char* const names[] = {"Product", "File", "Quit"};

// The hot letters in red on white, the current entry's name lit, as the shell paints its bar.
int paint_bar(MenuRecord&) {
  int w = menu_window(bar);
  // Nothing is painted while the bar has no window or something else is in front of it.
  if (w < 0 || !menu_in_front(bar)) return 0;
  for (int i = 0; i < 3; i++) {
    char c[2] = {initials[i], 0};
    // Skips the blanks that lead each label: two in "  Product" and "  File", one in " Quit".
    print_in(w, 0, menu_item_column(bar, i) + (i == 2 ? 1 : 2), c, 0x74);
  }
  int cur = menu_current_item(bar);
  // Painted after the hot letters, so the lit name also covers its own red initial.
  if (cur >= 0) print_in(w, 0, menu_item_column(bar, cur) + (cur == 2 ? 1 : 2), names[cur], 0x1F);
  return 0;
}

// Keys other than Enter leave the flags alone. On Enter all six are cleared before the chosen one
// is set, so one product at most is marked.
int choose_product(MenuRecord& rec) {
  if (rec.key != KEY_ENTER) return MENU_CHOICE;
  for (int& f : product_flags) f = 0;
  if (int* bound = menu_item_bound(rec.menu, rec.current)) *bound = 1;
  return MENU_CHOICE;
}

int nothing(MenuRecord&) { return 0; }

int quit(MenuRecord& rec) {
  rec.left = true;
  return 0;
}

}  // namespace

int main() {
  std::string error;
  if (!terminal_open(&error)) {
    std::fprintf(stderr, "menu_demo: %s\n", error.c_str());
    return 1;
  }
  display_set_backend(terminal_backend());
  keyboard_attach_terminal(terminal_input_fd(), terminal_read);
  textui_start();

  int background = open_window(0, 0, 23, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_BACKGROUND, 177);
  int status = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
  print_in(background, 0, 0, std::string(80, ' ').c_str(), 0x30);
  print_in(background, 0, 33, "Menu demonstration", 0x30);
  set_message_window(status, 0, 0);
  set_abort_key(KEY_ESC);

  // Defined before the pull-downs, which refer to the style by its name.
  define_menu_style("STDVERT", WS_MENU, -1, 0x70, 0x07, 0x70, 0x70, 0);
  bar = create_bar_menu(1, 0, 80, 5, 0x71, 0x71, 0x71, 0x71);
  // Both pull-downs must exist before the bar's entries are added, since those link to them by
  // number.
  int products = create_pulldown(2, 2, "PRODUCTS", "STDVERT");
  int file = create_pulldown(2, 13, "FILE", "STDVERT");
  add_menu_item(bar, "  Product", 'P', nullptr, menu_submenu(products),
                "Choose the controller family.", "MENU_PRODUCT", MENU_SUBMENU);
  add_menu_item(bar, "  File", 'F', nullptr, menu_submenu(file), "Programs in the library.",
                "MENU_FILE", MENU_SUBMENU);
  add_menu_item(bar, " Quit", 'Q', quit, MenuLink{}, "Leave the demonstration.", "MENU_QUIT",
                MENU_ACTION);

  const char* labels[] = {" QV(A) Indexer/Drive ", " 730 Controller      ",
                          " Tandem 4 / MDR      ", " VT                  ",
                          " WT                  ", " Other               "};
  // Runs parallel to the labels and to product_flags: index 1 is '7', the label " 730 Controller"
  // and the second flag.
  const char hot[] = "Q7TVWO";
  for (int i = 0; i < 6; i++) {
    if (i == 5) add_menu_item(products, "", 0, nullptr, MenuLink{}, nullptr, nullptr, MENU_BLANK);
    std::string description = std::string("Work with the") + labels[i];
    add_menu_item(products, labels[i], hot[i], choose_product, menu_bound(&product_flags[i]),
                  description.c_str(), "MENU_PRODUCT", MENU_RADIO);
  }
  const char* entries[] = {
      " Recall Program ", " Save Program   ", nullptr, " Print          ", nullptr,
      " Export         ", " Import         "};
  for (const char* e : entries) {
    // A null entry stands for a separator line, drawn 16 characters wide like the labels.
    if (!e) {
      add_menu_item(file, std::string(16, char(0xC4)).c_str(), 0, nullptr, MenuLink{}, nullptr,
                    nullptr, MENU_SEPARATOR);
      continue;
    }
    std::string description = std::string("Would run") + e;
    // Every label starts with a blank, so e[1] is its hot letter, 'R' for " Recall Program ".
    add_menu_item(file, e, e[1], nothing, MenuLink{}, description.c_str(), nullptr, MENU_ACTION);
  }
  set_menu_hooks(paint_bar, nullptr);

  run_menu(bar);

  keyboard_detach_terminal();
  textui_end();
  return 0;
}
