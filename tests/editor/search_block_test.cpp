// Search (Alt-S), block marking (Alt-M with Alt-C, Alt-X or Esc) and paste (Alt-P), driven
// through the editing loop as a user types them, with looks at the screen on the way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/block.h"
#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/editor_run.h"
#include "editor/search.h"
#include "editor/view.h"
#include "platform/textui/display.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "tests/editor/screen_fixture.h"
#include "tests/support/screen_probe.h"

namespace {

constexpr int NORMAL = 0x1F, MARKED = 0x71;  // colour set 9 and its inverse

class SearchBlockTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    eb = make_editor();
    ASSERT_NE(eb, nullptr);
  }
  void run(std::vector<Step> steps) {
    script(std::move(steps));
    eb->reformat = 0;
    redraw_window(eb);
    editor_run(eb);
    EXPECT_EQ(steps_left(), 0u) << "the editor ended before the script";
  }
  void set(const std::string& text) { fill_text(eb, text); }
  // The bytes as they are, no line breaking.
  void set_raw(const std::string& bytes) {
    std::memcpy(eb->text(), bytes.data(), bytes.size());
    eb->length = uint16_t(bytes.size());
    *eb->end() = END_OF_TEXT;
    text_top(eb);
  }
  void at(int line, int column) {
    text_top(eb);
    for (int i = 0; i < line; i++) cursor_down(eb);
    line_home(eb);
    for (int i = 0; i < column; i++) cursor_right(eb);
    keep_cursor_visible(eb);
  }
  std::string clipboard() const { return std::string(eb->clipboard.begin(), eb->clipboard.end()); }
  std::vector<Step> search_for(const std::string& text) {
    std::vector<Step> s = {key(KEY_ALT_S)};
    for (Step k : keys_of(text)) s.push_back(k);
    s.push_back(key(KEY_ENTER));
    return s;
  }
  EditBuffer* eb = nullptr;
};

std::string numbered_lines(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "line " + std::to_string(i) + "\n";
  return s;
}

// --- search ---

TEST_F(SearchBlockTest, MatchesAreExactBytesFromTheCursorOn) {
  set("1G 1T\nGO 1g END");  // the text's last byte is the D at offset 14
  struct Case {
    const char* pattern;
    int from, found;
  } cases[] = {
      {"1G", 0, 0},                      // at the cursor: found at once
      {"1G", 1, -1},                     // only "1g" is left: case matters
      {"1g", 0, 9},    {"END", 0, 12},   // the match ends on the text's last byte
      {"D", 14, 14},   {"ENDX", 0, -1},  // runs into the end of the text
      {"", 5, 5},                        // empty: at the cursor
      {"", 15, -1},                      // but not on the end-of-text byte
      {"T GO", 0, -1},                   // a line end is no blank
  };
  for (const Case& c : cases) {
    place_cursor_at(eb, c.from, 0);
    EXPECT_EQ(find_forward(eb, c.pattern), c.found) << "\"" << c.pattern << "\" from " << c.from;
  }
}

// Soft line ends are ordinary bytes; a break for the screen only is no byte of the text, so a
// word it splits is found whole (and a match never starts on the break).
TEST_F(SearchBlockTest, SoftLineEndsAreOrdinaryBytesAndScreenBreaksAreSkipped) {
  set_raw(
      "AAA\x8a"
      "BBB 1D20\xa0"
      "000");
  EXPECT_EQ(find_forward(eb, "AAA BBB"), -1);  // a blank typed for the soft line end
  EXPECT_EQ(find_forward(eb,
                         "AAA\x8a"
                         "B"),
            0);
  EXPECT_EQ(find_forward(eb, "1D20000"), 8);
  EXPECT_EQ(find_forward(eb, "0000"), 11);  // "20" and "000" run across the break
  EXPECT_EQ(find_forward_from(eb, 12, "0"), 13);
}

