// The prefix of type-to-find and its place on the status line.
#include "services/find_prefix.h"

#include <cctype>

#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "services/status_line.h"

// Builds a search prefix from keys and lends it the status line's screen row. The first character
// copies that row and registers a wait source holding a bare pointer to the object; later keys
// extend the text and move the time from which the deadline is worked out. Timeout, foreign key,
// last Backspace and destructor all finish in end(), which undoes both.
int find_prefix_char(int key) {
  if (key < ' ' || key > 0xFF || key == 0x7F) return -1;
  return key;
}

// The terminator check stops the scan inside a shorter text: "AB" against "abc" fails at index 2.
// An empty prefix matches any text.
bool starts_with_ignoring_case(const char* text, const std::string& prefix) {
  for (size_t i = 0; i < prefix.size(); i++) {
    const auto a = static_cast<unsigned char>(text[i]);
    const auto b = static_cast<unsigned char>(prefix[i]);
    if (a == 0) return false;
    if (std::toupper(a) != std::toupper(b)) return false;
  }
  return true;
}

int64_t FindPrefix::pause_end(void* self) {
  const auto* f = static_cast<const FindPrefix*>(self);
  return f->last_key_us_ + FIND_PAUSE_US;
}

void FindPrefix::serve(void* self) {
  auto* f = static_cast<FindPrefix*>(self);
  if (f->active() && clock_now_us() >= pause_end(self)) f->end();
}

FindKey FindPrefix::take(int key) {
  const int64_t now = clock_now_us();
  // A key after the pause starts afresh, whether the wait saw the pause pass or not.
  if (active() && now - last_key_us_ > FIND_PAUSE_US) end();
  const int ch = find_prefix_char(key);
  if (ch >= 0) {
    // Copied before the caller can show the prefix; saved_ keeps later keys from copying the Find
    // line itself.
    if (!saved_ && status_window >= 0) {
      int top = 0, left = 0, bottom = 0, right = 0;
      if (window_bounds(status_window, &top, &left, &bottom, &right) == 0 && top >= 0 &&
          top < SCREEN_ROWS) {
        saved_row_ = top;
        for (int c = 0; c < SCREEN_COLS; c++) saved_cells_[c] = screen_cell(top, c);
        saved_ = true;
      }
    }
    if (wait_id_ == WaitId::NONE) {
      WaitSource source;
      source.deadline = pause_end;
      source.service = serve;
      source.ctx = this;
      wait_id_ = wait_add(source);  // NONE, the table full: the next key still starts anew
    }
    // At 70 characters a further one is dropped, yet the key still restarts the pause and reports
    // changed.
    if (text_.size() < FIND_PREFIX_MAX) text_.push_back(char(ch));
    last_key_us_ = now;
    return FindKey::changed;
  }
  if (key == KEY_BACKSPACE && active()) {
    text_.pop_back();
    last_key_us_ = now;
    if (text_.empty()) {
      end();
      return FindKey::ended;
    }
    return FindKey::changed;
  }
  end();
  return FindKey::other;
}

void FindPrefix::show(FindResult result) {
  result_ = result;
  show_again();
}

void FindPrefix::show_again() {
  // Without this check a late call would write over the restored row.
  if (!active()) return;
  std::string line = " Find: " + text_;
  if (result_ == FindResult::nearest)
    line += "   (none starts so: the nearest in order is shown)";
  else if (result_ == FindResult::none)
    line += "   (none starts so)";
  show_status(line.c_str());
}

// Safe to repeat: saved_ lets the cells go back just once, so newer status text survives.
void FindPrefix::end() {
  text_.clear();
  result_ = FindResult::found;
  wait_remove(wait_id_);
  wait_id_ = WaitId::NONE;
  if (!saved_) return;
  for (int c = 0; c < SCREEN_COLS; c++) screen_cell(saved_row_, c) = saved_cells_[c];
  saved_ = false;
}
