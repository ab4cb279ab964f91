// The Set-Up form: cycling values and their labels, moving, and the ways out.
#include "link/setup_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/editor_screen.h"
#include "link/port_check.h"
#include "platform/serial/serial.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "services/settings.h"
#include "tests/support/screen_probe.h"

namespace {

// The value label of item i as the screen shows it (window rows 3 + 2i, column 19).
std::string value_shown(int item) { return screen_text(3 + 3 + 2 * item, 26 + 19, 8); }

std::vector<std::string> seen;
int seen_item = 0;
void record_value_then_escape() {
  seen.push_back(value_shown(seen_item));
  keyboard_type(KEY_ESC);
}

// Each time a key is waited for: the question looked for on the screen (counted, its row
// kept), an optional look, then the key to type; Esc once the answers are used up.
struct Answer {
  int key;
  std::function<void()> look = nullptr;
};
std::deque<Answer> answers;
int questions = 0;
std::string question_shown;
int escapes = 0;  // typed since the answers ran out
void answer_then_escape() {
  for (int row = 8; row < 16; row++)
    if (screen_text(row, 0, 80).find("The text holds") != std::string::npos) {
      questions++;
      question_shown = screen_text(row, 0, 80);
    }
  if (answers.empty()) {
    if (++escapes > 5) {  // a question that Esc does not answer: the test would never end
      ADD_FAILURE() << "Esc does not end it:\n" << question_shown;
      std::fflush(stdout);
      std::_Exit(1);
    }
    keyboard_type(KEY_ESC);
    return;
  }
  Answer a = answers.front();
  answers.pop_front();
  if (a.look) a.look();
  keyboard_type(a.key);
}

// A text of n bytes in the editor, made as its first entry makes it.
void editor_text(size_t n) {
  ASSERT_TRUE(editor_buffer_make());
  std::string t;
  while (t.size() < n) t += "1A10 1G\n";
  t.resize(n);
  edit_buffer_load_own_text(editor_buffer(), reinterpret_cast<const uint8_t*>(t.data()), n);
}

class SetupScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    settings = Settings{};
    compute_derived_values();
    seen.clear();
    answers.clear();
    questions = 0;
    question_shown.clear();
    keyboard_set_starve_handler(answer_then_escape);
  }
  void TearDown() override { editor_screen_reset(); }
  // Enters the editor and leaves it: the length of the text it then holds. A message on the
  // way in takes the first Esc.
  static size_t text_after_editor() {
    answers.clear();
    escapes = 0;
    editor_screen();
    return editor_buffer()->length;
  }
  void run(std::vector<int> keys) {
    escapes = 0;
    for (int k : keys) keyboard_type(k);
    setup_screen();
  }
};

TEST_F(SetupScreenTest, EnterCyclesAndWraps) {
  settings.baud_rate = 6;
  settings.address = 15;
  seen_item = 1;
  keyboard_set_starve_handler(record_value_then_escape);
  run({KEY_DOWN, KEY_ENTER});
  EXPECT_EQ(settings.baud_rate, 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "   300  ");
  seen.clear();
  seen_item = 6;
  run({KEY_UP, KEY_UP, KEY_ENTER});  // item 0 -> 7 -> 6
  EXPECT_EQ(settings.address, 0);
  EXPECT_EQ(seen[0], "   1    ");
}

// Under the form, what COM1 and COM2 stand for, the chosen one lit and following Enter on
// COM1/COM2; a path too long for the row is cut with "...".
std::vector<std::string> paths_seen;
std::vector<int> lit_seen;  // the port whose row is lit (white on black), -1 none
void record_paths_then_escape() {
  for (int row = 22; row <= 23; row++) paths_seen.push_back(screen_row(row));
  lit_seen.push_back(attr_at(22, 40) == 0x07 ? 0 : attr_at(23, 40) == 0x07 ? 1 : -1);
  keyboard_type(KEY_ESC);
}

TEST_F(SetupScreenTest, WhatComOneAndTwoStandForStandsUnderTheForm) {
  const std::string far = "rfc2217://controller-hall-7.plant.example.com:2217";
  const std::string longest = "socket://" + std::string(70, 'h') + ":4001";
  serial_set_port_path(0, far.c_str());
  serial_set_port_path(1, longest.c_str());
  paths_seen.clear();
  lit_seen.clear();
  keyboard_set_starve_handler(record_paths_then_escape);
  run({});
  settings.com_port = 0;
  run({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER});  // to COM2
  serial_set_port_path(0, nullptr);
  serial_set_port_path(1, nullptr);
  ASSERT_EQ(paths_seen.size(), 4u);
  EXPECT_NE(paths_seen[0].find(" COM1  " + far), std::string::npos) << paths_seen[0];
  EXPECT_NE(paths_seen[1].find(" COM2  socket://hhh"), std::string::npos) << paths_seen[1];
  EXPECT_EQ(paths_seen[1].substr(paths_seen[1].size() - 3), "...") << paths_seen[1];
  EXPECT_LE(paths_seen[1].size(), 80u - 4) << "kept clear of the screen's edges";
  EXPECT_EQ(lit_seen, (std::vector<int>{0, 1}));
  EXPECT_EQ(settings.com_port, 1);
}

TEST_F(SetupScreenTest, LabelsOfEveryValue) {
  struct {
    int item, index;
    const char* label;
  } cases[] = {{0, 3, "   64K  "}, {1, 4, "  9600  "}, {1, 5, " 19200  "}, {2, 0, "   7    "},
               {3, 1, "   ODD  "}, {4, 1, "   2    "}, {5, 1, "  COM2  "}, {6, 6, "   7   "},
               {6, 7, "   8   "},  {6, 9, "   10   "}, {6, 15, "   16  "}};
  for (auto c : cases) EXPECT_STREQ(setup_value_label(c.item, c.index), c.label);
}

