// The key storm: scripted keys reach editor_run one at a time through the keyboard's starve
// handler, and the before-key hook checks the buffer and the window before each next key.
#include "tests/editor/key_storm.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <tuple>

#include "editor/block.h"
#include "editor/commands.h"
#include "editor/draw.h"
#include "editor/edit_buffer_check.h"
#include "editor/editor_run.h"
#include "editor/editor_window.h"
#include "editor/replace.h"
#include "editor/search.h"
#include "editor/wrap.h"
#include "platform/host/clock.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"

namespace {

struct Storm {
  const std::vector<int>* keys = nullptr;
  size_t next = 0;
  bool finished = false;
  EditBuffer* eb = nullptr;
  std::string fault;
};
Storm storm;

void feed_next_key() {
  if (storm.keys && storm.next < storm.keys->size()) {
    keyboard_type((*storm.keys)[storm.next++]);
    return;
  }
  storm.finished = true;
  keyboard_type(KEY_PASTE_END);  // ends a paste begun by the storm's last keys, if any
  keyboard_type(KEY_ESC);        // ends a waiting message box, then the loop
}

std::string where() { return " (after key " + std::to_string(storm.next) + ")"; }

int check_hook(EditBuffer* eb) {
  if (storm_trace) storm_trace(eb, storm.next);
  std::string f = edit_buffer_fault(eb, true);
  if (f.empty()) f = screen_fault(eb);
  if (f.empty()) {
    // The next key is queued here, so that read_key finds it without waiting; keys read
    // elsewhere (a message box, a paste) still come through the starve handler.
    if (!key_waiting() && !storm.finished) feed_next_key();
    return 0;
  }
  storm.fault = f + where();
  eb->quit = 1;
  return 1;
}

}  // namespace

void (*storm_trace)(const EditBuffer* eb, size_t keys_typed) = nullptr;

std::string screen_fault(const EditBuffer* eb) {
  const EditorArea& a = eb->window_area;
  if (!a.cells || a.rows <= 0) return "";
  const int width = a.width;
  // A drawing of the text from `top`, compared cell by cell as it is made.
  auto differs = [&](int i, uint8_t want) {
    return "window cell row " + std::to_string(i / width) + " column " + std::to_string(i % width) +
           " shows " + std::to_string(a.cells[i].ch) + ", text says " + std::to_string(want);
  };
  const uint8_t* p = eb->top();
  int cell = 0;
  const int total = a.rows * width;
  for (int row = 0; row < a.rows && *p != END_OF_TEXT; row++) {
    int col = 0;
    while (*p != END_OF_TEXT && !is_line_end(*p)) {
      if (col >= width) return "";  // a line that runs on: not compared
      if (a.cells[cell].ch != *p) return differs(cell, *p);
      cell++, col++, p++;
    }
    if (*p == END_OF_TEXT) break;
    if (col >= width) return "";
    const uint8_t mark = !eb->show_marks ? ' ' : *p == HARD_LINE_END ? 0x14 : 0x1D;
    if (a.cells[cell].ch != mark) return differs(cell, mark);
    cell++, col++, p++;
    for (; col < width; col++, cell++)
      if (a.cells[cell].ch != ' ') return differs(cell, ' ');
  }
  for (; cell < total; cell++)
    if (a.cells[cell].ch != ' ') return differs(cell, ' ');
  // The visible part on the screen is the cell area from the window's offset on.
  const int offset = window_area_offset(eb->window);
  const int cols = window_inner_cols(eb->window);
  for (int r = 0; r < a.rows; r++)
    for (int c = 0; c < cols && c + offset < width; c++)
      if (screen_cell(a.screen_top + r, a.screen_left + c).ch != a.cells[r * width + c + offset].ch)
        return "screen row " + std::to_string(r) + " column " + std::to_string(c) +
               " differs from the cell area";
  return "";
}

void storm_reset_toolkit() {
  display_set_backend(nullptr);
  keyboard_detach_terminal();
  keyboard_reset();
  keyboard_set_starve_handler(feed_next_key);
  clock_use_fake(1000000);
  xct_link();
  textui_start();
  textui_use_mono_sets(false);
  before_key_hook = nullptr;
  unhandled_key_hook = nullptr;
  // Block marking and search in their slots, as the editor screen has them; the search text
  // starts afresh, so that every storm runs the same way.
  mark_block_command = mark_block;
  search_command = search_text;
  search_next_command = search_next;
  replace_command = replace_text;
  go_to_line_command = go_to_line;
  reset_search_text();
  reset_replacement();
}

