#include "tests/support/wait_script.h"

#include <vector>

#include "platform/host/wait.h"
#include "platform/textui/keyboard.h"
#include "tests/support/screen_probe.h"

namespace {
struct Step {
  std::function<bool()> condition;
  std::string keys;
  int key;
};
std::vector<Step> steps;
WaitId source = WaitId::NONE;

// A key typed here must end the wait, as a key from the terminal would wake it; so must one
// typed in an earlier pass and not yet read (the screen under test may look at the keyboard
// only between waits).
bool keys_waiting(void*) { return keyboard_typed_pending() > 0; }

void run_script(void*) {
  // Steps are taken in order: a later one waits for the earlier ones.
  while (!steps.empty() && steps.front().condition()) {
    Step s = steps.front();
    steps.erase(steps.begin());
    if (s.keys.empty())
      keyboard_type(s.key);
    else
      keyboard_type_text(s.keys.c_str());
  }
}

void ensure_source() {
  if (source != WaitId::NONE) return;
  WaitSource ws;
  ws.service = run_script;
  ws.pending = keys_waiting;
  source = wait_add(ws);
}
}  // namespace

void type_when(std::function<bool()> condition, int key) {
  ensure_source();
  steps.push_back({std::move(condition), "", key});
}

void type_text_when(std::function<bool()> condition, const std::string& text) {
  ensure_source();
  steps.push_back({std::move(condition), text, 0});
}

void clear_wait_script() { steps.clear(); }
size_t wait_script_left() { return steps.size(); }

bool screen_shows(const std::string& text) {
  for (int r = 0; r < SCREEN_ROWS; r++)
    if (screen_text(r, 0, SCREEN_COLS).find(text) != std::string::npos) return true;
  return false;
}
