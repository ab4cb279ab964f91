// Forms: what each picture lets through, the editing keys, the buffer left afterwards, a field
// shown narrower than its text, moving between fields, and the keys that end a form with and
// without the form key traps of the pop-up services.
#include "platform/textui/form.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/textui/colour_sets.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "tests/support/screen_probe.h"

namespace {

Cell snapshot[SCREEN_CELLS];
std::string snap_text(int r, int c, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += char(snapshot[r * SCREEN_COLS + c + i].ch);
  return s;
}

void starve_fail() {
  ADD_FAILURE() << "the form waited for a key that the test never scripted";
  std::fflush(stdout);
  std::_Exit(1);
}

class FormTest : public ::testing::Test {
 protected:
  int status = -1, box = -1;
  void SetUp() override {
    reset_toolkit();
    for (int i = 0; i < SCREEN_CELLS; i++) video_memory()[i] = {0xB1, 0x17};
    status = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
    set_message_window(status, 0, 0);
    print_in(status, 0, 0, "status before");
    box = open_window(6, 5, 12, 76, "BOX", WS_FORM_BOX, 0, 0, COLOUR_SET_PLAIN, ' ');
  }
  static void type(std::initializer_list<int> keys) {
    for (int k : keys) keyboard_type(k);
  }
};

// A zero-terminated buffer with room for the picture.
struct Buffer {
  char bytes[96];
  explicit Buffer(const char* initial) {
    std::memset(bytes, 0x55, sizeof bytes);
    std::strcpy(bytes, initial);
  }
};

TEST_F(FormTest, PicturesTakeWhatTheyAllowAndPadTheBuffer) {
  struct Case {
    const char* picture;
    const char* initial;
    std::vector<int> keys;
    const char* expect;
  } cases[] = {
      {"XXXXXX", "", {'a', 'b', '1', '-', 0x82, 'z'}, "AB1-\x82Z"},
      {"xxxxxx", "", {'a', 'b', '1', '-'}, "ab1-  "},
      {"####", "", {'1', 'a', '2', ' ', 'b', '3'}, "123 "},
      {"##/##", "", {'1', '2', '3', '4'}, "12/34"},
      {"XXXX", "ab", {}, "ab  "},                // what stood is not upper-cased
      {"xxx", "abcdef", {KEY_END, 'Z'}, "abc"},  // longer text cut to the picture
      {"XXX", "", {'a', 'b', 'c', 'd'}, "ABC"},  // the fourth has no place
      // The first character typed replaces the offered text; the fixed characters stay, and
      // a character the picture refuses leaves the text offered.
      {"XXXXXXX", "MYPROG1", {'b', 'i', 'g'}, "BIG    "},
      {"##/##", "12/34", {'5'}, "5 /  "},
      {"####", "12", {'a', '3'}, "3   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    Buffer buf(c.initial);
    const size_t after = std::strlen(c.picture) + 1;
    const char untouched = buf.bytes[after];
    for (int k : c.keys) keyboard_type(k);
    keyboard_type(KEY_ENTER);
    EXPECT_EQ(read_field(1, 18, buf.bytes, c.picture, nullptr, nullptr, 0x07, 0x70, 0), KEY_ENTER);
    EXPECT_STREQ(buf.bytes, c.expect);
    EXPECT_EQ(buf.bytes[after], untouched);  // nothing written past the zero
  }
}

TEST_F(FormTest, EditingKeys) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* expect;
  } cases[] = {
      {"a character first replaces the offered text", {'J'}, "J         "},
      {"after a movement key it overwrites", {KEY_RIGHT, KEY_LEFT, 'J'}, "JELLO     "},
      {"Home first keeps the text too", {KEY_HOME, 'J', 'A'}, "JALLO     "},
      {"End goes after the text", {KEY_END, '!'}, "HELLO!    "},
      {"Home after End", {KEY_END, KEY_HOME, 'Y'}, "YELLO     "},
      {"Del pulls the rest left", {KEY_RIGHT, KEY_DEL}, "HLLO      "},
      {"Backspace deletes before the cursor",
       {KEY_END, KEY_BACKSPACE, KEY_BACKSPACE},
       "HEL       "},
      {"Backspace at the start does nothing", {KEY_BACKSPACE, 'x'}, "xELLO     "},
      {"Ins inserts and pushes the rest", {KEY_INS, 'O', 'H', ' '}, "OH HELLO  "},
      {"Ins twice overwrites again", {KEY_INS, KEY_INS, 'C'}, "CELLO     "},
      {"Left and Right stay in the field",
       {KEY_LEFT, KEY_RIGHT, KEY_RIGHT, KEY_LEFT, 'A'},
       "HALLO     "},
      {"insert drops what falls off the end",
       {KEY_INS, '1', '2', '3', '4', '5', '6'},
       "123456HELL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer buf("HELLO");
    for (int k : c.keys) keyboard_type(k);
    keyboard_type(KEY_ENTER);
    Form form;
    form_field(form, 1, 18, buf.bytes, "xxxxxxxxxx", nullptr, nullptr, 0x07, 0x70, 0);
    EXPECT_EQ(read_form(form), KEY_ENTER);
    EXPECT_STREQ(buf.bytes, c.expect);
    // What was typed is shown in the field, in its idle colours, once the form is read.
    EXPECT_EQ(screen_text(8, 24, 10), c.expect);
    EXPECT_EQ(attr_at(8, 24), 0x70);
  }
}

TEST_F(FormTest, TheBellRingsForACharacterThatFindsNoRoom) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* expect;
    int bells;
  } cases[] = {
      {"fits", {'a', 'b', 'c'}, "abc", 0},
      {"one too many", {'a', 'b', 'c', 'd', 'e'}, "abc", 2},
      {"Backspace makes room", {'a', 'b', 'c', KEY_BACKSPACE, 'd'}, "abd", 0},
      {"inserting pushes the last one out", {KEY_HOME, KEY_INS, 'z'}, "zOL", 1},
      {"inserting into room at the end", {KEY_HOME, KEY_DEL, KEY_INS, 'z'}, "zLD", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer buf("OLD");
    for (int k : c.keys) keyboard_type(k);
    keyboard_type(KEY_ENTER);
    const int before = display_beep_count();
    Form form;
    form_field(form, 1, 18, buf.bytes, "xxx", nullptr, nullptr, 0x07, 0x70, 0);
    EXPECT_EQ(read_form(form), KEY_ENTER);
    EXPECT_STREQ(buf.bytes, c.expect);
    EXPECT_EQ(display_beep_count() - before, c.bells);
  }
}