TEST_F(SearchBlockTest, AFoundTextTakesTheCursorThereOnTheSameWindowRow) {
  set(numbered_lines(60));
  at(5, 2);  // window row 5
  run(search_for("line 30"));
  EXPECT_EQ(eb->cursor_line, 30);
  EXPECT_EQ(eb->cursor_column, 0);
  EXPECT_EQ(eb->cursor_row, 5);
  EXPECT_EQ(eb->top_offset, uint16_t(std::strstr(reinterpret_cast<char*>(eb->text()), "line 25") -
                                     reinterpret_cast<char*>(eb->text())));
  EXPECT_EQ(screen_row(3 + 5), "line 30");
  EXPECT_EQ(screen_row(23), "line 45");  // the pop-up's row is the editor's again
  EXPECT_STREQ(last_search_text(), "line 30");
}

TEST_F(SearchBlockTest, TheSecondSearchOffersTheTextAndStaysOnTheMatch) {
  set(numbered_lines(40));
  at(3, 0);
  const int beeps = display_beep_count();  // other tests may have rung before
  std::vector<Step> s = search_for("line 12");
  s.push_back(key(KEY_ALT_S));
  s.push_back(look([] {
    // The pop-up on the editor's last row, the previous text in the 65-column field.
    EXPECT_EQ(screen_text(23, 0, 20), "Search for: line 12 ");
    EXPECT_EQ(attr_at(23, 0), 0x70);
    EXPECT_EQ(attr_at(23, 12), 0x07);  // the field while it is edited
    EXPECT_EQ(attr_at(23, 12 + 65), 0x70);
  }));
  s.push_back(key(KEY_ENTER));
  run(s);
  EXPECT_EQ(eb->cursor_line, 12);
  EXPECT_EQ(eb->cursor_row, 3);
  EXPECT_EQ(display_beep_count(), beeps);
}

// Alt-N repeats the last search from just after the match, without asking, and at the end says
// so as Alt-S does; with no search made yet it asks as Alt-S does.
TEST_F(SearchBlockTest, FindNextRepeatsTheSearchFromJustAfterTheMatch) {
  reset_search_text();
  set("1G 1A10\n1G\n1A10 1G\nend");
  at(0, 0);
  run({key(KEY_ALT_N), look([] { EXPECT_EQ(screen_text(23, 0, 11), "Search for:"); }), key('1'),
       key('G'), key(KEY_ENTER)});
  EXPECT_EQ(eb->cursor_offset, 0);  // found at the cursor, as Alt-S does
  const int beeps = display_beep_count();
  run({key(KEY_ALT_N)});
  EXPECT_EQ(eb->cursor_line, 1);
  EXPECT_EQ(eb->cursor_column, 0);
  run({key(KEY_ALT_N)});
  EXPECT_EQ(eb->cursor_line, 2);
  EXPECT_EQ(eb->cursor_column, 5);
  EXPECT_EQ(display_beep_count(), beeps);
  run({key(KEY_ALT_N), look([&] {
         EXPECT_EQ(screen_row(24), "entry 57");
         EXPECT_EQ(display_beep_count(), beeps + 1);
       }),
       key('x'), look([] { EXPECT_EQ(screen_row(24), "entry 21"); })});
  EXPECT_EQ(eb->cursor_line, 2);
  EXPECT_EQ(eb->cursor_column, 5);
  EXPECT_STREQ(last_search_text(), "1G");
}

TEST_F(SearchBlockTest, NotFoundRingsAndShowsEntry57UntilAKey) {
  set(numbered_lines(10));
  at(2, 3);
  const int beeps = display_beep_count();
  std::vector<Step> s = search_for("LINE");
  s.push_back(look([&] {
    EXPECT_EQ(screen_row(24), "entry 57");
    EXPECT_EQ(display_beep_count(), beeps + 1);
  }));
  s.push_back(key('x'));  // any key; it is not typed
  s.push_back(look([] { EXPECT_EQ(screen_row(24), "entry 21"); }));
  run(s);
  EXPECT_EQ(eb->cursor_line, 2);
  EXPECT_EQ(eb->cursor_column, 3);
  EXPECT_EQ(text_of_buffer(eb), numbered_lines(10));
}

TEST_F(SearchBlockTest, AnEmptySearchTextIsFoundAtTheCursorButNotAtTheEnd) {
  set("abc");
  at(0, 1);
  const int beeps = display_beep_count();
  run({key(KEY_ALT_S), key(KEY_ENTER)});  // the first search: 79 blanks, cut to nothing
  EXPECT_EQ(eb->cursor_offset, 1);
  EXPECT_EQ(display_beep_count(), beeps);
  at(0, 3);  // on the end-of-text byte
  run({key(KEY_ALT_S), key(KEY_ENTER), key('x')});
  EXPECT_EQ(display_beep_count(), beeps + 1);
  EXPECT_EQ(eb->cursor_offset, 3);
}

