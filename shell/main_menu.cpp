// The main menu and its hooks.
#include "shell/main_menu.h"

#include <cstring>
#include <string>

#include "link/setup_screen.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/help_topics.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/settings.h"
#include "services/status_line.h"
#include "shell/simulator_launch.h"
#include "shell/startup.h"

// The three menus of the main screen, built once at start-up: program-wide toolkit handles.
int main_bar_menu = -1;
int products_menu = -1;
// No entry of the bar opens this one: it is built with the others, but the editor runs it.
int file_menu = -1;

namespace {

// These three tables go by item number and must keep the order in which build_main_menus adds the
// bar's entries. The columns are where the first letters stand: "  Product" fills columns 0 to 8,
// two stay free, "  Editor" starts at 11, and so its E is at 13. A changed label moves all columns
// after it.
const char bar_initials[6] = {'P', 'E', 'T', 'S', 'K', 'Q'};
const int bar_initial_columns[6] = {2, 13, 23, 44, 54, 74};
const char* const bar_names[6] = {"Product", "Editor",          "Terminal Emulator",
                                  "Set-Up",  "KT610 Simulator", "Quit"};

// The subsystems' actions, wired in by start-up (set_main_action): the menus are built before.
MenuCallback actions[ACTION_COUNT];

// Each entry calls through the table, so that an action can join after the menus are built.
template <MainAction A>
int run_action(MenuRecord& menu) {
  // The slot is read at each call, not when the menu is built. An action that has not been set
  // does nothing and returns 0.
  return actions[A] ? actions[A](menu) : 0;
}

// These three are known at build time and so need no slot in the table.
int setup_action(MenuRecord&) { return setup_screen(); }
int simulator_action(MenuRecord&) { return simulator_launch(); }
int quit_action(MenuRecord&) { return quit_program(); }

}  // namespace

// May be called before or after the menus are built, and a later call replaces the earlier one.
// The action is used as an index, so it must be below ACTION_COUNT.
void set_main_action(MainAction action, MenuCallback callback) { actions[action] = callback; }

int bar_paint_hook(MenuRecord&) {
  // While the editor runs FILE the bar is not on the screen: its row is the editor's.
  if (!menu_in_front(main_bar_menu)) return 0;
  int w = menu_window(main_bar_menu);
  if (w < 0) return 0;
  // An attribute is background times colour.bg plus foreground: with white 7, bg 16 and red 4 it
  // is 7 * 16 + 4 = 116, red on white. Without colour, the initials are bright and the current
  // entry is reversed.
  int hot = colour_display ? colour.white * colour.bg + colour.red : colour.white + colour.bright;
  int lit = colour_display ? colour.blue * colour.bg + colour.white + colour.bright
                           : colour.white * colour.bg;
  for (int i = 0; i < 6; i++) {
    char initial[2] = {bar_initials[i], 0};
    print_in(w, 0, bar_initial_columns[i], initial, hot);
  }
  // Painted after the initials, so that the current entry's whole name, first letter included,
  // ends in the lit colour. The range test covers a bar without a current item.
  int current = menu_current_item(main_bar_menu);
  if (current >= 0 && current < 6)
    print_in(w, 0, bar_initial_columns[current], bar_names[current], lit);
  return 0;
}

int menu_key_hook(MenuRecord& menu) {
  // Small letters become capitals before any comparison, as the hot keys are capitals: 'q', 113,
  // becomes 81, 'Q'.
  if (menu.key < 128 && menu.key >= 'a' && menu.key <= 'z') menu.key -= 'a' - 'A';
  if (menu.hanging) {
    if (menu.key == KEY_ESC) {
      menu.left = true;
      return 1;
    }
    if (menu.key == KEY_SPACE) return 1;
    // The pull-down closes and the arrow is pushed back, so that the bar reads it next and moves
    // to the neighbouring entry.
    if (menu.key == KEY_LEFT || menu.key == KEY_RIGHT) {
      menu.left = true;
      push_key(menu.key);
      return 1;
    }
  }
  // The letter itself goes on to the menu, since 0 is returned, and the pushed Enter follows it.
  // Key 0 is kept out because strchr would find it as the string's ending zero.
  if (menu.menu == main_bar_menu && menu.key < 128 && menu.key > 0 &&
      std::strchr("PETSCQ", menu.key))
    push_key(KEY_ENTER);
  return 0;
}

int product_callback(MenuRecord& menu) {
  if (menu.key != KEY_ENTER) return MENU_CHOICE;
  // The address of the entry's flag, bound in build_main_menus. Keys other than Enter, and entries
  // with nothing bound, leave the settings alone.
  int* chosen = menu_item_bound(menu.menu, menu.current);
  if (!chosen) return MENU_CHOICE;
  // All flags are cleared before the chosen one is set, which keeps exactly one product on. The
  // order matters, since chosen points into this same array. The line width is worked out only
  // once the new choice stands.
  for (int& flag : settings.product_flags) flag = 0;
  *chosen = 1;
  compute_line_width();
  return MENU_CHOICE;
}

