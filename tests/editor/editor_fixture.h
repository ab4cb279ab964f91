// A fresh editor on the memory backend for each test: a 21-row window at rows 3-23 over an
// EditBuffer, and helpers to write texts and read them back. In test texts '~' stands for a
// soft line end (0x8A) and '`' for a break for the screen only (0xA0).
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/editor_window.h"

std::string T(const std::string& readable);      // '~' and '`' to their bytes
std::string readable(const std::string& bytes);  // and back

void load_text(EditBuffer* eb, const std::string& readable_text);  // raw, cursor at the start
std::string text_of(const EditBuffer* eb);                         // readable
void move_to(EditBuffer* eb, int line, int column);   // the view keeps its top when it can
std::string area_row(const EditBuffer* eb, int row);  // characters of a cell-area row, blanks cut

// Whenever the program waits for a key, the fixture looks at the screen: a message box
// ("... Press any key to continue.") is counted and answered with Enter; otherwise the next key
// of the script is typed, and an Esc once the script is done.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void make(int capacity, int line_width = 80);
  // Runs editor_run over the keys, one at a time as the user would type them, then Esc.
  void run_keys(std::initializer_list<int> keys);
  void run_keys(const std::vector<int>& keys);
  void expect_sound(const char* what);  // every invariant holds
  EditorPtr editor;
  EditBuffer* eb = nullptr;  // the editor's, for the calls that borrow it

 public:                       // read by the fixture's key feeder
  int messages = 0;            // message boxes answered
  std::string message_screen;  // the screen the last one showed, row after row
};