TEST_F(FormTest, ActiveFieldShowsCursorColoursDescriptionAndTopic) {
  set_help_topic("SAVE");
  screen_set_cursor_shape(0);
  Buffer buf("NAME");
  static int cursor_r, cursor_c, shape;
  static std::string topic;
  keyboard_set_starve_handler([] {
    std::memcpy(snapshot, video_memory(), sizeof snapshot);
    screen_cursor(&cursor_r, &cursor_c);
    shape = screen_cursor_shape();
    topic = help_topic();
    keyboard_type(KEY_ENTER);
  });
  type({KEY_END});
  EXPECT_EQ(read_field(1, 24, buf.bytes, "XXXXXXXXXXXX", "Enter the program's name", "NAMES", 0x07,
                       0x70, 2176),
            KEY_ENTER);
  EXPECT_EQ(snap_text(24, 0, 24), "Enter the program's name");
  EXPECT_EQ(snap_text(8, 30, 12), "NAME        ");
  EXPECT_EQ(snapshot[8 * 80 + 30].attr, 0x07);
  EXPECT_EQ(snapshot[8 * 80 + 41].attr, 0x07);
  EXPECT_EQ(snapshot[8 * 80 + 42].attr, 0x70);
  EXPECT_EQ(cursor_r, 8);
  EXPECT_EQ(cursor_c, 34);  // after "NAME"
  EXPECT_EQ(shape, 1);      // overwrite
  EXPECT_EQ(topic, "NAMES");
  // Afterwards: the status line, the topic and the cursor shape as they were.
  EXPECT_EQ(screen_row(24), "status before");
  EXPECT_STREQ(help_topic(), "SAVE");
  EXPECT_EQ(screen_cursor_shape(), 0);
  EXPECT_EQ(attr_at(8, 30), 0x70);
}

