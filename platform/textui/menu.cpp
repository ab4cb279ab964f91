// The menu loop and the menus it runs. Menus are records of items kept for the whole run;
// a menu gets its window only while it runs. Running menus form a stack of levels: a bar, the
// pull-down opened from it, and so on; a level whose callback is running is behind the screen
// that callback shows, so neither it nor the levels under it are drawn meanwhile.
#include "platform/textui/menu.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen_copy.h"
#include "platform/textui/window.h"

namespace {

constexpr int BAR_GAP = 2;  // blank columns between bar labels
constexpr uint8_t RULE = 0xC4, TEE_LEFT = 0xC3, TEE_RIGHT = 0xB4;

struct MenuItem {
  std::string label;
  int hot = 0;
  MenuCallback callback = nullptr;
  MenuLink link;
  std::string description, help;
  bool has_description = false, has_help = false;
  int flags = 0;

  bool selectable() const { return !(flags & (MENU_SEPARATOR | MENU_BLANK)); }
  bool radio() const { return flags & MENU_RADIO; }
};

struct MenuStyle {
  std::string name;
  int window_style = WS_FRAME;
  int colour_set = -1;
  int attrs[5] = {0x70, 0x07, 0x70, 0x70, 0};
};

// Index into the attrs arrays. define_menu_style and create_bar_menu fill those arrays in this
// order, so a change here must be made there too. A bar has no frame and uses FRAME_ATTR for its
// blank cells.
enum { ITEM_ATTR, CURRENT_ATTR, HOT_ATTR, FRAME_ATTR, SEPARATOR_ATTR };

struct Menu {
  bool bar = false;
  int row = 0, col = 0, width = 0;  // bar: its row, left column and width
  int colour_set = -1;
  int window_style = WS_FRAME;
  int attrs[5] = {0x70, 0x07, 0x70, 0x70, 0};
  std::string title;
  std::vector<MenuItem> items;
  int current = -1;
  int window = -1;
  ShadowSavePtr shadow;
};

// One running menu. in_callback is set only around a callback, not while a submenu is open, so a
// bar stays drawn behind its pull-down.
struct Level {
  int menu;
  bool in_callback;
};

// The toolkit's menus and styles, named by handle, the running levels and the two hooks of
// the one menu loop the whole program shares.
std::vector<Menu> menus;
std::vector<MenuStyle> styles;
std::vector<Level> levels;
MenuPaintHook paint_hook = nullptr;
MenuKeyHook key_hook = nullptr;

// Null for a handle out of range. The pointer, like any reference into menus, holds only until a
// menu is created, because the vector may then move its elements; code that runs hooks or
// callbacks looks the menu up again afterwards.
Menu* get(int handle) {
  if (handle < 0 || handle >= int(menus.size())) return nullptr;
  return &menus[size_t(handle)];
}

// Guards against running a menu twice at once: a Menu has room for one window, one shadow and one
// current item.
bool running(int handle) {
  for (const Level& l : levels)
    if (l.menu == handle) return true;
  return false;
}

int upper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

int attr_or(int attr, int fallback) { return attr == 0 ? fallback : attr; }

// Radio marks take the first column of a label; labels that do not leave it blank get a
// column of their own in front, for the whole menu.
int gutter(const Menu& m) {
  // One radio label without a leading blank shifts every label of the menu, so that they stay
  // aligned.
  for (const MenuItem& it : m.items)
    if (it.radio() && (it.label.empty() || it.label[0] != ' ')) return 1;
  return 0;
}

int inner_width(const Menu& m) {
  int w = 0;
  for (const MenuItem& it : m.items) w = std::max(w, int(it.label.size()));
  w += gutter(m);
  // The title counts with two extra columns. With a longest label of 6, a gutter of 1 and a title
  // of 8, the result is max(7, 10) = 10, which pulldown_bounds widens to 12 for the frame.
  if (!m.title.empty()) w = std::max(w, int(m.title.size()) + 2);
  return std::max(w, 1);
}

// Bar label columns inside the bar; a label that starts past the bar's width gets -1.
std::vector<int> bar_columns(const Menu& m) {
  std::vector<int> cols;
  int x = 0;
  for (const MenuItem& it : m.items) {
    // With a width of 20 and four labels of 6, the starts are 0, 8, 16 and 24, so the fourth gets
    // -1. Only the start is tested: the third label is kept although it ends past the bar.
    cols.push_back(x < m.width ? x : -1);
    x += int(it.label.size()) + BAR_GAP;
  }
  return cols;
}

int first_selectable(const Menu& m) {
  for (int i = 0; i < int(m.items.size()); i++)
    if (m.items[size_t(i)].selectable()) return i;
  return -1;
}

// The rule for what may become current: a real item, and in a bar one whose label has a column.
// Everything that changes the current item on request goes through it.
bool valid_current(const Menu& m, int i) {
  return i >= 0 && i < int(m.items.size()) && m.items[size_t(i)].selectable() &&
         (!m.bar || bar_columns(m)[size_t(i)] >= 0);
}

// The next selectable item in the direction, wrapping; the same item when it is the only one.
int step(const Menu& m, int from, int dir) {
  int n = int(m.items.size());
  if (n == 0) return -1;
  // With no current item the walk starts just outside the list, so the first step lands on item 0
  // going forward or on n - 1 going back.
  int i = from < 0 ? (dir > 0 ? -1 : n) : from;
  for (int k = 0; k < n; k++) {
    // Adding n before the second remainder keeps the index from going negative: from 0 backwards
    // among 5 items, (-1 % 5 + 5) % 5 = 4.
    i = ((i + dir) % n + n) % n;
    if (valid_current(m, i)) return i;
  }
  return from;
}

// Ignores an item that cannot be current, so the -1 that step and hot_item return for "none" can
// be passed straight in.
void move_to(Menu& m, int item) {
  if (valid_current(m, item)) m.current = item;
}

// The first item after the current one whose hot key is the key.
int hot_item(const Menu& m, int key) {
  // Extended keys start at 256 and never match a hot key.
  if (key <= 0 || key >= 256) return -1;
  int n = int(m.items.size());
  // Counting k up to n makes the current item the last candidate: with 4 items and current 2, the
  // order is 3, 0, 1, 2.
  for (int k = 1; k <= n; k++) {
    int i = ((m.current < 0 ? -1 : m.current) + k) % n;
    const MenuItem& it = m.items[size_t(i)];
    if (it.hot && upper(it.hot) == upper(key) && valid_current(m, i)) return i;
  }
  return -1;
}

// Where the hot letter stands in a label: its first occurrence, without case.
int hot_position(const MenuItem& it) {
  if (!it.hot) return -1;
  for (size_t i = 0; i < it.label.size(); i++)
    if (upper(static_cast<unsigned char>(it.label[i])) == upper(it.hot)) return int(i);
  return -1;
}

// Computes the window's inclusive corners, frame included. Five items give a height of 7, so a
// menu placed 3 rows above the screen's end moves up 4 rows. m.row and m.col keep the requested
// place.
void pulldown_bounds(const Menu& m, int* top, int* left, int* bottom, int* right) {
  int w = inner_width(m) + 2, h = int(m.items.size()) + 2;
  *top = m.row;
  *left = m.col;
  // Kept on the screen: moved up or left as far as needed.
  if (*top + h > SCREEN_ROWS) *top = SCREEN_ROWS - h;
  if (*left + w > SCREEN_COLS) *left = SCREEN_COLS - w;
  *bottom = *top + h - 1;
  *right = *left + w - 1;
}

void paint_bar(Menu& m) {
  std::string blank(size_t(m.width), ' ');
  print_in(m.window, 0, 0, blank.c_str(), m.attrs[FRAME_ATTR]);
  std::vector<int> cols = bar_columns(m);
  for (size_t i = 0; i < m.items.size(); i++) {
    if (cols[i] < 0) continue;
    const MenuItem& it = m.items[i];
    bool cur = int(i) == m.current;
    print_in(m.window, 0, cols[i], it.label.c_str(), m.attrs[cur ? CURRENT_ATTR : ITEM_ATTR]);
    int hp = hot_position(it);
    // The current item gets no separate hot letter, so its highlight stays in one attribute.
    if (hp >= 0 && !cur) {
      char c[2] = {it.label[size_t(hp)], 0};
      print_in(m.window, 0, cols[i] + hp, c, m.attrs[HOT_ATTR]);
    }
  }
}

void paint_pulldown(Menu& m) {
  int top, left, bottom, right;
  window_bounds(m.window, &top, &left, &bottom, &right);
  for (int r = top; r <= bottom; r++)
    for (int c = left; c <= right; c++)
      if (r == top || r == bottom || c == left || c == right)
        screen_cell(r, c).attr = uint8_t(m.attrs[FRAME_ATTR]);
  // The bounds include both frame columns, hence the -1: columns 10 to 21 leave 10 for text.
  const int width = right - left - 1, g = gutter(m);
  const int sep_attr = attr_or(m.attrs[SEPARATOR_ATTR], m.attrs[ITEM_ATTR]);
  for (size_t i = 0; i < m.items.size(); i++) {
    const MenuItem& it = m.items[i];
    const int row = int(i);
    if (it.flags & MENU_SEPARATOR) {
      std::string line = it.label.empty() ? std::string(size_t(width), char(RULE)) : it.label;
      // A separator's own label begins the line and the rule character fills the rest: a label of
      // 4 in a width of 10 is followed by 6 of them.
      line.resize(size_t(width), char(RULE));
      print_in(m.window, row, 0, line.c_str(), sep_attr);
      // The tees replace frame cells, so they are written to the screen by absolute position; item
      // row 0 is one below the top frame row.
      screen_cell(top + 1 + row, left) = {TEE_LEFT, uint8_t(m.attrs[FRAME_ATTR])};
      screen_cell(top + 1 + row, right) = {TEE_RIGHT, uint8_t(m.attrs[FRAME_ATTR])};
      continue;
    }
    if (it.flags & MENU_BLANK) {
      print_in(m.window, row, 0, std::string(size_t(width), ' ').c_str(), sep_attr);
      continue;
    }
    std::string text = std::string(size_t(g), ' ') + it.label;
    // Padding to the full width lets the highlight cover the whole row and overwrites what the row
    // showed before.
    text.resize(size_t(width), ' ');
    // Column 0 is free for the mark: it is either the gutter or the blank that the label itself
    // begins with.
    if (it.radio() && it.link.bound && *it.link.bound) text[0] = char(MENU_RADIO_MARK);
    const bool cur = row == m.current;
    print_in(m.window, row, 0, text.c_str(), m.attrs[cur ? CURRENT_ATTR : ITEM_ATTR]);
    int hp = hot_position(it);
    if (hp >= 0 && !cur) {
      // hot_position counts within the label, so the gutter is added: the S of "Save" is at 0 in
      // the label and at column 1 when the gutter is 1.
      char c[2] = {text[size_t(hp + g)], 0};
      print_in(m.window, row, hp + g, c, m.attrs[HOT_ATTR]);
    }
  }
}

void paint(Menu& m) {
  if (m.window < 0) return;
  if (m.bar)
    paint_bar(m);
  else
    paint_pulldown(m);
}

// The running menus in front, from the lowest to the one taking keys.
void paint_front() {
  // Goes down from the top to just above the highest level that is in a callback. If a callback of
  // level 1 has started another menu, only level 2 is painted. Painting upwards then leaves each
  // pull-down over the menu that opened it.
  size_t first = levels.size();
  while (first > 0 && !levels[first - 1].in_callback) first--;
  for (size_t i = first; i < levels.size(); i++) paint(menus[size_t(levels[i].menu)]);
}

// An item without a topic gets the one that stood when run_menu was called; otherwise the previous
// item's topic would still be in force.
void show_item_state(const Menu& m, const std::string& outer_topic) {
  if (m.current < 0) {
    show_message(nullptr);
    set_help_topic(outer_topic.c_str());
    return;
  }
  const MenuItem& it = m.items[size_t(m.current)];
  show_message(it.has_description ? it.description.c_str() : nullptr);
  set_help_topic(it.has_help ? it.help.c_str() : outer_topic.c_str());
}

bool open_menu_window(Menu& m) {
  if (m.bar) {
    m.window = open_window(m.row, m.col, m.row, m.col + m.width - 1, nullptr, 0, 0, 0,
                           m.colour_set < 0 ? 0 : m.colour_set, ' ');
    return m.window >= 0;
  }
  int top, left, bottom, right;
  pulldown_bounds(m, &top, &left, &bottom, &right);
  m.window = open_window(top, left, bottom, right, m.title.empty() ? nullptr : m.title.c_str(),
                         m.window_style | WS_FRAME, 0, 0, m.colour_set < 0 ? 0 : m.colour_set, ' ');
  if (m.window < 0) return false;
  // The pull-down is painted before its shadow is drawn; a bar has no shadow and is first painted
  // by run_level's loop.
  paint(m);
  m.shadow = draw_shadow(m.window);
  return true;
}

void close_menu_window(Menu& m) {
  if (m.window < 0) return;
  // The shadow goes first, while the window handle it needs is still open. Setting window to -1
  // afterwards makes paint and a second close do nothing.
  if (!m.bar) remove_shadow(m.window, std::move(m.shadow));
  close_window(m.window);
  m.window = -1;
  m.shadow.reset();
}

// Declared ahead because select_item and run_level call each other: each open submenu is a nested
// run_level.
int run_level(int handle, int parent, const std::string& outer_topic);

// Runs the callback with the level marked as behind it.
int call(MenuCallback fn, MenuRecord& rec) {
  // The back of levels is the same level before and after fn, since a menu run inside the callback
  // pushes and pops its own.
  levels.back().in_callback = true;
  int code = fn(rec);
  levels.back().in_callback = false;
  return code;
}

// Enter on the current item; returns the item's result code.
int select_item(int handle, MenuRecord& rec, const std::string& outer_topic) {
  Menu& m = menus[size_t(handle)];
  if (m.current < 0) return 0;
  MenuItem it = m.items[size_t(m.current)];  // a copy: callbacks may add items
  if (it.flags & MENU_SUBMENU) {
    if (!get(it.link.submenu) || running(it.link.submenu)) return 0;
    int code = run_level(it.link.submenu, handle, outer_topic);
    // A submenu that could not open answers -1, which has every bit set and would pass for 16 and
    // 128 in the caller's test. Other codes go up unchanged, so 128 or 16 from a submenu ends each
    // menu of the chain.
    return code < 0 ? 0 : code;
  }
  if (it.radio()) {
    // With a callback, the bound integers are left to that callback; nothing is changed here.
    if (it.callback) return call(it.callback, rec);
    if (!it.link.bound) return 0;
    // All bound radio items of a menu form one group, separators or not: each is cleared before
    // the chosen one is set.
    for (MenuItem& other : menus[size_t(handle)].items)
      if (other.radio() && other.link.bound) *other.link.bound = 0;
    *it.link.bound = 1;
    return MENU_CHOICE;
  }
  if (it.callback) return call(it.callback, rec);
  return 0;
}

// Runs one menu until it is left and returns 0, 16 or 128, or -1 when its window cannot open; in
// that case no level has been pushed and there is nothing to undo.
int run_level(int handle, int parent, const std::string& outer_topic) {
  if (!open_menu_window(menus[size_t(handle)])) return -1;
  levels.push_back({handle, false});
  {
    Menu& m = menus[size_t(handle)];
    // The current item outlives a run, so a menu reopens where it was left; only an unusable one
    // is replaced.
    if (!valid_current(m, m.current)) m.current = first_selectable(m);
  }
  MenuRecord rec;
  rec.menu = handle;
  rec.parent = parent;
  rec.hanging = parent >= 0 && menus[size_t(parent)].bar && !menus[size_t(handle)].bar;

  // Takes over a new current item that a hook or callback put in the record. An invalid request is
  // dropped, and the record is set back to the real one.
  auto take_current = [&] {
    Menu& m = menus[size_t(handle)];
    if (rec.current != m.current && valid_current(m, rec.current)) m.current = rec.current;
    rec.current = m.current;
  };

  int result = 0;
  bool all = false;  // every menu in front is drawn again (after a callback)
  for (;;) {
    Menu& m = menus[size_t(handle)];
    if (all)
      paint_front();
    else
      paint(m);
    all = false;
    show_item_state(m, outer_topic);
    screen_set_cursor_shape(0);
    rec.current = m.current;
    // Cleared on each pass. If the paint hook sets it, the menu ends only after the next key has
    // been read.
    rec.left = false;
    if (paint_hook) {
      paint_hook(rec);
      take_current();
    }

    int key = read_key();
    rec.key = key;
    if (key_hook) {
      int dealt = key_hook(rec);
      take_current();
      if (dealt) {
        // A key dealt with by the hook is recorded too, with any change the hook made to it.
        last_key = rec.key;
        if (rec.left) break;
        continue;
      }
    }
    key = rec.key;
    last_key = key;
    if (rec.left) break;
    // Tested before the movement keys, Enter and hot keys, so the abort key wins over any other
    // meaning of the same code.
    if (abort_key() != 0 && key == abort_key()) break;

    Menu& mm = menus[size_t(handle)];
    if (mm.bar) {
      if (key == KEY_LEFT || key == KEY_RIGHT) {
        move_to(mm, step(mm, mm.current, key == KEY_LEFT ? -1 : 1));
        continue;
      }
    } else {
      if (key == KEY_UP || key == KEY_DOWN) {
        move_to(mm, step(mm, mm.current, key == KEY_UP ? -1 : 1));
        continue;
      }
      if (key == KEY_HOME || key == KEY_END) {
        // Home steps forward from before the first item and End steps back from past the last, so
        // separators at either end are skipped: with a separator at 0, Home reaches 1.
        move_to(mm, key == KEY_HOME ? step(mm, -1, 1) : step(mm, int(mm.items.size()), -1));
        continue;
      }
      if (rec.hanging && (key == KEY_LEFT || key == KEY_RIGHT)) {
        // This level then ends with 0, the bar's loop carries on, and its next read_key returns
        // the pushed arrow. The neighbour becomes current but does not open by itself.
        push_key(key);  // the bar moves to its neighbour
        break;
      }
    }
    if (key == KEY_ENTER) {
      rec.current = mm.current;
      int code = select_item(handle, rec, outer_topic);
      take_current();
      all = true;
      if (code & (MENU_TEXT_REPLACED | MENU_DONE)) {
        // 16 is looked at first, so a code of 144 (128 + 16) gives 16. 256 needs no branch: going
        // round with all set redraws the marks.
        result = (code & MENU_TEXT_REPLACED) ? MENU_TEXT_REPLACED : MENU_DONE;
        break;
      }
      if (rec.left) break;
      continue;
    }
    // Any other key is tried as a hot key; without a match nothing moves.
    move_to(mm, hot_item(mm, key));
  }

  levels.pop_back();
  close_menu_window(menus[size_t(handle)]);
  return result;
}

}  // namespace