namespace {

// The text that appending `prefill` gives, re-wrapped as the first editor_run would, made once
// per buffer shape: the fuzz target starts thousands of storms from the same few texts.
struct PrefillKey {
  std::string prefill;
  int capacity, width;
  bool operator<(const PrefillKey& o) const {
    return std::tie(capacity, width, prefill) < std::tie(o.capacity, o.width, o.prefill);
  }
};

void fill_storm_editor(EditBuffer* eb, const std::string& prefill, const std::string& clipboard) {
  static std::map<PrefillKey, std::string> made;
  edit_buffer_clear(eb);
  const PrefillKey key{prefill, eb->capacity, eb->window_area.width};
  auto it = made.find(key);
  if (it == made.end()) {
    for (char c : prefill) {
      if (eb->length + 2 >= eb->capacity - 1) break;  // stop short of the buffer-full message
      edit_buffer_append(eb, uint8_t(c));
    }
    rewrap_all(eb);
    it = made.emplace(key, std::string(reinterpret_cast<char*>(eb->text()), eb->length)).first;
  }
  eb->reformat = 0;  // wrapped already
  std::memcpy(eb->text(), it->second.data(), it->second.size());
  eb->length = uint16_t(it->second.size());
  *eb->end() = END_OF_TEXT;
  eb->replaced_bytes = 0;
  eb->clipboard.assign(clipboard.begin(), clipboard.end());
  text_top(eb);
  redraw_window(eb);
}

}  // namespace

EditorPtr storm_editor(int capacity, int line_width, const std::string& prefill,
                       const std::string& clipboard) {
  EditorPtr eb = make_editor(3, 0, 23, 79, capacity, nullptr, 9, line_width);
  if (eb) fill_storm_editor(eb.get(), prefill, clipboard);
  return eb;
}

EditBufferPtr storm_editor_headless(int capacity, int line_width, const std::string& prefill,
                                    const std::string& clipboard) {
  EditBufferPtr eb = make_edit_buffer(capacity);
  if (!eb) return nullptr;
  eb->window_area.rows = 21;
  eb->window_area.width = line_width;
  fill_storm_editor(eb.get(), prefill, clipboard);
  return eb;
}

std::string run_key_storm(EditBuffer* eb, const std::vector<int>& keys) {
  storm = Storm{};
  storm.keys = &keys;
  storm.eb = eb;
  keyboard_set_starve_handler(feed_next_key);
  before_key_hook = check_hook;
  std::string fault = edit_buffer_fault(eb, false);
  while (fault.empty() && !storm.finished) {
    editor_run(eb);
    if (!storm.fault.empty())
      fault = storm.fault;
    else
      fault = edit_buffer_fault(eb, true);
    if (fault.empty()) fault = screen_fault(eb);
    if (!fault.empty() && storm.fault.empty()) fault += where();
  }
  before_key_hook = nullptr;
  storm.keys = nullptr;
  return fault;
}

const std::vector<int>& storm_key_choices() {
  static const std::vector<int> choices = [] {
    std::vector<int> k(default_keys, default_keys + KEYS_NONE);  // entry 29 (0) is no key
    for (int c : std::initializer_list<int>{KEY_ENTER, KEY_BACKSPACE, KEY_DEL, KEY_CTRL_ENTER, ' ',
                                            ' ', ' ', 'a', 'b', 'x', 'Y', '1', '.', ';'})
      k.push_back(c);
    // Extended keys that nothing binds (F2 without its slot, Alt-[, Ctrl-F12, Alt-Down: their
    // low bytes are reserved), a control character and a key with a zero low byte.
    for (int c : std::initializer_list<int>{KEY_F2, KEY_ALT_LEFT_BRACKET, KEY_CTRL_F12,
                                            KEY_ALT_DOWN, KEY_CTRL_A, 256})
      k.push_back(c);
    // Undo, redo and find next; the marks of a bracketed paste around whatever keys follow;
    // the characters whose bytes the text reserves.
    for (int c : {int(KEY_ALT_U), int(KEY_ALT_U), int(KEY_ALT_R), int(KEY_ALT_N), KEY_PASTE_BEGIN,
                  KEY_PASTE_END, 0xA0, 0x8A})
      k.push_back(c);
    // Replace (its questions answered by 'Y', 'a', 'n' and Esc) and go to line.
    for (int c : {int(KEY_ALT_F), int(KEY_ALT_G), int('n')}) k.push_back(c);
    return k;
  }();
  return choices;
}