TEST_F(FormTest, NarrowFieldScrollsAndKeepsTheWholeText) {
  // The search field: 79 characters shown in 65 columns of a one-row pop-up.
  ASSERT_GE(open_window(23, 0, 23, 79, nullptr, WS_FIELD_STRIP, 0, 0, COLOUR_SET_PLAIN, ' '), 0);
  char text[80];
  std::memset(text, ' ', 79);
  text[79] = 0;
  for (int i = 0; i < 70; i++) keyboard_type('a' + i % 26);
  keyboard_set_starve_handler([] {
    std::memcpy(snapshot, video_memory(), sizeof snapshot);
    keyboard_type(KEY_HOME);
    keyboard_set_starve_handler([] {
      // After Home the start of the text is in view again.
      std::memcpy(snapshot + SCREEN_COLS, video_memory() + 23 * SCREEN_COLS,
                  SCREEN_COLS * sizeof(Cell));
      keyboard_type(KEY_ENTER);
    });
  });
  EXPECT_EQ(
      read_field(0, 12, text, std::string(79, 'x').c_str(), nullptr, nullptr, 0x07, 0x70, 0, 65),
      KEY_ENTER);
  std::string typed;
  for (int i = 0; i < 70; i++) typed += char('a' + i % 26);
  EXPECT_EQ(std::string(text), typed + std::string(9, ' '));
  // Cursor at text column 70: columns 6-70 are shown, so the field begins with the 7th letter.
  EXPECT_EQ(snap_text(23, 12, 65), typed.substr(6, 64) + " ");
  EXPECT_EQ(snapshot[23 * 80 + 76].attr, 0x07);
  EXPECT_EQ(snapshot[23 * 80 + 77].attr, 0x70);  // nothing shown past the 65 columns
  EXPECT_EQ(snap_text(1, 12, 5), "abcde");
}

TEST_F(FormTest, FieldsOfAFormAreVisitedInTurn) {
  Buffer a("one"), b("two"), c("333");
  Form form;
  form_field(form, 0, 2, a.bytes, "xxxxx", "first", "TOPIC A", 0x07, 0x70, 0);
  form_field(form, 1, 2, b.bytes, "XXXXX", "second", nullptr, 0x07, 0x70, 0);
  form_field(form, 2, 2, c.bytes, "###", "third", "TOPIC C", 0x07, 0x70, FIELD_AUTO_EXIT);
  static std::vector<std::string> seen;
  seen.clear();
  set_help_topic("OUTER");
  // Enter to the second field, type, Down to the third, fill it (it leaves by itself and ends
  // the form, being the last).
  type({KEY_ENTER, 'x', KEY_DOWN, '9', '8'});
  keyboard_set_starve_handler([] {
    seen.push_back(screen_row(24) + "|" + help_topic());
    keyboard_type('7');
  });
  EXPECT_EQ(read_form(form), KEY_ENTER);
  EXPECT_STREQ(a.bytes, "one  ");
  EXPECT_STREQ(b.bytes, "X    ");  // typed first on entering: the offered "two" went
  EXPECT_STREQ(c.bytes, "987");
  EXPECT_EQ(seen, (std::vector<std::string>{"third|TOPIC C"}));
  EXPECT_STREQ(help_topic(), "OUTER");

  // Up on the first field and Down on the last end the form. Going back (Up, Left at a
  // field's start, Shift-Tab) puts the cursor after the text, kept for editing; going on puts
  // it at the start, where a character typed first replaces the text.
  struct Case {
    std::vector<int> keys;
    int ends;
    const char *first, *second;
  } cases[] = {
      {{KEY_UP}, KEY_UP, "one  ", "Xwo  "},
      {{KEY_ENTER, KEY_ENTER, KEY_DOWN}, KEY_DOWN, "one  ", "Xwo  "},
      {{KEY_ENTER, KEY_UP, KEY_TAB, 'q', KEY_LEFT, KEY_LEFT, 'Z', KEY_UP},
       KEY_UP,
       "oneZ ",
       "Q    "},
      {{KEY_TAB, KEY_TAB, KEY_TAB, KEY_SHIFT_TAB, KEY_SHIFT_TAB, 'W', FIELD_EXIT_KEY},
       FIELD_EXIT_KEY,
       "one  ",
       "XwoW "},
  };
  keyboard_set_starve_handler(starve_fail);
  for (const Case& k : cases) {
    std::strcpy(b.bytes, "Xwo");
    std::strcpy(a.bytes, "one");
    for (int key : k.keys) keyboard_type(key);
    EXPECT_EQ(read_form(form), k.ends);
    EXPECT_STREQ(a.bytes, k.first);
    EXPECT_STREQ(b.bytes, k.second);
    EXPECT_EQ(keyboard_typed_pending(), 0u);
  }
}