// Order counts here: the STDVERT style is defined before the pull-downs that name it, and
// products_menu must have its handle before the bar's first entry refers to it.
void build_main_menus() {
  const int W = colour.white, BG = colour.bg;
  define_menu_style("STDVERT", WS_MENU, -1, W * BG, W, W * BG, W * BG, 0);
  int bar_attr = colour_display ? W * BG + colour.blue : W;
  main_bar_menu =
      create_bar_menu(1, 0, 80, COLOUR_SET_BACKGROUND, bar_attr, bar_attr, bar_attr, bar_attr);
  file_menu = create_pulldown(4, 39, "FILE", "STDVERT");
  products_menu = create_pulldown(2, 2, "PRODUCTS", "STDVERT");

  const char* d2 = message_lines[MSG_MAIN_BAR_HELP];
  add_menu_item(main_bar_menu, "  Product", 'P', nullptr, menu_submenu(products_menu), d2,
                HELP_MENU_PRODUCT, MENU_SUBMENU);
  add_menu_item(main_bar_menu, "  Editor", 'E', run_action<ACTION_EDITOR>, {}, d2, HELP_MENU_EDITOR,
                MENU_ACTION);
  add_menu_item(main_bar_menu, "  Terminal Emulator", 'T', run_action<ACTION_TERMINAL>, {}, d2,
                HELP_MENU_TERMINAL, MENU_ACTION);
  add_menu_item(main_bar_menu, "  Set-Up", 'S', setup_action, {}, d2, HELP_MENU_SETUP, MENU_ACTION);
  add_menu_item(main_bar_menu, "  KT610 Simulator  ", 'K', simulator_action, {}, d2,
                HELP_MENU_SIMULATOR, MENU_ACTION);
  add_menu_item(main_bar_menu, " Quit", 'Q', quit_action, {}, d2, HELP_MENU_QUIT, MENU_ACTION);

  struct Product {
    const char* label;
    int hot;
    int flag;
    int description;
  } products[] = {
      {" QV(A) Indexer/Drive ", 'Q', PRODUCT_QV, MSG_PRODUCT_QV_HELP},
      {" 730 Controller      ", '7', PRODUCT_730, MSG_PRODUCT_730_HELP},
      {" Tandem 4 / MDR      ", 'T', PRODUCT_TANDEM, MSG_PRODUCT_TANDEM_HELP},
      {" VT                  ", 'V', PRODUCT_VT, MSG_PRODUCT_VT_HELP},
      {" WT                  ", 'W', PRODUCT_WT, MSG_PRODUCT_WT_HELP},
  };
  // Each entry is bound to the address of its flag in settings, through which product_callback
  // later finds what to set. Other is added separately, because a blank line comes before it.
  for (const Product& p : products)
    add_menu_item(products_menu, p.label, p.hot, product_callback,
                  menu_bound(&settings.product_flags[p.flag]), message_lines[p.description],
                  HELP_MENU_PRODUCT, MENU_RADIO);
  add_menu_item(products_menu, "", 0, nullptr, {}, nullptr, nullptr, MENU_BLANK);
  add_menu_item(products_menu, " Other               ", 'O', product_callback,
                menu_bound(&settings.product_flags[PRODUCT_OTHER]),
                message_lines[MSG_PRODUCT_OTHER_HELP], HELP_MENU_PRODUCT, MENU_RADIO);

  // Sixteen of the code page's horizontal line, as wide as the labels of this menu.
  const std::string rule(16, char(196));
  add_menu_item(file_menu, " Recall Program ", 'R', run_action<ACTION_RECALL>, {},
                message_lines[MSG_RECALL_HELP], HELP_MENU_RECALL, MENU_ACTION);
  add_menu_item(file_menu, " Save Program   ", 'S', run_action<ACTION_SAVE>, {},
                message_lines[MSG_SAVE_HELP], HELP_MENU_SAVE, MENU_ACTION);
  add_menu_item(file_menu, " Delete Program ", 'D', run_action<ACTION_DELETE>, {},
                message_lines[MSG_DELETE_HELP], HELP_MENU_DELETE, MENU_ACTION);
  add_menu_item(file_menu, " Insert Program ", 'I', run_action<ACTION_INSERT>, {},
                message_lines[MSG_INSERT_HELP], HELP_MENU_INSERT, MENU_ACTION);
  add_menu_item(file_menu, rule.c_str(), 0, nullptr, {}, nullptr, nullptr, MENU_SEPARATOR);
  add_menu_item(file_menu, " Print          ", 'P', run_action<ACTION_PRINT>, {},
                message_lines[MSG_PRINT_HELP], HELP_MENU_PRINT, MENU_ACTION);
  add_menu_item(file_menu, rule.c_str(), 0, nullptr, {}, nullptr, nullptr, MENU_SEPARATOR);
  add_menu_item(file_menu, " Export         ", 'E', run_action<ACTION_EXPORT>, {},
                message_lines[MSG_EXPORT_HELP], HELP_MENU_EXPORT, MENU_ACTION);
  add_menu_item(file_menu, " Import         ", 'I', run_action<ACTION_IMPORT>, {},
                message_lines[MSG_IMPORT_HELP], HELP_MENU_IMPORT, MENU_ACTION);

  // Set last, when the handles that both hooks compare with are valid.
  set_menu_hooks(bar_paint_hook, menu_key_hook);
}

// Needs build_main_menus to have run, since main_bar_menu is -1 until then.
void run_main_menu() {
  // Quit ends the program; the bar's loop never ends otherwise (no abort key on the bar).
  for (;;) run_menu(main_bar_menu);
}
