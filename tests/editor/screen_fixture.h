// A fixture for the editor screen, search and blocks: the main screen's permanent windows (the
// background, the status line as message window), message_lines "entry N", default settings,
// and a script of keys and looks. The script is taken whenever read_key waits for a key:
// a look runs at once (it sees the screen as the user would), a key is typed. A message box
// ("... Press any key to continue.") is counted and answered with Enter before the script goes
// on; once the script is done, Esc is typed, a few times at most.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/editor_window.h"

struct Step {
  int key = 0;
  std::function<void()> look;
};
inline Step key(int k) { return Step{k, nullptr}; }
inline Step look(std::function<void()> fn) { return Step{0, std::move(fn)}; }
std::vector<Step> keys_of(const std::string& text);  // one step per character

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Replaces what is left of the script.
  void script(std::vector<Step> steps);
  void add(std::vector<Step> steps);  // appended
  size_t steps_left() const;

  // A bare editor (no editor screen): rows 3-23, as the editor screen makes it, with search and
  // block marking in their slots.
  EditBuffer* make_editor(int capacity = 16384, int line_width = 80);
  EditorPtr bare;

 public:
  int messages = 0;            // message boxes answered
  std::string message_screen;  // the screen the last one showed
  int extra_escapes = 0;       // Esc typed after the script ran out
};

// The whole screen as text, rows joined by line ends, trailing blanks cut.
std::string screen_dump();
// The text of the EditBuffer, soft line ends as '~'.
std::string text_of_buffer(const EditBuffer* eb);
// Fills the text through edit_buffer_append (a clear first), cursor and view at the start.
void fill_text(EditBuffer* eb, const std::string& text);
