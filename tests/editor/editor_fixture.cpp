// The editor test fixture.
#include "tests/editor/editor_fixture.h"

#include <cstring>

#include "editor/cursor.h"
#include "editor/editor_run.h"
#include "editor/editor_window.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "tests/editor/key_storm.h"
#include "tests/support/screen_probe.h"

// One byte replaces one byte, so offsets counted in the readable form also hold in the buffer. A
// literal '~' or '`' can't be expressed.
std::string T(const std::string& r) {
  std::string s = r;
  for (char& c : s) {
    if (c == '~')
      c = char(SOFT_LINE_END);
    else if (c == '`')
      c = char(SCREEN_LINE_END);
  }
  return s;
}

std::string readable(const std::string& bytes) {
  std::string s = bytes;
  for (char& c : s) {
    // Without the cast, a signed char holding 0x8A would be negative and never match.
    if (uint8_t(c) == SOFT_LINE_END)
      c = '~';
    else if (uint8_t(c) == SCREEN_LINE_END)
      c = '`';
  }
  return s;
}

// Bytes go straight into the storage without wrapping or filtering, so the caller must supply
// lines that already fit the width.
void load_text(EditBuffer* eb, const std::string& r) {
  std::string bytes = T(r);
  ASSERT_LT(bytes.size(), size_t(eb->capacity));
  std::memcpy(eb->text(), bytes.data(), bytes.size());
  eb->length = uint16_t(bytes.size());
  *eb->end() = END_OF_TEXT;
  text_top(eb);
}

std::string text_of(const EditBuffer* eb) {
  return readable(std::string(reinterpret_cast<const char*>(eb->text()), eb->length));
}

void move_to(EditBuffer* eb, int line, int column) {
  int offset = 0, l = 0;
  while (l < line && offset < eb->length) {
    if (is_line_end(eb->text()[offset])) l++;
    offset++;
  }
  place_cursor_at(eb, offset + column, eb->top_offset);
}

std::string area_row(const EditBuffer* eb, int row) {
  std::string s;
  for (int c = 0; c < eb->window_area.width; c++)
    s += char(eb->window_area.cells[row * eb->window_area.width + c].ch);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

namespace {

EditorTest* running = nullptr;
std::vector<int> script;
size_t script_next = 0;

bool message_on_screen(std::string* screen) {
  std::string all;
  for (int r = 0; r < SCREEN_ROWS; r++) all += screen_row(r) + "\n";
  if (all.find("Press any key to continue.") == std::string::npos) return false;
  *screen = all;
  return true;
}

// Message boxes are looked for before the script, so a box never swallows a scripted key.
void feed_key() {
  if (running && message_on_screen(&running->message_screen)) {
    running->messages++;
    keyboard_type(KEY_ENTER);
    return;
  }
  if (script_next < script.size()) {
    keyboard_type(script[script_next++]);
    return;
  }
  keyboard_type(KEY_ESC);
}

}  // namespace

void EditorTest::SetUp() {
  reset_toolkit();
  running = this;
  script.clear();
  script_next = 0;
  // Installed before make, because a failed creation can show a message that waits for a key.
  keyboard_set_starve_handler(feed_key);
  before_key_hook = nullptr;
  unhandled_key_hook = nullptr;
  make(16384);
}

void EditorTest::TearDown() {
  // Cleared first, so the key feeder no longer writes into a test that is ending.
  running = nullptr;
  if (editor) {
    EXPECT_EQ(editor_destroy(editor.release()), 0);  // its window closes
  }
  eb = nullptr;
}

void EditorTest::make(int capacity, int line_width) {
  editor.reset();  // its window closes before the new one opens
  editor = make_editor(3, 0, 23, 79, capacity, nullptr, 9, line_width);
  eb = editor.get();
  ASSERT_NE(eb, nullptr);
  // Also turns Insert on, which a new buffer has off.
  edit_buffer_clear(eb);
}

void EditorTest::run_keys(std::initializer_list<int> keys) {
  run_keys(std::vector<int>(keys.begin(), keys.end()));
}

void EditorTest::run_keys(const std::vector<int>& keys) {
  script.assign(keys.begin(), keys.end());
  script.push_back(KEY_ESC);
  script_next = 0;
  eb->reformat = 0;
  editor_run(eb);
  // For one key the script holds two entries, the key and the Esc, and both must have been typed.
  // A smaller count means the loop returned early.
  EXPECT_EQ(script_next, script.size()) << "editor_run ended before the script";
  script.clear();
  script_next = 0;
}

void EditorTest::expect_sound(const char* what) {
  EXPECT_EQ(edit_buffer_fault(eb, false), "") << what;
}
