// Menus of the toolkit: a bar across the screen and framed pull-downs, built once from items
// and run by one menu loop that the whole program shares. The loop draws the running menu,
// shows the current item's description in the message window and names its help topic, calls
// the program's two hooks, and acts on the keys: movement, hot keys, Enter, the abort key.
//
// Keys. Bar: Left and Right move to the neighbouring entry and wrap at both ends; other
// movement keys do nothing there. Pull-down: Up and Down move and wrap, Home and End go to the
// first and last item. A hot key moves to the first item after the current one that carries
// it (letters compare without case), so items sharing a hot key are reached in turn; it never
// selects by itself. Enter selects the current item: a submenu opens, an action runs its
// callback, a radio item runs its callback (or, having none, becomes the chosen one of its
// menu). Separators are never current. The abort key ends the running menu only while it is
// set (not 0). In a pull-down hanging from a bar, Left and Right leave it and move the bar.
//
// Callback result codes (one rule for every menu):
//   0    nothing the menu must know: it goes on where it was.
//   256  a radio choice may have changed: it goes on, with the marks shown afresh.
//   128  the action has finished with the menu: run_menu ends and returns 128.
//   16   the text under the menu was replaced: run_menu ends, the menus it opened close (each
//        puts back what it covered), and run_menu returns 16, so that its caller shows its
//        text again (the editor redraws its window).
// The codes are bits: 16 and 128 end the run whatever else is set, 16 winning as the result.
// After every callback the running menus are drawn again and the current item's description
// and help topic stand again, because callbacks open screens and name topics of their own.
// Radio marks are always drawn from the bound integers (non-zero = chosen).
//
// A hook or a callback may set `left` in the record: the running menu then ends (a hanging
// pull-down gives the bar back; the bar's run_menu returns).
#pragma once

// Item flags.
constexpr int MENU_SEPARATOR = 1;  // a line across the pull-down
constexpr int MENU_BLANK = 2;      // a blank row
constexpr int MENU_SUBMENU = 8;    // opens another menu
constexpr int MENU_ACTION = 256;   // runs its callback
constexpr int MENU_RADIO = 512;    // one of a group, bound to an integer

// Callback result codes.
constexpr int MENU_TEXT_REPLACED = 16;
constexpr int MENU_DONE = 128;
constexpr int MENU_CHOICE = 256;

constexpr int MENU_RADIO_MARK = 0xFB;  // drawn in the label's first column when chosen

// The running menu, handed to callbacks and hooks.
struct MenuRecord {
  int menu = -1;         // its handle
  int key = 0;           // the last key read; the key hook may change it
  int current = -1;      // index of the current item (separators count as items)
  int parent = -1;       // the menu it was opened from, or -1
  bool hanging = false;  // a pull-down hanging from a bar
  bool left = false;     // set to leave the running menu
};

using MenuCallback = int (*)(MenuRecord& menu);
using MenuPaintHook = int (*)(MenuRecord& menu);  // before each key wait
using MenuKeyHook = int (*)(MenuRecord& menu);    // 1 = key dealt with, 0 = the toolkit acts

// What an item opens or is bound to.
struct MenuLink {
  int submenu = -1;
  int* bound = nullptr;
};
inline MenuLink menu_submenu(int menu) { return MenuLink{menu, nullptr}; }
inline MenuLink menu_bound(int* value) { return MenuLink{-1, value}; }

// A named style for pull-downs: the window style (a frame is always drawn), the colour set of
// the window (-1: none), and the attributes of items, the current item, hot letters, the frame
// and title, and separators (0: as items).
int define_menu_style(const char* name, int window_style, int colour_set, int item_attr,
                      int current_attr, int hot_attr, int frame_attr, int separator_attr);

// A bar on one screen row. Labels are laid out from its left column with two blank columns
// between them. The fourth attribute fills the bar's blank cells.
int create_bar_menu(int row, int col, int width, int colour_set, int item_attr, int current_attr,
                    int hot_attr, int fill_attr);

// A framed pull-down with its top-left corner at row, col; as wide as its longest label and
// as high as its items. -1 when the style is unknown.
int create_pulldown(int row, int col, const char* title, const char* style);

// Appends an item; 0, or -1 for an unknown menu. Texts are copied. No description or topic:
// nullptr.
int add_menu_item(int menu, const char* label, int hot_key, MenuCallback callback, MenuLink link,
                  const char* description, const char* help_topic, int flags);

// Runs the menu until it is left. 0 when left by the abort key or `left`; 16 or 128 when a
// callback ended it; -1 for an unknown menu or one whose window does not fit the screen.
int run_menu(int menu);

void set_menu_hooks(MenuPaintHook paint_hook, MenuKeyHook key_hook);

// Queries for hooks and callers.
int menu_current_item(int menu);           // current item, -1 when none
int menu_set_current(int menu, int item);  // 0, or -1 when the item cannot be current
int menu_window(int menu);                 // its window while it runs, else -1
int* menu_item_bound(int menu, int item);  // the integer a radio item is bound to, or nullptr
int menu_item_column(int menu, int item);  // a bar entry's first column inside the bar
bool menu_is_bar(int menu);
// True while the menu is running and on top: it takes the keys, or one of its pull-downs
// does. False while one of its callbacks runs (the callback's screen covers it).
bool menu_in_front(int menu);

void menu_reset();  // forgets every menu, style and hook (tests)
