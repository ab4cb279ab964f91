// Pop-ups: geometry, attributes, shadows, the Y/N question and the form traps.
#include "services/popup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/form.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/status_line.h"
#include "tests/support/screen_probe.h"

namespace {

// What the screen showed the first time the program waited for a key.
struct Snapshot {
  Cell cells[SCREEN_CELLS];
  bool taken = false;
};
Snapshot snap;
void take_snapshot() {
  if (snap.taken) return;
  std::memcpy(snap.cells, video_memory(), sizeof snap.cells);
  snap.taken = true;
}
const Cell& snap_cell(int r, int c) { return snap.cells[r * SCREEN_COLS + c]; }
std::string snap_text(int r, int c, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += char(snap_cell(r, c + i).ch);
  return s;
}

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    snap = Snapshot{};
    // A recognisable screen underneath: every cell 'x' in attribute 0x1E.
    for (int i = 0; i < SCREEN_CELLS; i++) video_memory()[i] = {'x', 0x1E};
    status_window = -1;
  }
};

TEST_F(PopupTest, MessageBoxOfTwentyCharactersIsCentredAndFramed) {
  // When the box waits for its key, look at the screen, then press Enter.
  keyboard_set_starve_handler([] {
    take_snapshot();
    keyboard_type(KEY_ENTER);
  });
  message_box("12345678901234567890", nullptr);
  ASSERT_TRUE(snap.taken);
  // Box columns 26-55, rows 8-12; frame on the outer cells; text from screen column 31, row 10.
  EXPECT_EQ(snap_cell(8, 25).ch, 'x');
  EXPECT_NE(snap_cell(8, 26).ch, 'x');
  EXPECT_NE(snap_cell(8, 55).ch, 'x');
  EXPECT_EQ(snap_cell(8, 56).ch, 'x');
  EXPECT_NE(snap_cell(12, 40).ch, 'x');
  EXPECT_EQ(snap_cell(13, 40).ch, 'x');
  EXPECT_EQ(snap_text(10, 27, 4), "    ");
  EXPECT_EQ(snap_text(10, 31, 20), "12345678901234567890");
  EXPECT_EQ(snap_text(10, 51, 4), "    ");
  EXPECT_EQ(snap_cell(10, 31).attr, 0x70);
  // Shadow: two columns left of the box from row 9 to row 13, and row 13 from 26 to 53.
  EXPECT_EQ(snap_cell(9, 24).attr, SHADOW_ATTR);
  EXPECT_EQ(snap_cell(13, 25).attr, SHADOW_ATTR);
  EXPECT_EQ(snap_cell(8, 24).attr, 0x1E);
  EXPECT_EQ(snap_cell(13, 26).attr, SHADOW_ATTR);
  EXPECT_EQ(snap_cell(13, 53).attr, SHADOW_ATTR);
  EXPECT_EQ(snap_cell(13, 54).attr, 0x1E);
  EXPECT_EQ(snap_cell(13, 24).ch, 'x');  // only attributes change
  // Afterwards the screen is exactly as before.
  for (int i = 0; i < SCREEN_CELLS; i++) {
    ASSERT_EQ(video_memory()[i].ch, 'x') << i;
    ASSERT_EQ(video_memory()[i].attr, 0x1E) << i;
  }
}

TEST_F(PopupTest, ATextTooWideForOneRowGoesOverSeveralRows) {
  const std::string a60(60, 'a'), x75(75, 'x'), w69(69, 'w');
  struct Case {
    std::string text;
    std::vector<std::string> rows;
  } cases[] = {
      {"one row", {"one row"}},
      {w69, {w69}},
      {"first\nsecond", {"first", "second"}},
      {a60 + " bbbbbbbb", {a60 + " bbbbbbbb"}},                   // 69: fits
      {a60 + " bbbbbbbbb", {a60, "bbbbbbbbb"}},                   // 70: broken at the blank
      {x75, {std::string(69, 'x'), "xxxxxx"}},                    // no blank: cut inside the word
      {std::string(12, '\n'), std::vector<std::string>(11, "")},  // no more rows than fit
  };
  for (const Case& c : cases) EXPECT_EQ(box_lines(c.text.c_str()), c.rows) << c.text;

  // On the screen: the box grows downwards, each row starts at the text column, and the
  // screen is whole again afterwards.
  keyboard_set_starve_handler([] {
    take_snapshot();
    keyboard_type(KEY_ENTER);
  });
  message_box("Cannot Open Program Files!\nFile is not a Database: PROG.DBF", nullptr);
  ASSERT_TRUE(snap.taken);
  // 32 columns wide: the box spans columns 20 to 61, rows 8 to 13.
  EXPECT_EQ(snap_text(10, 25, 26), "Cannot Open Program Files!");
  EXPECT_EQ(snap_text(11, 25, 32), "File is not a Database: PROG.DBF");
  EXPECT_EQ(snap_text(12, 21, 40), std::string(40, ' '));
  EXPECT_NE(snap_cell(13, 40).ch, 'x');
  EXPECT_EQ(snap_cell(14, 40).ch, 'x');
  EXPECT_EQ(snap_cell(14, 40).attr, SHADOW_ATTR);
  for (int i = 0; i < SCREEN_CELLS; i++) ASSERT_EQ(video_memory()[i].ch, 'x') << i;

  snap.taken = false;
  message_box(x75.c_str(), nullptr);
  ASSERT_TRUE(snap.taken);
  EXPECT_EQ(snap_text(10, 6, 69), std::string(69, 'x'));
  EXPECT_EQ(snap_text(11, 6, 7), "xxxxxx ");
}

