// Reading forms: each field is edited as a row of picture positions, of which only the
// editable ones (X, x, #) hold typed characters; inserting and deleting shift the editable
// positions only, so fixed characters of the picture stay where they are.
#include "platform/textui/form.h"

#include <algorithm>
#include <cstring>

#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen.h"
#include "platform/textui/window.h"

namespace {

bool editable(char p) { return p == 'X' || p == 'x' || p == '#'; }

// A field being edited: its text as wide as the picture, the editable positions, the cursor
// (an index into the editable positions; their count means after the last) and the first
// text column shown.
struct Edit {
  std::string text;
  std::vector<int> slots;
  int cursor = 0;
  int offset = 0;
};

Edit start_edit(const FormField& f) {
  Edit e;
  const size_t width = f.picture.size();
  const void* end = std::memchr(f.buffer, 0, width);
  size_t n = end ? size_t(static_cast<const char*>(end) - f.buffer) : width;
  e.text.assign(f.buffer, n);
  e.text.resize(width, ' ');
  for (size_t i = 0; i < width; i++) {
    if (editable(f.picture[i]))
      e.slots.push_back(int(i));
    else
      e.text[i] = f.picture[i];
  }
  return e;
}

int shown_width(const FormField& f) {
  int w = int(f.picture.size());
  return f.width > 0 && f.width < w ? f.width : w;
}

int base_attr(const Form& form) { return form.window >= 0 ? window_attr(form.window) : 0x70; }

int active_attr(const Form& form, const FormField& f) {
  if (f.active_attr >= 0) return f.active_attr;
  int a = base_attr(form);
  return ((a & 0x07) << 4) | ((a >> 4) & 0x07);
}

int idle_attr(const Form& form, const FormField& f) {
  return f.idle_attr >= 0 ? f.idle_attr : base_attr(form);
}

// The text column the cursor stands on.
int cursor_column(const Edit& e) {
  if (e.slots.empty()) return 0;
  if (e.cursor < int(e.slots.size())) return e.slots[size_t(e.cursor)];
  return e.slots.back() + 1;
}

void scroll_to_cursor(const FormField& f, Edit& e) {
  const int w = shown_width(f), c = cursor_column(e);
  if (c < e.offset) e.offset = c;
  if (c >= e.offset + w) e.offset = c - w + 1;
  e.offset = std::max(e.offset, 0);
}

void put_text(const Form& form, int row, int col, const std::string& text, int attr) {
  if (form.window >= 0) {
    print_in(form.window, row, col, text.c_str(), attr);
    return;
  }
  if (row < 0 || row >= SCREEN_ROWS) return;
  for (size_t i = 0; i < text.size(); i++) {
    int c = col + int(i);
    if (c >= 0 && c < SCREEN_COLS) screen_cell(row, c) = {uint8_t(text[i]), uint8_t(attr)};
  }
}

void draw_field(const Form& form, const FormField& f, const Edit& e, int offset, int attr) {
  const int w = shown_width(f);
  std::string shown = e.text.substr(std::min(size_t(offset), e.text.size()));
  shown.resize(size_t(w), ' ');
  put_text(form, f.row, f.col, shown, attr);
}

void place_cursor(const Form& form, const FormField& f, const Edit& e) {
  int col = f.col + cursor_column(e) - e.offset;
  if (form.window >= 0) {
    select_window(form.window);
    set_cursor(f.row, col);
  } else {
    screen_set_cursor(f.row, col);
  }
}

// Takes the typed character through the picture position; 0 when the position refuses it.
int through_picture(char picture, int key) {
  if (key < 32 || key > 255 || key == 127) return 0;
  if (picture == '#') return key >= '0' && key <= '9' ? key : 0;
  if (picture == 'X' && key >= 'a' && key <= 'z') return key - 'a' + 'A';
  return key;
}

void type_char(Edit& e, bool insert, char c) {
  const int n = int(e.slots.size());
  if (e.cursor >= n) return;
  if (insert)
    for (int i = n - 1; i > e.cursor; i--)
      e.text[size_t(e.slots[size_t(i)])] = e.text[size_t(e.slots[size_t(i - 1)])];
  e.text[size_t(e.slots[size_t(e.cursor)])] = c;
  e.cursor++;
}

// The offered text goes, the fixed characters of the picture stay.
void clear_text(Edit& e) {
  for (int slot : e.slots) e.text[size_t(slot)] = ' ';
  e.cursor = 0;
}

void delete_at(Edit& e, int at) {
  const int n = int(e.slots.size());
  if (at < 0 || at >= n) return;
  for (int i = at; i < n - 1; i++)
    e.text[size_t(e.slots[size_t(i)])] = e.text[size_t(e.slots[size_t(i + 1)])];
  e.text[size_t(e.slots[size_t(n - 1)])] = ' ';
}

// After the last character that is not a blank.
int end_position(const Edit& e) {
  int n = int(e.slots.size());
  while (n > 0 && e.text[size_t(e.slots[size_t(n - 1)])] == ' ') n--;
  return n;
}

void write_back(const FormField& f, const Edit& e) {
  std::memcpy(f.buffer, e.text.data(), e.text.size());
  f.buffer[e.text.size()] = 0;
}

// The message window's cells, put back when the form ends.
struct MessageLine {
  int top = 0, left = 0, bottom = -1, right = -1;
  std::vector<Cell> cells;
  bool saved = false;