int define_menu_style(const char* name, int window_style, int colour_set, int item_attr,
                      int current_attr, int hot_attr, int frame_attr, int separator_attr) {
  if (!name || !*name) return -1;
  MenuStyle s;
  s.name = name;
  s.window_style = window_style;
  s.colour_set = colour_set;
  const int a[5] = {item_attr, current_attr, hot_attr, frame_attr, separator_attr};
  std::memcpy(s.attrs, a, sizeof a);
  // Redefining a name replaces the style in place. Pull-downs already created keep their look,
  // because create_pulldown copies the style.
  for (MenuStyle& old : styles)
    if (old.name == s.name) {
      old = s;
      return 0;
    }
  styles.push_back(s);
  return 0;
}

int create_bar_menu(int row, int col, int width, int colour_set, int item_attr, int current_attr,
                    int hot_attr, int fill_attr) {
  if (row < 0 || row >= SCREEN_ROWS || col < 0 || width <= 0 || col + width > SCREEN_COLS)
    return -1;
  Menu m;
  m.bar = true;
  m.row = row;
  m.col = col;
  m.width = width;
  m.colour_set = colour_set;
  const int a[5] = {item_attr, current_attr, hot_attr, fill_attr, 0};
  std::memcpy(m.attrs, a, sizeof a);
  menus.push_back(std::move(m));
  // A handle is the index in menus. Menus are never removed singly, so it stays good until
  // menu_reset.
  return int(menus.size()) - 1;
}

