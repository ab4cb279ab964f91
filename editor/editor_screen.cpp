// The editor screen. The EditBuffer and the work area are made on the first entry and kept for
// the run; a later entry after the editor size or the line width changed rebuilds the
// EditBuffer, carrying the text over as it stands so that the first run re-wraps it for the new
// width. A smaller size cuts the text only where the user agreed to it; otherwise the editor
// keeps its size.
#include "editor/editor_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/block.h"
#include "editor/commands.h"
#include "editor/draw.h"
#include "editor/editor_run.h"
#include "editor/editor_window.h"
#include "editor/replace.h"
#include "editor/search.h"
#include "editor/typing.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/menu.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/popup.h"
#include "services/program_name.h"
#include "services/settings.h"
#include "services/status_line.h"

namespace {

constexpr int EDITOR_TOP = 3, EDITOR_LEFT = 0, EDITOR_BOTTOM = 23, EDITOR_RIGHT = 79;

constexpr uint64_t FNV_BASIS = 14695981039346656037ull;

// What the editor screen keeps for the run, in one place, so that a reset is one assignment.
struct EditorScreenState {
  EditorPtr buffer;            // the one EditBuffer and its window, once made
  std::vector<uint8_t> work;   // editor_capacity + 1 bytes once made
  uint16_t made_capacity = 0;  // what the current EditBuffer was made with
  int made_width = 0;
  int bar_window = -1;
  int file_menu_handle = -1;
  // The cut the user agreed to: the capacity, and the length of the text then (0: none).
  uint16_t cut_capacity = 0;
  size_t cut_length = 0;
  // The text as last kept: its length and FNV-1a hash as typed. An empty text to begin with.
  uint64_t kept_hash = FNV_BASIS;
  size_t kept_length = 0;
  EditorActionFunction actions[EDITOR_ACTION_COUNT] = {};
};

// Never destroyed: at the program's end the toolkit may be gone before it, and the editor's
// window is not closed there.
EditorScreenState& state() {
  static EditorScreenState& s = *new EditorScreenState;
  return s;
}

void open_bar_window() {
  int& bar_window = state().bar_window;
  bar_window = open_window(1, 0, 2, 79, nullptr, WS_STRIP, 0, 0, COLOUR_SET_PLAIN, ' ');
  if (bar_window < 0) return;
  print_in(bar_window, 1, 0, FUNCTION_KEY_BAR, colour.white * colour.bg + colour.blue);
  const int key_attr = colour.white * colour.bg + (colour_display ? colour.red : colour.black);
  for (int i = 0; i < 6; i++) {
    const char label[3] = {'F', char('1' + i), 0};
    print_in(bar_window, 1, FUNCTION_KEY_COLUMNS[i], label, key_attr);
  }
}

void close_bar_window() {
  int& bar_window = state().bar_window;
  if (bar_window >= 0) close_window(bar_window);
  bar_window = -1;
}

EditorPtr create_editor() {
  return make_editor(EDITOR_TOP, EDITOR_LEFT, EDITOR_BOTTOM, EDITOR_RIGHT, editor_capacity, nullptr,
                     COLOUR_SET_TEXT, editor_line_width);
}

void make_work_area() { state().work.assign(size_t(editor_capacity) + 1, 0); }

// The first entry, and every entry after one that could not make the EditBuffer.
bool make_first_editor() {
  EditorScreenState& s = state();
  s.buffer = create_editor();
  if (!s.buffer) return false;
  make_work_area();
  s.made_capacity = editor_capacity;
  s.made_width = editor_line_width;
  return true;
}

// A new EditBuffer for the new size or width. The new one is made before the old one goes, so
// that a failure keeps the old one and its text for the next try.
bool rebuild_editor() {
  EditorScreenState& s = state();
  if (s.work.empty() || s.made_capacity != editor_capacity) make_work_area();
  std::vector<uint8_t>& work = s.work;
  const size_t old_length = s.buffer->length;
  const size_t n = old_length < editor_capacity ? old_length : editor_capacity;
  const uint8_t* old_text = s.buffer->text();
  std::memcpy(work.data(), old_text, n);
  // What a smaller size cannot hold is counted (breaks for the screen only are no text), so
  // that the message says how much of the text was cut.
  long beyond = 0;
  for (size_t i = n; i < old_length; i++) beyond += old_text[i] != SCREEN_LINE_END;
  hide_window(s.buffer->window);  // closing it then leaves the screen to the new window
  EditorPtr fresh = create_editor();
  if (!fresh) return false;
  s.buffer = std::move(fresh);  // the old one ends here
  s.made_capacity = editor_capacity;
  s.made_width = editor_line_width;
  // The bytes are the editor's own text, not controller output: line ends stay, whatever the
  // product, and long lines are not broken by hand; the first run re-wraps them for the width.
  const size_t taken = edit_buffer_load_own_text(s.buffer.get(), work.data(), n);
  long lost = beyond;
  for (size_t i = taken; i < n; i++) lost += work[i] != SCREEN_LINE_END;
  if (lost > 0) buffer_full_count_message(lost);
  s.cut_capacity = 0;
  s.cut_length = 0;
  return true;
}

// A smaller size that would cut a text nobody agreed to cut is not taken: the editor keeps
// the size it has, and the setting says so too (it is saved at Quit).
void keep_size_for_text() {
  const uint16_t made_capacity = state().made_capacity;
  if (editor_capacity == made_capacity || editor_text_fits(editor_capacity) ||
      editor_cut_allowed(editor_capacity))
    return;
  editor_capacity = made_capacity;
  const int size = size_for_capacity(made_capacity);
  if (size >= 0) settings.editor_size = size;
  char text[120];
  std::snprintf(text, sizeof text,
                "The text holds %zu bytes: the editor stays %dK to keep it whole.\n"
                "Press any key to continue.",
                editor_text_length(), (size + 1) * 16);
  message_box(text, nullptr);
}

bool make_ready() {
  EditorScreenState& s = state();
  if (!s.buffer) return make_first_editor();
  keep_size_for_text();
  if (!s.work.empty() && s.made_capacity == editor_capacity && s.made_width == editor_line_width) {
    show_window(s.buffer->window);
    select_window(s.buffer->window);
    return true;
  }
  return rebuild_editor();
}

bool advanced_upload_product() {
  return settings.product_flags[PRODUCT_730] == 1 || settings.product_flags[PRODUCT_VT] == 1 ||
         settings.product_flags[PRODUCT_WT] == 1;
}

void run_action(EditorAction action, EditBuffer* eb) {
  if (const EditorActionFunction fn = state().actions[action]) fn(eb);
}

}  // namespace