TEST_F(FormTest, EscAndEndWithTheFormKeyTraps) {
  set_key_filter(key_trap_dispatch);
  trap_form_keys();

  // End ends the field with last_key 335; the form sees the field-exit key.
  Buffer buf("abc");
  type({'X', KEY_END});
  EXPECT_EQ(read_field(1, 18, buf.bytes, "xxxxx", nullptr, nullptr, 0x07, 0x70, 0), FIELD_EXIT_KEY);
  EXPECT_EQ(last_key, KEY_END);
  EXPECT_STREQ(buf.bytes, "X    ");

  // Enter: last_key 13.
  type({KEY_ENTER});
  EXPECT_EQ(read_field(1, 18, buf.bytes, "xxxxx", nullptr, nullptr, 0x07, 0x70, 0), KEY_ENTER);
  EXPECT_EQ(last_key, KEY_ENTER);

  // Esc while the abort key is 0: last_key becomes 27, but the form never sees the key and
  // goes on; the next key typed still lands in the field.
  static int last_key_while_waiting = -1;
  set_abort_key(0);
  type({KEY_ESC});
  keyboard_set_starve_handler([] {
    last_key_while_waiting = last_key;
    keyboard_type('q');
    keyboard_type(KEY_ENTER);
  });
  EXPECT_EQ(read_field(1, 18, buf.bytes, "xxxxx", nullptr, nullptr, 0x07, 0x70, 0), KEY_ENTER);
  EXPECT_EQ(last_key_while_waiting, KEY_ESC);
  EXPECT_STREQ(buf.bytes, "q    ");

  // With the abort key set to Esc (the editor's function keys), Esc ends the form and keeps
  // what was typed.
  set_abort_key(KEY_ESC);
  type({'r', KEY_ESC});
  EXPECT_EQ(read_field(1, 18, buf.bytes, "xxxxx", nullptr, nullptr, 0x07, 0x70, 0), KEY_ESC);
  EXPECT_EQ(last_key, KEY_ESC);
  EXPECT_STREQ(buf.bytes, "r    ");

  // Up, Down, Left and Right are recorded too: Up ends a one-field form.
  type({KEY_UP});
  EXPECT_EQ(read_field(1, 18, buf.bytes, "xxxxx", nullptr, nullptr, 0x07, 0x70, 0), KEY_UP);
  EXPECT_EQ(last_key, KEY_UP);

  // Once released, End only moves to the end of the text.
  release_form_keys();
  set_abort_key(0);
  type({KEY_HOME, KEY_END, '!', KEY_ESC, KEY_ENTER});
  EXPECT_EQ(read_field(1, 18, buf.bytes, "xxxxx", nullptr, nullptr, 0x07, 0x70, 0), KEY_ENTER);
  EXPECT_STREQ(buf.bytes, "r!   ");
}

TEST_F(FormTest, FormWithoutWindowUsesScreenPositionsAndBadFieldsAreRefused) {
  close_window(box);
  close_window(status);
  set_absolute_mode(true);
  Buffer buf("");
  type({'4', '2', KEY_ENTER});
  EXPECT_EQ(read_field(3, 70, buf.bytes, "####", nullptr, nullptr, 0x4F, 0x1F, 0), KEY_ENTER);
  EXPECT_STREQ(buf.bytes, "42  ");
  EXPECT_EQ(screen_text(3, 70, 4), "42  ");
  EXPECT_EQ(attr_at(3, 70), 0x1F);
  EXPECT_TRUE(absolute_mode());

  Form form;
  EXPECT_EQ(read_form(form), -1);
  EXPECT_EQ(form_field(form, 0, 0, nullptr, "xx", nullptr, nullptr, -1, -1, 0), -1);
  EXPECT_EQ(form_field(form, 0, 0, buf.bytes, "", nullptr, nullptr, -1, -1, 0), -1);
  EXPECT_EQ(form_field_width(form, 0, 5), -1);
}

}  // namespace