int create_pulldown(int row, int col, const char* title, const char* style) {
  const MenuStyle* s = nullptr;
  for (const MenuStyle& st : styles)
    if (style && st.name == style) s = &st;
  // Only negative positions are refused here; one too far down or right is corrected when the
  // window opens.
  if (!s || row < 0 || col < 0) return -1;
  Menu m;
  m.row = row;
  m.col = col;
  m.title = title ? title : "";
  m.window_style = s->window_style;
  m.colour_set = s->colour_set;
  std::memcpy(m.attrs, s->attrs, sizeof m.attrs);
  menus.push_back(std::move(m));
  return int(menus.size()) - 1;
}

int add_menu_item(int menu, const char* label, int hot_key, MenuCallback callback, MenuLink link,
                  const char* description, const char* help_topic, int flags) {
  Menu* m = get(menu);
  if (!m) return -1;
  MenuItem it;
  it.label = label ? label : "";
  it.hot = hot_key;
  it.callback = callback;
  it.link = link;
  it.has_description = description != nullptr;
  it.description = description ? description : "";
  // An empty topic counts as none, but an empty description counts as given and is shown as an
  // empty message.
  it.has_help = help_topic != nullptr && *help_topic;
  it.help = help_topic ? help_topic : "";
  it.flags = flags;
  m->items.push_back(std::move(it));
  return 0;
}