TEST_F(SearchBlockTest, EscLeavesTheFieldAndSearchesWithWhatItHolds) {
  set("one two three");
  run({key(KEY_ALT_S), key('t'), key('h'), key(KEY_ESC)});
  EXPECT_EQ(eb->cursor_offset, 8);
}

TEST_F(SearchBlockTest, NoRoomForThePopUpMeansNothingHappens) {
  set("abc abc");
  at(0, 1);
  std::vector<int> opened;
  for (int h; (h = open_window(0, 0, 0, 0, nullptr, 0, 0, 0, 0, ' ')) >= 0;) opened.push_back(h);
  EXPECT_EQ(search_text(eb), -1);
  EXPECT_EQ(eb->cursor_offset, 1);
  for (int h : opened) close_window(h);
}

// --- marking, copy, cut, paste ---

TEST_F(SearchBlockTest, MarkingBackwardsGivesTheSameBlockAsForwards) {
  const std::string text = "first line\nsecond line\nthird";
  struct Case {
    int line, column;
    std::vector<int> moves;
  } cases[] = {
      {0, 2, {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}},
      {0, 5, {KEY_LEFT, KEY_LEFT, KEY_LEFT}},
      {0, 6, {KEY_DOWN, KEY_RIGHT, KEY_RIGHT}},
      {1, 8, {KEY_UP, KEY_LEFT, KEY_LEFT}},
  };
  const char* expected[] = {"rst ", "rst ", "line\nsecond li", "line\nsecond li"};
  for (size_t i = 0; i < std::size(cases); i++) {
    set(text);
    at(cases[i].line, cases[i].column);
    std::vector<Step> s = {key(KEY_ALT_M)};
    for (int k : cases[i].moves) s.push_back(key(k));
    s.push_back(key(KEY_ALT_C));
    run(s);
    EXPECT_EQ(clipboard(), expected[i]) << "case " << i;
    EXPECT_EQ(text_of_buffer(eb), text);
  }
}

TEST_F(SearchBlockTest, AltCWithoutMovingCopiesTheByteUnderTheCursor) {
  set("xyz");
  at(0, 1);
  run({key(KEY_ALT_M), key(KEY_ALT_C)});
  EXPECT_EQ(clipboard(), "y");
  EXPECT_EQ(eb->cursor_offset, 1);
  EXPECT_EQ(text_of_buffer(eb), "xyz");
  EXPECT_EQ(eb->anchor_offset, -1);
  EXPECT_EQ(eb->anchor_line, -1);
  EXPECT_EQ(eb->anchor_column, -1);
  // On the end-of-text byte the block is empty, and pasting it adds nothing.
  at(0, 3);
  run({key(KEY_ALT_M), key(KEY_ALT_C), key(KEY_HOME), key(KEY_ALT_P)});
  EXPECT_TRUE(eb->clipboard.empty());
  EXPECT_EQ(text_of_buffer(eb), "xyz");
}

TEST_F(SearchBlockTest, ABlockEndingOnTheEndOfTextByteLeavesItOut) {
  set("abc");
  at(0, 1);
  run({key(KEY_ALT_M), key(KEY_END), key(KEY_ALT_C)});
  EXPECT_EQ(clipboard(), "bc");
}