void set_editor_action(EditorAction action, EditorActionFunction fn) {
  if (action >= 0 && action < EDITOR_ACTION_COUNT) state().actions[action] = fn;
}

EditorActionFunction editor_action(EditorAction action) {
  return action >= 0 && action < EDITOR_ACTION_COUNT ? state().actions[action] : nullptr;
}

void set_editor_file_menu(int menu) { state().file_menu_handle = menu; }

EditBuffer* editor_buffer() { return state().buffer.get(); }

bool editor_buffer_make() {
  if (state().buffer) return true;
  if (!make_first_editor()) return false;
  hide_window(state().buffer->window);
  return true;
}
uint8_t* editor_work_area() { return state().work.empty() ? nullptr : state().work.data(); }
size_t editor_work_size() { return state().work.size(); }

size_t editor_text_length() { return editor_buffer() ? editor_buffer()->length : 0; }

bool editor_text_fits(uint16_t capacity) {
  const EditBuffer* buffer = editor_buffer();
  if (!buffer) return true;
  size_t kept = 0;  // as edit_buffer_load_own_text takes them
  const uint8_t* text = buffer->text();
  for (size_t i = 0; i < buffer->length; i++) kept += text[i] != SCREEN_LINE_END;
  return kept <= size_t(capacity) - 1;
}

void editor_allow_cut(uint16_t capacity) {
  state().cut_capacity = capacity;
  state().cut_length = editor_text_length();
}

bool editor_cut_allowed(uint16_t capacity) {
  const EditorScreenState& s = state();
  return s.buffer && capacity == s.cut_capacity && s.buffer->length == s.cut_length;
}