int run_menu(int menu) {
  if (!get(menu) || running(menu)) return -1;
  // Copied because help_topic returns the live buffer, which every set_help_topic overwrites
  // during the run.
  const std::string outer_topic = help_topic();
  const int outer_window = current_window();
  const int outer_shape = screen_cursor_shape();
  int result = run_level(menu, -1, outer_topic);
  set_help_topic(outer_topic.c_str());
  // A callback may have closed the caller's window, so it is selected again only if it is still
  // open.
  if (window_is_open(outer_window)) select_window(outer_window);
  screen_set_cursor_shape(outer_shape);
  return result;
}

void set_menu_hooks(MenuPaintHook p, MenuKeyHook k) {
  paint_hook = p;
  key_hook = k;
}

int menu_current_item(int menu) {
  Menu* m = get(menu);
  return m ? m->current : -1;
}

// Also works before the menu runs, which chooses the item it opens on.
int menu_set_current(int menu, int item) {
  Menu* m = get(menu);
  if (!m || !valid_current(*m, item)) return -1;
  m->current = item;
  return 0;
}

int menu_window(int menu) {
  Menu* m = get(menu);
  return m ? m->window : -1;
}

int* menu_item_bound(int menu, int item) {
  Menu* m = get(menu);
  if (!m || item < 0 || item >= int(m->items.size())) return nullptr;
  return m->items[size_t(item)].link.bound;
}

int menu_item_column(int menu, int item) {
  Menu* m = get(menu);
  if (!m || !m->bar || item < 0 || item >= int(m->items.size())) return -1;
  return bar_columns(*m)[size_t(item)];
}

bool menu_is_bar(int menu) {
  Menu* m = get(menu);
  return m && m->bar;
}

// Searches from the top down. A bar under an open pull-down counts as in front, but once that
// pull-down's callback runs, the search stops there and answers false for both.
bool menu_in_front(int menu) {
  for (size_t i = levels.size(); i > 0; i--) {
    if (levels[i - 1].menu == menu) return !levels[i - 1].in_callback;
    if (levels[i - 1].in_callback) return false;
  }
  return false;
}

// For use when no menu is running: a running loop still indexes menus by its handle and pops its
// level at the end.
void menu_reset() {
  menus.clear();
  styles.clear();
  levels.clear();
  paint_hook = nullptr;
  key_hook = nullptr;
}