  void save() {
    if (saved || window_bounds(message_window(), &top, &left, &bottom, &right) != 0) return;
    for (int r = top; r <= bottom; r++)
      for (int c = left; c <= right; c++) cells.push_back(screen_cell(r, c));
    saved = true;
  }
  void restore() {
    if (!saved) return;
    size_t i = 0;
    for (int r = top; r <= bottom; r++)
      for (int c = left; c <= right; c++) screen_cell(r, c) = cells[i++];
  }
};

}  // namespace

int form_field(Form& form, int row, int col, char* buffer, const char* picture,
               const char* description, const char* help_topic, int active, int idle, int flags) {
  if (!buffer || !picture || !*picture) return -1;
  if (form.fields.empty()) form.window = absolute_mode() ? -1 : current_window();
  FormField f;
  f.row = row;
  f.col = col;
  f.buffer = buffer;
  f.picture = picture;
  f.has_description = description != nullptr;
  f.description = description ? description : "";
  f.has_help = help_topic != nullptr && *help_topic;
  f.help_topic = help_topic ? help_topic : "";
  f.active_attr = active;
  f.idle_attr = idle;
  f.flags = flags;
  form.fields.push_back(std::move(f));
  return int(form.fields.size()) - 1;
}

int form_field_width(Form& form, int field, int width) {
  if (field < 0 || field >= int(form.fields.size()) || width < 0) return -1;
  form.fields[size_t(field)].width = width;
  return 0;
}

void show_form(const Form& form) {
  for (const FormField& f : form.fields) draw_field(form, f, start_edit(f), 0, idle_attr(form, f));
}

