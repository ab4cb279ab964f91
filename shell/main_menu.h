// The main menu: the bar across row 1, the PRODUCTS pull-down hanging from it, and the FILE
// pull-down that the editor runs with F4; the two hooks of the menu loop; the product choice.
#pragma once
#include "platform/textui/menu.h"

extern int main_bar_menu;
extern int products_menu;
extern int file_menu;

void build_main_menus();  // once, after message_lines are loaded
void run_main_menu();     // until Quit

int bar_paint_hook(MenuRecord& menu);
int menu_key_hook(MenuRecord& menu);
int product_callback(MenuRecord& menu);

// Actions of bar and FILE entries that other subsystems provide; an entry without one does
// nothing when chosen.
enum MainAction {
  ACTION_EDITOR,
  ACTION_TERMINAL,
  ACTION_RECALL,
  ACTION_SAVE,
  ACTION_DELETE,
  ACTION_INSERT,
  ACTION_PRINT,
  ACTION_EXPORT,
  ACTION_IMPORT,
  ACTION_COUNT
};
void set_main_action(MainAction action, MenuCallback callback);
