// Type-to-find in a list: the characters typed build a prefix that the list looks for, shown on
// the status line while it lasts. Backspace takes its last character off; a pause of
// FIND_PAUSE_US after a key of the prefix, or any other key, ends it, and the status line shows
// again what it showed before the prefix began. The list itself finds the prefix, in its own
// order, and says how that went (show).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/wait.h"
#include "platform/textui/screen.h"

constexpr int64_t FIND_PAUSE_US = 1500000;
constexpr size_t FIND_PREFIX_MAX = 70;  // the widest list row

// What a key did to the prefix.
enum class FindKey {
  other,    // no key of the prefix: the prefix (if any) has ended; the list acts on the key
  changed,  // the prefix grew or shrank and is not empty: the list looks for it
  ended,    // Backspace took its last character: the list does nothing
};

// How the list's search went, for the status line.
enum class FindResult {
  found,    // the highlight is on a row that starts with the prefix
  nearest,  // no row starts so: the highlight is on the nearest one in the list's order
  none,     // no row starts so: the highlight stays
};

// The character a key adds to a prefix (any character but a control code), or -1.
int find_prefix_char(int key);

// True when text starts with prefix, letters compared without regard to case.
bool starts_with_ignoring_case(const char* text, const std::string& prefix);

class FindPrefix {
 public:
  FindPrefix() = default;
  FindPrefix(const FindPrefix&) = delete;
  FindPrefix& operator=(const FindPrefix&) = delete;
  ~FindPrefix() { end(); }

  // Every key the list reads. While a prefix lasts, a source of the program's one wait ends
  // it when the pause is over, so the status line is back before the next key comes.
  FindKey take(int key);
  // The prefix and the result on the status line; show_again repeats it after the list's
  // caller wrote its own status text over it.
  void show(FindResult result);
  void show_again();
  void end();

  bool active() const { return !text_.empty(); }
  const std::string& text() const { return text_; }

 private:
  static int64_t pause_end(void* self);
  static void serve(void* self);

  std::string text_;
  int64_t last_key_us_ = 0;
  WaitId wait_id_ = WaitId::NONE;
  FindResult result_ = FindResult::found;
  bool saved_ = false;
  int saved_row_ = -1;
  Cell saved_cells_[SCREEN_COLS] = {};
};