namespace {
uint64_t typed_hash(const EditBuffer* eb, size_t* length) {
  std::vector<uint8_t> typed(size_t(eb->length) + 1);
  *length = edit_buffer_text_as_typed(eb, typed.data(), typed.size());
  uint64_t h = FNV_BASIS;
  for (size_t i = 0; i < *length; i++) h = (h ^ typed[i]) * 1099511628211ull;
  return h;
}
}  // namespace

void editor_text_kept() {
  EditorScreenState& s = state();
  if (s.buffer) s.kept_hash = typed_hash(s.buffer.get(), &s.kept_length);
}

bool editor_text_unsaved() {
  const EditorScreenState& s = state();
  if (!s.buffer || s.buffer->length == 0) return false;
  size_t length = 0;
  const uint64_t h = typed_hash(s.buffer.get(), &length);
  return length != s.kept_length || h != s.kept_hash;
}

void editor_screen_reset() {
  state() = EditorScreenState{};  // the old EditBuffer and its window end here
  reset_search_text();
  reset_replacement();
  before_key_hook = nullptr;
  unhandled_key_hook = nullptr;
}

int editor_info_hook(EditBuffer* eb) {
  const int bar_window = state().bar_window;
  if (bar_window < 0 || eb->info_text.empty()) return 0;
  const int width = window_inner_cols(bar_window);
  // The name is a field of 30 columns, however long the name in it: R:, C:, Bytes: and the
  // mode keep their places whatever program is in the editor.
  char* info = eb->info_text.data();
  std::snprintf(info, std::min(size_t(width) + 1, eb->info_text.size()),
                " Editor: %-30.30s  R:%-4d  C:%-3d  Bytes:%-5u  %s ", current_program_name,
                int(eb->cursor_line + 1), int(eb->cursor_column + 1),
                unsigned(eb->cursor_offset) + 1, eb->insert_mode == 1 ? "   Insert" : "Overwrite");
  const int length = int(std::strlen(info));
  // A line that grew shorter leaves nothing of the longer one behind.
  char blank[SCREEN_COLS + 1];
  std::memset(blank, ' ', size_t(width));
  blank[width] = 0;
  print_in(bar_window, 0, 0, blank);
  print_in(bar_window, 0, (80 - length) / 2, info);
  return 0;
}

int editor_function_keys(EditBuffer* eb) {
  set_abort_key(KEY_ESC);
  bool handled = true;
  switch (eb->key) {
    case KEY_F2:
      run_action(advanced_upload_product() ? EDITOR_ADVANCED_UPLOAD : EDITOR_UPLOAD, eb);
      break;
    case KEY_F3:
      run_action(EDITOR_DOWNLOAD, eb);
      // Download puts the view back at the start of the text; the window shows it there.
      select_window(eb->window);
      redraw_window(eb);
      break;
    case KEY_F4:
      if (state().file_menu_handle >= 0 &&
          run_menu(state().file_menu_handle) == MENU_TEXT_REPLACED) {
        select_window(eb->window);
        redraw_window(eb);
      }
      break;
    case KEY_F5:
      run_action(EDITOR_COMMAND_REFERENCE, eb);
      break;
    case KEY_F6:
      run_action(EDITOR_CLEAR, eb);
      break;
    default:
      handled = false;
  }
  set_abort_key(0);
  if (handled) {
    select_window(eb->window);
    place_window_cursor(eb);
    show_status_entry(MSG_EDITOR_STATUS);
  }
  set_help_topic(EDITOR_HELP_TOPIC);
  return handled ? 1 : 0;
}

int editor_screen() {
  set_help_topic(EDITOR_HELP_TOPIC);
  open_bar_window();
  show_status_entry(MSG_EDITOR_STATUS);
  if (make_ready()) {
    EditBuffer* eb = editor_buffer();
    mark_block_command = mark_block;
    search_command = search_text;
    search_next_command = search_next;
    replace_command = replace_text;
    go_to_line_command = go_to_line;
    eb->insert_mode = 1;
    before_key_hook = editor_info_hook;
    unhandled_key_hook = editor_function_keys;
    text_top(eb);
    redraw_window(eb);
    editor_run(eb);
    hide_window(eb->window);
    before_key_hook = nullptr;
    unhandled_key_hook = nullptr;
  }
  close_bar_window();
  return 0;
}