TEST_F(SearchBlockTest, AltXOverLinesFourToSixKeepsTheWindowRow) {
  for (bool backwards : {false, true}) {
    set(numbered_lines(12));
    // The view starts at line 3; the block runs from line 4, column 2 to line 6, column 3.
    at(3, 0);
    for (int i = 0; i < 3; i++) scroll_down(eb);
    ASSERT_EQ(eb->cursor_row, 0);
    std::vector<Step> s;
    if (!backwards) {
      s.insert(s.end(), {key(KEY_DOWN), key(KEY_HOME), key(KEY_RIGHT), key(KEY_RIGHT),
                         key(KEY_ALT_M), key(KEY_DOWN), key(KEY_DOWN), key(KEY_RIGHT)});
    } else {
      s.insert(s.end(), {key(KEY_DOWN), key(KEY_DOWN), key(KEY_DOWN), key(KEY_HOME), key(KEY_RIGHT),
                         key(KEY_RIGHT), key(KEY_RIGHT), key(KEY_ALT_M), key(KEY_UP), key(KEY_UP),
                         key(KEY_LEFT)});
    }
    int row_before = -1;
    s.push_back(look([&] { row_before = eb->cursor_row; }));
    s.push_back(key(KEY_ALT_X));
    run(s);
    SCOPED_TRACE(backwards ? "marked backwards" : "marked forwards");
    EXPECT_EQ(clipboard(), "ne 4\nline 5\nline");
    std::string expected = numbered_lines(12);
    expected.replace(expected.find("ne 4"), std::string("ne 4\nline 5\nline").size(), "");
    EXPECT_EQ(text_of_buffer(eb), expected);
    EXPECT_EQ(eb->cursor_line, 4);
    EXPECT_EQ(eb->cursor_column, 0);
    EXPECT_EQ(eb->cursor_row, row_before);
    EXPECT_EQ(screen_row(3 + eb->cursor_row), "li 6");
  }
}

TEST_F(SearchBlockTest, AltCLeavesTextAndCursorAsTheyWere) {
  set(numbered_lines(5));
  at(1, 1);
  run({key(KEY_ALT_M), key(KEY_DOWN), key(KEY_ALT_C)});
  EXPECT_EQ(clipboard(), "ine 1\nli");  // both ends included
  EXPECT_EQ(eb->cursor_line, 2);
  EXPECT_EQ(eb->cursor_column, 1);
  EXPECT_EQ(text_of_buffer(eb), numbered_lines(5));
}

TEST_F(SearchBlockTest, PastingTwiceInsertsTheClipboardTwice) {
  set("ab|cd");
  at(0, 0);
  run({key(KEY_ALT_M), key(KEY_RIGHT), key(KEY_ALT_C), key(KEY_END), key(KEY_ALT_P),
       key(KEY_ALT_P)});
  EXPECT_EQ(text_of_buffer(eb), "ab|cdabab");
  EXPECT_EQ(eb->cursor_offset, 5);  // on the first pasted byte
  EXPECT_EQ(screen_row(3), "ab|cdabab");
  // The clipboard survives the pastes and a clear of the text.
  edit_buffer_clear(eb);
  run({key(KEY_ALT_P)});
  EXPECT_EQ(text_of_buffer(eb), "ab");
}

TEST_F(SearchBlockTest, PasteWithNoClipboardDoesNothingAndNoRoomSaysSo) {
  set("abc");
  run({key(KEY_ALT_P)});
  EXPECT_EQ(text_of_buffer(eb), "abc");
  EXPECT_EQ(messages, 0);
  // A text two bytes short of the limit has no room for a block of two.
  set_raw("ab" + std::string(16384 - 2 - 2, 'x'));
  run({key(KEY_ALT_M), key(KEY_RIGHT), key(KEY_ALT_C), key(KEY_ALT_P)});
  EXPECT_EQ(messages, 1);
  EXPECT_NE(message_screen.find("Edit buffer is full. Press any key to continue."),
            std::string::npos);
  EXPECT_EQ(eb->length, 16384 - 2);
}

TEST_F(SearchBlockTest, OtherKeysDoNothingWhileMarking) {
  set("abcdef\nghi");
  at(0, 1);
  eb->insert_mode = 1;
  run({key(KEY_ALT_M), key('x'), key(KEY_DEL), key(KEY_INS), key(KEY_F2), key(KEY_ENTER),
       key(KEY_BACKSPACE), key(KEY_TAB), key(KEY_CTRL_D), key(KEY_ALT_P), key(KEY_ALT_S),
       key(KEY_F8), key(KEY_RIGHT), key(KEY_ALT_C)});
  EXPECT_EQ(text_of_buffer(eb), "abcdef\nghi");
  EXPECT_EQ(eb->insert_mode, 1);
  EXPECT_EQ(eb->show_marks, 0);
  EXPECT_EQ(clipboard(), "bc");
  EXPECT_EQ(messages, 0);
}