int read_form(Form& form) {
  if (form.fields.empty()) return -1;
  if (form.window >= 0 && !window_is_open(form.window)) return -1;

  const std::string outer_topic = help_topic();
  const int outer_shape = screen_cursor_shape();
  const bool outer_absolute = absolute_mode();
  const int outer_window = current_window();
  set_absolute_mode(form.window < 0);
  MessageLine message;

  std::vector<Edit> edits;
  for (const FormField& f : form.fields) edits.push_back(start_edit(f));
  for (size_t i = 0; i < form.fields.size(); i++)
    draw_field(form, form.fields[i], edits[i], 0, idle_attr(form, form.fields[i]));

  const int count = int(form.fields.size());
  int cur = 0, ended = 0;
  bool entered = true;  // a field has just become active
  while (!ended) {
    FormField& f = form.fields[size_t(cur)];
    Edit& e = edits[size_t(cur)];
    if (entered) {
      if (f.has_description) {
        message.save();
        show_message(f.description.c_str());
      }
      set_help_topic(f.has_help ? f.help_topic.c_str() : outer_topic.c_str());
      entered = false;
    }
    scroll_to_cursor(f, e);
    draw_field(form, f, e, e.offset, active_attr(form, f));
    place_cursor(form, f, e);
    screen_set_cursor_shape(form.insert ? 2 : 1);

    const int key = read_key();
    const int n = int(e.slots.size());
    // A character typed first replaces the offered text, so that typing a new name never
    // leaves the end of the old one behind; any other key first keeps the text for editing.
    const bool first_key = f.offered;
    f.offered = false;
    int go = 0;  // field to move to: +1 next, -1 previous
    if (key == FIELD_EXIT_KEY || (abort_key() != 0 && key == abort_key())) {
      ended = key;
    } else if (key == KEY_ENTER) {
      if (cur == count - 1)
        ended = key;
      else
        go = 1;
    } else if (key == KEY_UP) {
      if (cur == 0)
        ended = key;
      else
        go = -1;
    } else if (key == KEY_DOWN) {
      if (cur == count - 1)
        ended = key;
      else
        go = 1;
    } else if (key == KEY_TAB) {
      go = 1;
    } else if (key == KEY_SHIFT_TAB) {
      go = -1;
    } else if (key == KEY_LEFT) {
      if (e.cursor > 0)
        e.cursor--;
      else if (cur > 0)
        go = -1;
    } else if (key == KEY_RIGHT) {
      if (e.cursor < n)
        e.cursor++;
      else if (cur < count - 1)
        go = 1;
    } else if (key == KEY_HOME) {
      e.cursor = 0;
    } else if (key == KEY_END) {
      e.cursor = end_position(e);
    } else if (key == KEY_BACKSPACE) {
      if (e.cursor > 0) delete_at(e, --e.cursor);
    } else if (key == KEY_DEL) {
      delete_at(e, e.cursor);
    } else if (key == KEY_INS) {
      form.insert = !form.insert;
    } else if (first_key && n > 0 && through_picture(f.picture[size_t(e.slots[0])], key) == 0) {
      f.offered = true;  // refused by the picture: nothing happened, the text is still offered
    } else if (e.cursor < n) {
      if (first_key) clear_text(e);
      if (int c = through_picture(f.picture[size_t(e.slots[size_t(e.cursor)])], key)) {
        // Inserting into a full field pushes its last character out: the bell says so.
        if (form.insert && e.text[size_t(e.slots[size_t(n - 1)])] != ' ') textui_beep();
        type_char(e, form.insert, char(c));
        if (e.cursor == n && (f.flags & FIELD_AUTO_EXIT)) {
          if (cur == count - 1)
            ended = KEY_ENTER;
          else
            go = 1;
        }
      }
    } else if (n > 0 && through_picture(f.picture[size_t(e.slots[size_t(n - 1)])], key)) {
      textui_beep();  // no room left: the character is not taken, and the user hears it
    }
    if (go != 0 && count > 1) {
      e.offset = 0;
      draw_field(form, f, e, 0, idle_attr(form, f));
      cur = (cur + go + count) % count;
      Edit& next = edits[size_t(cur)];
      next.cursor = go > 0 ? 0 : end_position(next);
      // Entered going back, the cursor stands after the text for editing it.
      form.fields[size_t(cur)].offered = go > 0;
      entered = true;
    }
  }

  for (size_t i = 0; i < form.fields.size(); i++) {
    write_back(form.fields[i], edits[i]);
    draw_field(form, form.fields[i], edits[i], 0, idle_attr(form, form.fields[i]));
  }
  message.restore();
  set_help_topic(outer_topic.c_str());
  screen_set_cursor_shape(outer_shape);
  set_absolute_mode(outer_absolute);
  if (window_is_open(outer_window)) select_window(outer_window);
  return ended;
}

int read_field(int row, int col, char* buffer, const char* picture, const char* description,
               const char* help_topic, int active, int idle, int flags, int width) {
  Form form;
  int f = form_field(form, row, col, buffer, picture, description, help_topic, active, idle, flags);
  if (f < 0) return -1;
  if (width > 0) form_field_width(form, f, width);
  return read_form(form);
}

// The form key traps: Esc as the abort key, End as the field-exit key, and every key that
// ends a form recorded in last_key.
int form_key_trap(int key) {
  last_key = key;
  if (key == KEY_ESC) return abort_key();
  if (key == KEY_END) return FIELD_EXIT_KEY;
  return key;
}

namespace {
const int form_keys[] = {KEY_END, KEY_ENTER, KEY_ESC, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
}

void trap_form_keys() {
  for (int k : form_keys) set_key_trap(k, form_key_trap);
}

void release_form_keys() {
  for (int k : form_keys) clear_key_trap(k);
}
