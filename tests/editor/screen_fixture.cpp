// The editor screen fixture.
#include "tests/editor/screen_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "editor/block.h"
#include "editor/commands.h"
#include "editor/editor_run.h"
#include "editor/editor_screen.h"
#include "editor/editor_window.h"
#include "editor/replace.h"
#include "editor/search.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/menu.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/messages.h"
#include "services/program_name.h"
#include "services/settings.h"
#include "services/status_line.h"
#include "tests/support/screen_probe.h"

namespace {

// The fixture and script that feed() works on, at file scope because the toolkit takes feed as a
// plain callback. SetUp points running at the current test and TearDown nulls it, which turns a
// late call of feed into a no-op.
ScreenTest* running = nullptr;
std::vector<Step> steps;

// Types at most one key per call. A message box is looked for before the script is touched, so the
// Enter that answers it uses up no step.
void feed() {
  if (!running) return;
  std::string all = screen_dump();
  if (all.find("Press any key to continue.") != std::string::npos) {
    running->messages++;
    running->message_screen = all;
    keyboard_type(KEY_ENTER);
    return;
  }
  while (!steps.empty()) {
    Step s = steps.front();
    // The step is copied and removed before it runs, so a look may itself call script(), add() or
    // steps_left().
    steps.erase(steps.begin());
    if (s.look) {
      s.look();
      continue;
    }
    keyboard_type(s.key);
    return;
  }
  // The count runs over the whole test, not per script: five Escs are typed, and the sixth call
  // with no steps left ends the process, since a loop that ignores Esc would never return to the
  // test. _Exit flushes nothing, hence the fflush.
  if (++running->extra_escapes > 5) {
    ADD_FAILURE() << "the program does not end with Esc\n" << all;
    std::fflush(stdout);
    std::_Exit(1);
  }
  keyboard_type(KEY_ESC);
}

}  // namespace

std::vector<Step> keys_of(const std::string& text) {
  std::vector<Step> out;
  // Through uint8_t, so that a byte such as 0xA0 becomes key 160 and not a negative number where
  // char is signed.
  for (char c : text) out.push_back(key(uint8_t(c)));
  return out;
}

std::string screen_dump() {
  std::string all;
  for (int r = 0; r < SCREEN_ROWS; r++) all += screen_row(r) + "\n";
  return all;
}

std::string text_of_buffer(const EditBuffer* eb) {
  std::string s(reinterpret_cast<const char*>(eb->text()), eb->length);
  for (char& c : s)
    if (uint8_t(c) == SOFT_LINE_END) c = '~';
  return s;
}

void fill_text(EditBuffer* eb, const std::string& text) {
  edit_buffer_clear(eb);
  for (char c : text) edit_buffer_append(eb, uint8_t(c));
  text_top(eb);
}

// The toolkit is reset before any window is opened, and the status window must exist before it can
// be made the message window.
void ScreenTest::SetUp() {
  reset_toolkit();
  menu_reset();
  editor_screen_reset();  // the search and replacement texts too
  settings = Settings{};
  compute_derived_values();
  for (int i = 0; i < MESSAGE_COUNT; i++)
    std::snprintf(message_lines[i], sizeof message_lines[i], "entry %d", i);
  clear_program_name();
  colour_display = 1;
  background_window = open_window(0, 0, 23, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_BACKGROUND, 177);
  status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
  set_message_window(status_window, 0, 0);
  set_abort_key(0);
  set_key_filter(key_trap_dispatch);  // as start-up installs it: the traps of pop-ups work
  steps.clear();
  running = this;
  // Fed whenever read_key waits (the idle function), and only then: a wait of the serial line
  // or the timer must not see the script's keys.
  set_idle_function(feed);
  keyboard_set_starve_handler(feed);
}

// The command slots are globals, so they are emptied here to keep one test's commands out of the
// next.
void ScreenTest::TearDown() {
  running = nullptr;
  steps.clear();
  bare.reset();
  editor_screen_reset();
  mark_block_command = nullptr;
  search_command = nullptr;
  search_next_command = nullptr;
  replace_command = nullptr;
  go_to_line_command = nullptr;
}

void ScreenTest::script(std::vector<Step> s) { steps = std::move(s); }
void ScreenTest::add(std::vector<Step> s) { steps.insert(steps.end(), s.begin(), s.end()); }
size_t ScreenTest::steps_left() const { return steps.size(); }

// Null when the editor cannot be made. The fixture keeps ownership, and a second call destroys the
// earlier editor, so pointers to it go stale.
EditBuffer* ScreenTest::make_editor(int capacity, int line_width) {
  bare.reset();  // its window closes before the new one opens
  bare = ::make_editor(3, 0, 23, 79, capacity, nullptr, 9, line_width);
  if (bare) edit_buffer_clear(bare.get());
  mark_block_command = mark_block;
  search_command = search_text;
  search_next_command = search_next;
  replace_command = replace_text;
  go_to_line_command = go_to_line;
  return bare.get();
}