// While marking, the status line names the keys that end it and the before-key hook (the
// information line) sees the cursor move; afterwards the editor's status line is back.
TEST_F(SearchBlockTest, MarkingNamesItsKeysAndTheInformationLineFollows) {
  set(numbered_lines(6));
  static std::vector<int> lines_seen;
  lines_seen.clear();
  before_key_hook = [](EditBuffer* b) {
    lines_seen.push_back(b->cursor_line);
    return 0;
  };
  run({key(KEY_ALT_M), look([] { EXPECT_EQ(screen_row(24), MARKING_STATUS); }), key(KEY_DOWN),
       key(KEY_DOWN), key(KEY_ESC),
       look([] { EXPECT_EQ(screen_row(24), "entry " + std::to_string(MSG_EDITOR_STATUS)); })});
  before_key_hook = nullptr;
  // Before Alt-M (the editing loop), then before each key of the marking: lines 0, 1, 2.
  ASSERT_GE(lines_seen.size(), 4u);
  EXPECT_EQ(std::vector<int>(lines_seen.begin(), lines_seen.begin() + 4),
            (std::vector<int>{0, 0, 1, 2}));
}

TEST_F(SearchBlockTest, TheMarkedRunIsShownInTheHighlightColour) {
  set("abc def\nghi jkl\nmno");
  at(0, 4);
  auto expect_run = [](int from_row, int from_col, int to_row, int to_col) {
    int wrong = 0;
    for (int r = 0; r < 21; r++)
      for (int c = 0; c < 80; c++) {
        bool in = (r > from_row || (r == from_row && c >= from_col)) &&
                  (r < to_row || (r == to_row && c <= to_col));
        if (attr_at(3 + r, c) != (in ? MARKED : NORMAL) && ++wrong <= 3)
          ADD_FAILURE() << "cell " << r << "," << c << " attr " << int(attr_at(3 + r, c));
      }
    EXPECT_EQ(wrong, 0);
  };
  run({key(KEY_ALT_M), look([&] { expect_run(0, 4, 0, 4); }), key(KEY_DOWN), key(KEY_LEFT),
       look([&] { expect_run(0, 4, 1, 3); }), key(KEY_UP), key(KEY_HOME),
       look([&] { expect_run(0, 0, 0, 4); }),                  // the anchor now ends the run
       key(KEY_ESC), look([&] { expect_run(1, 1, 0, 0); })});  // Esc: no marked cell left
  EXPECT_TRUE(eb->clipboard.empty());
  EXPECT_EQ(text_of_buffer(eb), "abc def\nghi jkl\nmno");
}

TEST_F(SearchBlockTest, AnAnchorOutsideTheWindowStartsOrEndsTheRunAtTheEdge) {
  set(numbered_lines(60));
  EXPECT_EQ(show_block(eb), -1);  // no anchor
  // Above the window: the run starts at row 0, column 0.
  at(2, 3);
  run({key(KEY_ALT_M), key(KEY_PGDN), key(KEY_PGDN), look([&] {
         ASSERT_GT(eb->cursor_line - eb->cursor_row, 2) << "the anchor's line is still shown";
         EXPECT_EQ(attr_at(3, 0), MARKED);
         EXPECT_EQ(attr_at(3 + eb->cursor_row, eb->cursor_column), MARKED);
         EXPECT_EQ(attr_at(3 + eb->cursor_row, eb->cursor_column + 1), NORMAL);
       }),
       key(KEY_ESC)});
  // Below it: the run ends on the last row's last column.
  at(40, 3);
  run({key(KEY_ALT_M), key(KEY_PGUP), key(KEY_PGUP), look([&] {
         ASSERT_GT(40 - (eb->cursor_line - eb->cursor_row), 20)
             << "the anchor's line is still shown";
         EXPECT_EQ(attr_at(3 + eb->cursor_row, eb->cursor_column), MARKED);
         EXPECT_EQ(attr_at(3 + eb->cursor_row, eb->cursor_column - 1), NORMAL);
         EXPECT_EQ(attr_at(23, 79), MARKED);
       }),
       key(KEY_ESC)});
}

}  // namespace