TEST_F(SetupScreenTest, UpAndDownWrapAroundTheItems) {
  // Up from EDITOR SIZE reaches CHECK OUT; Enter there must not touch a setting.
  keyboard_set_starve_handler([] { keyboard_type(KEY_ESC); });
  serial_set_port_path(0, "/dev/no-such-port");  // the check fails fast: result 1
  keyboard_type(KEY_UP);
  keyboard_type(KEY_ENTER);
  keyboard_type(KEY_ENTER);  // closes the failure box
  keyboard_type(KEY_ENTER);  // checks again
  keyboard_type(KEY_ENTER);  // closes the box again
  keyboard_type(KEY_DOWN);   // CHECK OUT -> EDITOR SIZE
  keyboard_type(KEY_ENTER);  // changes the editor size
  setup_screen();
  EXPECT_EQ(last_port_check_result(), PORT_NO_UART);
  EXPECT_EQ(settings.editor_size, 2);
  EXPECT_EQ(settings.baud_rate, 4);
  serial_set_port_path(0, nullptr);
}

TEST_F(SetupScreenTest, RightLeavesWithoutRecomputingEscRecomputes) {
  run({KEY_ENTER, KEY_ENTER, KEY_RIGHT});  // 32K -> 48K -> 64K, then Right
  EXPECT_EQ(settings.editor_size, 3);
  EXPECT_EQ(editor_capacity, 32768);  // the old capacity stands
  EXPECT_EQ(read_key(), KEY_RIGHT);   // handed back to the main menu
  run({KEY_ESC});
  EXPECT_EQ(editor_capacity, 64512);
  settings.address = 4;
  run({KEY_ESC});
  EXPECT_EQ(device_address, 5);
}

// EDITOR SIZE from 64K steps to 16K: too small for a text of 20000 bytes. The question comes
// first; No keeps the size, Yes takes it, and the editor then cuts the text as agreed.
TEST_F(SetupScreenTest, ASizeThatCutsTheTextIsTakenOnlyAfterYes) {
  settings.editor_size = 3;
  compute_editor_capacity();
  editor_text(20000);
  answers = {{'N'}, {KEY_ESC, [] { seen.push_back(value_shown(0)); }}};
  run({KEY_ENTER});
  EXPECT_EQ(questions, 1);
  EXPECT_NE(question_shown.find("The text holds 20000 bytes: a smaller editor cuts it. Change "
                                "anyway?"),
            std::string::npos)
      << question_shown;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "   64K  ");
  EXPECT_EQ(settings.editor_size, 3);
  EXPECT_EQ(editor_capacity, 64512);
  EXPECT_EQ(text_after_editor(), 20000u);

  // Yes, then on to 32K, which holds it: asked once, and nothing is cut.
  questions = 0;
  answers = {{'Y'}, {KEY_ENTER}};
  run({KEY_ENTER});
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(settings.editor_size, 1);
  EXPECT_EQ(editor_capacity, 32768);
  EXPECT_EQ(text_after_editor(), 20000u);

  // 32K -> 48K -> 64K -> 16K, Yes, Esc: the editor holds 16K and keeps what fits.
  questions = 0;
  answers = {{KEY_ENTER}, {KEY_ENTER}, {KEY_ENTER}, {'Y'}};
  run({});
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(settings.editor_size, 0);
  EXPECT_EQ(editor_capacity, 16384);
  EXPECT_EQ(text_after_editor(), 16383u);
}

// A size chosen while it fitted and left with Right takes effect at the next Esc, over a text
// that has grown since: asked then, and No puts the size in force back.
TEST_F(SetupScreenTest, EscAsksAgainForASizeTheTextHasOutgrown) {
  settings.editor_size = 3;
  compute_editor_capacity();
  editor_text(10000);
  run({KEY_ENTER, KEY_RIGHT});  // 16K holds 10000 bytes
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(read_key(), KEY_RIGHT);
  EXPECT_EQ(settings.editor_size, 0);
  EXPECT_EQ(editor_capacity, 64512);
  editor_text(20000);
  answers = {{'N'}};
  run({KEY_ESC});
  EXPECT_EQ(questions, 1);
  EXPECT_NE(question_shown.find("The text holds 20000 bytes"), std::string::npos);
  EXPECT_EQ(settings.editor_size, 3);
  EXPECT_EQ(editor_capacity, 64512);
  EXPECT_EQ(text_after_editor(), 20000u);
}

TEST_F(SetupScreenTest, TheFormCoversAndRestores) {
  for (int i = 0; i < SCREEN_CELLS; i++) video_memory()[i] = {'.', 0x17};
  keyboard_set_starve_handler([] {
    EXPECT_EQ(screen_text(4, 26, 28), "\xBA          SET-UP          \xBA");
    EXPECT_EQ(screen_text(6, 27, 17), "   EDITOR SIZE   ");
    EXPECT_EQ(attr_at(6, 27), 0x07);  // the current item's label is lit
    EXPECT_EQ(attr_at(8, 27), 0x70);
    EXPECT_EQ(attr_at(6, 45), 0x0F);  // its value in bright white
    EXPECT_EQ(screen_text(20, 27, 26), "        CHECK OUT         ");
    keyboard_type(KEY_ESC);
  });
  setup_screen();
  EXPECT_EQ(char_at(4, 26), '.');
  EXPECT_STREQ(help_topic(), "SCREEN - RS232C");
}

}  // namespace
