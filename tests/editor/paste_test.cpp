// Bracketed paste: the pasted text goes in whole, as typed text (line ends hard, lines wrapped
// to the window, reserved bytes as "?"), as one undo step, with the cursor after it; what does
// not fit is counted in one message.
#include "editor/paste.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/undo.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/key_storm.h"

namespace {

using PasteTest = EditorTest;

std::vector<int> pasted(const std::string& text) {
  std::vector<int> keys = {KEY_PASTE_BEGIN};
  for (unsigned char c : text) keys.push_back(c);
  keys.push_back(KEY_PASTE_END);
  return keys;
}

std::string as_typed(const EditBuffer* eb) {
  std::string out(eb->length + 1u, '\0');
  out.resize(edit_buffer_text_as_typed(eb, reinterpret_cast<uint8_t*>(out.data()), out.size()));
  return out;
}

// Line lengths of the text, line ends not counted.
std::vector<int> line_lengths(const EditBuffer* eb) {
  std::vector<int> out(1, 0);
  for (int i = 0; i < eb->length; i++)
    if (is_line_end(eb->text()[i]))
      out.push_back(0);
    else
      out.back()++;
  return out;
}

TEST_F(PasteTest, APasteGoesInWholeAsOneStepWithTheCursorAfterIt) {
  load_text(eb, "start end");
  edit_buffer_forget_steps(eb);
  move_to(eb, 0, 6);
  std::string word(120, 'w');  // no blank: broken for the screen only
  std::string text =
      "1A10 1G\r\n" + word + "\r\n" + std::string(30, 'a') + " " + std::string(60, 'b') + "\n\tx ";
  run_keys(pasted(text));
  const std::string want = "start 1A10 1G\n" + word + "\n" + std::string(30, 'a') + " " +
                           std::string(60, 'b') + "\n    x end";
  std::string joined = as_typed(eb);  // a soft line end stands for its blank
  for (char& c : joined)
    if (uint8_t(c) == SOFT_LINE_END) c = ' ';
  EXPECT_EQ(readable(joined), readable(want));
  for (int n : line_lengths(eb)) EXPECT_LT(n, 80);
  EXPECT_EQ(edit_buffer_undo_count(eb), 1u);
  // The cursor stands after the pasted "x ", before "end".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(eb->cursor_pos()), 3), "end");
  expect_sound("after the paste");
  EXPECT_EQ(screen_fault(eb), "");
  run_keys({KEY_ALT_U});
  EXPECT_EQ(text_of(eb), "start end");
  EXPECT_EQ(eb->cursor_offset, 6);
}

TEST_F(PasteTest, ReservedBytesComeInAsQuestionMarks) {
  load_text(eb, "");
  run_keys(
      pasted("a\xA0"
             "b\x8A"
             "c\x1A"
             "d"));
  EXPECT_EQ(text_of(eb), "a?b?c?d");
  EXPECT_EQ(eb->replaced_bytes, 0) << "told, and counted afresh";
}

TEST_F(PasteTest, WhatDoesNotFitIsCountedInOneMessage) {
  make(64);
  load_text(eb, std::string(50, 'q'));
  move_to(eb, 0, 50);
  run_keys(pasted(std::string(20, 'p')));
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(eb->length, 62);  // capacity - 2, as typing leaves it
  EXPECT_EQ(as_typed(eb), std::string(50, 'q') + std::string(12, 'p'));
  EXPECT_NE(message_screen.find("Edit buffer is full."), std::string::npos);
  expect_sound("full");
}

// A paste of a whole large program: one insertion, one re-wrap, one redraw.
TEST_F(PasteTest, ALargePasteIsTakenWhole) {
  make(64512);
  std::string text;
  while (text.size() < 60000) text += "1A10 1V5 1D20000 1G 1T.5 ;a comment of the program\n";
  text.resize(60000);
  for (int k : pasted(text)) keyboard_type(k);  // all at once, as a terminal sends them
  run_keys({});
  std::string want = text;
  for (char& c : want)
    if (c == '\n') c = char(HARD_LINE_END);
  EXPECT_EQ(as_typed(eb), want);
  EXPECT_EQ(messages, 0);
  expect_sound("large paste");
}

}  // namespace