TEST_F(PopupTest, AStatusTextFillsTheWholeLineAndTheOldOneComesBack) {
  status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
  const char* old_text =
      " F3 Clear screen   F5 Printer on/off   F7 Capture to file on/off   Esc Leave";
  show_status(old_text);
  keyboard_set_starve_handler([] {
    take_snapshot();
    keyboard_type(KEY_ENTER);
  });
  message_box("Printer Not Ready", " Press any key to continue.");
  ASSERT_TRUE(snap.taken);
  std::string shown = snap_text(24, 0, 80);
  EXPECT_EQ(shown, std::string(" Press any key to continue.") + std::string(53, ' '));
  EXPECT_EQ(screen_row(24), old_text);
  close_window(status_window);
  status_window = -1;
}

TEST_F(PopupTest, BoxGeometryFollowsTheTextLength) {
  struct Case {
    int length, left, right;
    bool fits;
  } cases[] = {{20, 26, 55, true}, {0, 36, 45, true},  {69, 1, 79, true},
               {70, 1, 80, false}, {71, 0, 80, false}, {79, -4, 84, false}};
  for (const Case& c : cases) {
    int w = open_box_window(c.length, 12);
    if (!c.fits) {
      EXPECT_EQ(w, -1) << c.length;
      continue;
    }
    ASSERT_GE(w, 0) << c.length;
    int t, l, b, r;
    window_bounds(w, &t, &l, &b, &r);
    EXPECT_EQ(l, c.left) << c.length;
    EXPECT_EQ(r, c.right) << c.length;
    EXPECT_EQ(t, 8);
    EXPECT_EQ(b, 12);
    close_window(w);
  }
}

TEST_F(PopupTest, ShadowCellsOffTheScreenAreSkippedAndRestored) {
  int w = open_window(20, 0, 24, 10, nullptr, WS_BOX, 0, 0, COLOUR_SET_POPUP, ' ');
  ASSERT_GE(w, 0);
  ShadowSavePtr save = draw_shadow(w);
  ASSERT_TRUE(save);
  // Columns -2 and -1 and row 25 are off the screen: only nothing is written there. The
  // bottom row of the shadow would be row 25, so no cell at all belongs to it.
  EXPECT_EQ(save->attrs.size(), 0u);
  remove_shadow(w, std::move(save));
  close_window(w);

  int w2 = open_window(3, 4, 21, 76, "HELP SCREEN", WS_SCREEN_BOX, 0, 0, COLOUR_SET_PLAIN, ' ');
  ShadowSavePtr big = draw_shadow(w2);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->attrs.size(), 109u);  // 2 x 19 rows + 73 - 2
  EXPECT_EQ(attr_at(22, 2), SHADOW_ATTR);
  remove_shadow(w2, std::move(big));
  EXPECT_EQ(attr_at(22, 2), 0x1E);
  EXPECT_EQ(attr_at(4, 3), 0x1E);
  close_window(w2);
}

TEST_F(PopupTest, NoShadowInRetraceMode) {
  video.io_mode = 2;
  int w = open_window(5, 10, 9, 30, nullptr, WS_BOX, 0, 0, COLOUR_SET_POPUP, ' ');
  EXPECT_FALSE(draw_shadow(w));
  remove_shadow(w, nullptr);  // harmless
  EXPECT_EQ(attr_at(6, 8), 0x1E);
  close_window(w);
}

TEST_F(PopupTest, AskYesNoTrimsTheCallersTextAndTakesOnlyYOrN) {
  char text[] = "Do you really want to replace this program?   ";
  keyboard_set_starve_handler([] {
    take_snapshot();
    for (int k : {int('x'), int(KEY_ESC), int(KEY_ENTER), int(KEY_F1), int('y')}) keyboard_type(k);
  });
  EXPECT_EQ(ask_yes_no(text), 1);
  EXPECT_STREQ(text, "Do you really want to replace this program?");
  EXPECT_EQ(keyboard_typed_pending(), 0u);  // everything up to the y was read and ignored
  ASSERT_TRUE(snap.taken);
  // L = 43: box columns 14-66, rows 8-14; question on row 10 from column 19; prompt on row 12
  // at inner column (43 - 11) / 2 = 16, screen column 31.
  EXPECT_EQ(snap_text(10, 19, 43), "Do you really want to replace this program?");
  EXPECT_EQ(snap_text(12, 31, 20), "Press <Y>es or <N>o.");
  EXPECT_EQ(snap_cell(12, 31).attr, 0x70);
  EXPECT_NE(snap_cell(14, 40).ch, 'x');
  EXPECT_EQ(snap_cell(15, 40).attr, SHADOW_ATTR);
  EXPECT_EQ(char_at(10, 19), 'x');  // restored

  struct {
    int key, answer;
  } keys[] = {{'n', 0}, {'N', 0}, {'Y', 1}, {'y' + 256, 1}};  // only the low 7 bits count
  for (auto k : keys) {
    keyboard_type(k.key);
    char q[] = "Sure?";
    EXPECT_EQ(ask_yes_no(q), k.answer) << k.key;
  }
}

TEST_F(PopupTest, TimedMessageLastsItsTicks) {
  int64_t start = clock_now_us();
  timed_message("Done", 2);
  int64_t elapsed = clock_now_us() - start;
  EXPECT_GE(elapsed, 36 * TICK_US);
  EXPECT_LT(elapsed, 37 * TICK_US);
  EXPECT_EQ(char_at(10, 40), 'x');
}

TEST_F(PopupTest, ProgressBoxStaysUntilClosed) {
  ProgressBox box = progress_box_open("Loading program files......", 0xF0);
  ASSERT_GE(box.window, 0);
  // L = 27: left (53 / 2) - 4 = 22, text from column 27.
  EXPECT_EQ(screen_text(10, 27, 27), "Loading program files......");
  EXPECT_EQ(attr_at(10, 27), 0xF0);
  progress_box_close(box);
  EXPECT_EQ(box.window, -1);
  EXPECT_EQ(char_at(10, 27), 'x');
  EXPECT_EQ(attr_at(9, 20), 0x1E);  // shadow gone
}

// Whatever was drawn while a pop-up was up, on it or beside it, closing it brings back the
// screen as it was and leaves no window open; a pop-up whose window does not fit still does.
TEST_F(PopupTest, ClosingAPopupPutsBackTheWholeScreen) {
  struct {
    const char* what;
    Popup (*open)();
    bool fits;
  } cases[] = {
      {"box", [] { return popup_open_box(20, 12); }, true},
      {"plain window",
       [] { return popup_open(8, 20, 12, 60, "T", WS_BOX, COLOUR_SET_ALERT, false); }, true},
      {"too wide", [] { return popup_open_box(75, 12); }, false},
  };
  for (const auto& c : cases) {
    Popup popup = c.open();
    EXPECT_EQ(popup.window >= 0, c.fits) << c.what;
    if (popup.window >= 0) print_in(popup.window, 1, 1, "inside");
    set_absolute_mode(true);
    print_at(0, 0, "beside", 0x4F);
    set_absolute_mode(false);
    popup_close(popup);
    EXPECT_EQ(popup.window, -1) << c.what;
    EXPECT_EQ(current_window(), -1) << c.what;
    for (int i = 0; i < SCREEN_CELLS; i++) {
      const Cell& cell = video_memory()[i];
      ASSERT_TRUE(cell.ch == 'x' && cell.attr == 0x1E) << c.what << " cell " << i;
    }
  }
}

TEST(TrimTrailingBlanks, Cases) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"   ", ""}, {"abc  ", "abc"}, {"a b", "a b"}, {" a\t ", " a\t"}};
  for (auto c : cases) {
    char buf[16];
    std::strcpy(buf, c.in);
    EXPECT_STREQ(trim_trailing_blanks(buf), c.out) << '"' << c.in << '"';
  }
}

TEST_F(PopupTest, FormTrapsReportTheEndingKey) {
  set_key_filter(key_trap_dispatch);
  trap_form_keys();
  set_abort_key(0);
  keyboard_type(KEY_ESC);
  keyboard_type(KEY_END);
  keyboard_type('a');
  // Esc is turned into the abort key (0 here) and so dropped; last_key still saw it.
  EXPECT_EQ(read_key(), FIELD_EXIT_KEY);
  EXPECT_EQ(last_key, KEY_END);
  last_key = 0;
  EXPECT_EQ(read_key(), 'a');
  EXPECT_EQ(last_key, 0);  // not a form key

  set_abort_key(KEY_ESC);
  keyboard_type(KEY_ESC);
  EXPECT_EQ(read_key(), KEY_ESC);
  EXPECT_EQ(last_key, KEY_ESC);

  release_form_keys();
  keyboard_type(KEY_END);
  EXPECT_EQ(read_key(), KEY_END);
}

}  // namespace
