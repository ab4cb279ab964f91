// Go to line (Alt-G), replace (Alt-F) and the search's case rule (Tab in its pop-up), driven
// through the editing loop as key tables: the keys typed, then the text and the cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/editor_run.h"
#include "editor/replace.h"
#include "editor/search.h"
#include "editor/undo.h"
#include "editor/view.h"
#include "platform/textui/display.h"
#include "platform/textui/keys.h"
#include "tests/editor/screen_fixture.h"
#include "tests/support/screen_probe.h"

namespace {

constexpr int NORMAL = 0x1F, MARKED = 0x71;  // colour set 9 and its inverse

std::string numbered_lines(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "line " + std::to_string(i) + "\n";
  return s;
}

// The keys of a line typed into a pop-up field, then Enter.
std::vector<int> typed(const std::string& text) {
  // Each character becomes one key, so typed("") is a lone Enter: the way the tables leave a field
  // empty.
  std::vector<int> k(text.begin(), text.end());
  k.push_back(KEY_ENTER);
  return k;
}
// Lets a table row be read as a key sequence: command, fields, answers. A bare brace list cannot
// be an operand of +, so the rows spell out std::vector<int>{...}.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives each test its own editor. A test may call run() several times: text, cursor and undo
// history stay in eb between the calls, which the undo and Alt-N tests depend on.
class FindReplaceTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    eb = make_editor();
    ASSERT_NE(eb, nullptr);
  }
  // Plays keys first and extra after them, so a look() in extra sees the screen those keys left.
  // The closing Esc must reach the editing loop itself; a test that cancels a pop-up has to supply
  // a separate Esc for that.
  void run(const std::vector<int>& keys, std::vector<Step> extra = {}) {
    std::vector<Step> s;
    for (int k : keys) s.push_back(key(k));
    s.insert(s.end(), extra.begin(), extra.end());
    s.push_back(key(KEY_ESC));  // the editor ends: the fixture's own Esc is for a stuck one
    script(std::move(s));
    // With the flag set, editor_run would re-wrap the text first. Clearing it lets the keys meet
    // the text just as the test filled it.
    eb->reformat = 0;
    redraw_window(eb);
    editor_run(eb);
    // Steps left over mean that some key ended the loop early, so the text and cursor checks after
    // run() would be judging only part of the script.
    EXPECT_EQ(steps_left(), 0u) << "the editor ended before the script";
  }
  // Line and column count from 0. Starting at the top makes the result independent of where the
  // cursor was, and line_home comes after the downward moves so that the column is counted from
  // the line's start.
  void at(int line, int column) {
    text_top(eb);
    for (int i = 0; i < line; i++) cursor_down(eb);
    line_home(eb);
    for (int i = 0; i < column; i++) cursor_right(eb);
    keep_cursor_visible(eb);
  }
  std::string text() const { return text_of_buffer(eb); }
  EditBuffer* eb = nullptr;
};

// --- go to line ---

TEST_F(FindReplaceTest, GoToLineTakesTheCursorToTheLineOnTheWindowRowItHad) {
  struct Case {
    const char* what;
    int line, column;  // where the cursor starts
    std::vector<int> keys;
    int want_line, want_row;
  } cases[] = {
      {"forward", 5, 3, {KEY_ALT_G, '3', '0', KEY_ENTER}, 29, 5},
      {"back", 40, 0, {KEY_ALT_G, '1', '0', KEY_ENTER}, 9, 5},
      {"line 1: the text's start holds the row at 0", 8, 2, {KEY_ALT_G, '1', KEY_ENTER}, 0, 0},
      {"0 is the first line", 8, 2, {KEY_ALT_G, '0', KEY_ENTER}, 0, 0},
      {"past the end: the last line", 5, 0, {KEY_ALT_G, '9', '9', '9', KEY_ENTER}, 60, 5},
      {"letters are no digits", 5, 0, {KEY_ALT_G, 'x', '7', KEY_ENTER}, 6, 5},
      {"Esc stays", 12, 4, {KEY_ALT_G, '3', KEY_ESC}, 12, 5},
      {"nothing typed stays", 12, 4, {KEY_ALT_G, KEY_ENTER}, 12, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill_text(eb, numbered_lines(60));
    at(c.line, c.column);
    // Every case starts on window row 5 (the first three move the view to get there).
    while (eb->cursor_row > 5) scroll_down(eb);
    // Equal lines can stand for "did not move" because no moving case in the table aims at the
    // line it starts on. A new case that did so would wrongly be expected to keep its column
    // instead of going to column 0.
    const bool stays = c.want_line == c.line;
    // Read before run(), since the keys may change it.
    const int column = eb->cursor_column;
    run(c.keys);
    EXPECT_EQ(eb->cursor_line, c.want_line);
    EXPECT_EQ(eb->cursor_row, c.want_row);
    EXPECT_EQ(eb->cursor_column, stays ? column : 0);
    EXPECT_EQ(text(), numbered_lines(60)) << "the text is not touched";
  }
}

TEST_F(FindReplaceTest, GoToLineAsksInTheSearchsPlace) {
  fill_text(eb, numbered_lines(30));
  run({KEY_ALT_G}, {look([] {
                      // The prompt fills columns 0 to 11, so the five-digit field covers columns
                      // 12 to 16 and column 17 is the first cell beyond it.
                      EXPECT_EQ(screen_text(23, 0, 12), "Go to line: ");
                      EXPECT_EQ(attr_at(23, 12), 0x07);  // the five-digit field while it is edited
                      EXPECT_EQ(attr_at(23, 17), 0x70);
                      EXPECT_NE(screen_row(24).find("Enter goes"), std::string::npos)
                          << screen_row(24);
                    }),
                    key('2'), key('0'), key(KEY_ENTER), look([] {
                      EXPECT_EQ(screen_row(24), "entry 21");
                      // The window's first text row is screen row 3. Typing 20 means index 19, and
                      // that line is brought to the row the cursor had, here the top one.
                      EXPECT_EQ(screen_row(3), "line 19");
                      EXPECT_EQ(screen_row(23), "") << "the editor's last row again";
                    })});
  EXPECT_EQ(eb->cursor_line, 19);
}

// --- replace ---

TEST_F(FindReplaceTest, ReplaceAsksAtEachMatchFromTheCursorOn) {
  // The keys run in a fixed order: Alt-F, the text and Enter, the replacement and Enter, then one
  // answer per match until A or Esc. In the first case y changes offset 0, n leaves offset 3, and
  // A takes the remaining three.
  struct Case {
    const char* what;
    const char* before;
    // Offset 3 in "1A 1A 1A" is the start of the second match: a match beginning right at the
    // cursor counts, and the one behind it stays.
    int from;  // the cursor's offset
    std::vector<int> keys;
    const char* after;
  } cases[] = {
      {"Y, N, then A for the rest", "1A 1A 1A 1A 1A", 0,
       std::vector<int>{KEY_ALT_F} + typed("1A") + typed("2B") + std::vector<int>{'y', 'n', 'A'},
       "2B 1A 2B 2B 2B"},
      {"from the cursor on", "1A 1A 1A", 3,
       std::vector<int>{KEY_ALT_F} + typed("1A") + typed("X") + std::vector<int>{'a'}, "1A X X"},
      {"Esc stops and keeps what was replaced", "G G G", 0,
       std::vector<int>{KEY_ALT_F} + typed("G") + typed("T") + std::vector<int>{'Y', KEY_ESC},
       "T G G"},
      {"other keys do not answer", "G G", 0,
       std::vector<int>{KEY_ALT_F} + typed("G") + typed("T") +
           std::vector<int>{'x', KEY_DOWN, KEY_ENTER, 'N', 'y'},
       "G T"},
      {"a replacement holding the text is not searched again", "A A", 0,
       std::vector<int>{KEY_ALT_F} + typed("A") + typed("AA") + std::vector<int>{'A'}, "AA AA"},
      {"an empty replacement removes the matches", "1G 1T 1G 1T", 0,
       std::vector<int>{KEY_ALT_F} + typed("1T") + typed("") + std::vector<int>{'a'}, "1G  1G "},
      {"case matters", "go GO Go", 0,
       std::vector<int>{KEY_ALT_F} + typed("GO") + typed("G1") + std::vector<int>{'a'}, "go G1 Go"},
      {"Tab: case alike", "go GO Go", 0,
       std::vector<int>{KEY_ALT_F, KEY_TAB} + typed("GO") + typed("G1") + std::vector<int>{'a'},
       "G1 G1 G1"},
      {"Esc at the text asks nothing", "G G", 0, std::vector<int>{KEY_ALT_F, 'G', KEY_ESC}, "G G"},
      {"Esc at the replacement changes nothing", "G G", 0,
       std::vector<int>{KEY_ALT_F} + typed("G") + std::vector<int>{'T', KEY_ESC}, "G G"},
      {"an empty text asks nothing", "G G", 0, std::vector<int>{KEY_ALT_F} + typed(""), "G G"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The search pop-up offers its last text again, so without this reset the bare Enter in the
    // empty-text case would accept the text of an earlier case.
    reset_search_text();
    reset_replacement();
    fill_text(eb, c.before);
    place_cursor_at(eb, c.from, 0);
    run(c.keys);
    EXPECT_EQ(text(), c.after);
    EXPECT_EQ(messages, 0);
  }
}

TEST_F(FindReplaceTest, TheMatchIsShownHighlightedWhileTheQuestionWaits) {
  fill_text(eb, numbered_lines(40));
  at(2, 0);  // window row 2
  run(std::vector<int>{KEY_ALT_F} + typed("line 30") + typed("LINE 30"),
      {look([this] {
         EXPECT_EQ(eb->cursor_line, 30);
         EXPECT_EQ(eb->cursor_row, 2) << "the row the cursor had";
         EXPECT_EQ(screen_row(3 + 2), "line 30");
         for (int c = 0; c < 7; c++) EXPECT_EQ(attr_at(3 + 2, c), MARKED) << c;
         EXPECT_EQ(attr_at(3 + 2, 7), NORMAL);
         EXPECT_EQ(attr_at(3 + 3, 0), NORMAL);
         EXPECT_NE(screen_row(24).find("Y yes"), std::string::npos) << screen_row(24);
       }),
       key('y'), look([] {
         EXPECT_EQ(screen_row(3 + 2), "LINE 30");
         EXPECT_EQ(attr_at(3 + 2, 0), NORMAL);
         // The only match has been answered, so the replacing ends by itself and the count appears
         // without a further key.
         EXPECT_EQ(screen_row(24), " 1 replaced.");
       })});
  EXPECT_EQ(eb->cursor_line, 30);
  EXPECT_EQ(eb->cursor_column, 7) << "after the replacement";
  // The text searched for is the search's: Alt-N looks for it next.
  EXPECT_STREQ(last_search_text(), "line 30");
  EXPECT_STREQ(last_replacement(), "LINE 30");
}

TEST_F(FindReplaceTest, NothingToReplaceRingsAndSaysSo) {
  fill_text(eb, "1G 1T");
  // The counter is a running total, so the test compares the difference rather than a fixed
  // number.
  const int beeps = display_beep_count();
  run(std::vector<int>{KEY_ALT_F} + typed("XD") + typed("XE"),
      {look([&] {
         EXPECT_EQ(screen_row(24), "entry 57");
         EXPECT_EQ(display_beep_count(), beeps + 1);
       }),
       key(' ')});
  // The space sent after the look is taken by the notice, not typed: otherwise it would show up in
  // the text here.
  EXPECT_EQ(text(), "1G 1T");
}

TEST_F(FindReplaceTest, AReplaceAllIsOneUndoStepAndEachYesIsOne) {
  const std::string before = "1A 1B 1A 1B 1A 1B 1A\n1A end";
  fill_text(eb, before);
  // Drops the steps recorded so far, so that the Alt-U keys below can only take back the
  // replacements.
  edit_buffer_forget_steps(eb);
  run(std::vector<int>{KEY_ALT_F} + typed("1A") + typed("2Z") + std::vector<int>{'y', 'y', 'a'});
  EXPECT_EQ(text(), "2Z 1B 2Z 1B 2Z 1B 2Z\n2Z end");
  run({KEY_ALT_U});
  // Five matches in all: the two y answers made a step each, and A made one step of the other
  // three, including the one on the second line. That gives three undos here and three redos at
  // the end.
  EXPECT_EQ(text(), "2Z 1B 2Z 1B 1A 1B 1A\n1A end") << "the rest, in one step";
  run({KEY_ALT_U});
  EXPECT_EQ(text(), "2Z 1B 1A 1B 1A 1B 1A\n1A end") << "the second Y";
  run({KEY_ALT_U});
  EXPECT_EQ(text(), before) << "the first Y";
  run({KEY_ALT_R, KEY_ALT_R, KEY_ALT_R});
  EXPECT_EQ(text(), "2Z 1B 2Z 1B 2Z 1B 2Z\n2Z end");
}

TEST_F(FindReplaceTest, AReplaceAllFromTheStartUndoesInOneStep) {
  fill_text(eb, numbered_lines(200));
  edit_buffer_forget_steps(eb);
  run(std::vector<int>{KEY_ALT_F} + typed("line") + typed("row") + std::vector<int>{'a'},
      {look([] { EXPECT_EQ(screen_row(24), " 200 replaced."); })});
  EXPECT_EQ(text().find("line"), std::string::npos);
  // A was the first answer, so all 200 replacements share a single step and no separate one comes
  // before it.
  EXPECT_EQ(edit_buffer_undo_count(eb), 1u);
  run({KEY_ALT_U});
  EXPECT_EQ(text(), numbered_lines(200));
}

// A replacement that does not fit stops the replacing with the message, once; the ones before
// it stay.
TEST_F(FindReplaceTest, AFullTextStopsTheReplacingWithOneMessage) {
  eb = make_editor(64);
  const std::string before = "A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A";  // 59
  fill_text(eb, before);
  run(std::vector<int>{KEY_ALT_F} + typed("A") + typed("BB") + std::vector<int>{'a'});
  EXPECT_EQ(messages, 1);
  // Room for 62 bytes: each replacement adds one, so the first three fit.
  EXPECT_EQ(text(), "BB BB BB" + before.substr(5));
  // The limit is 64 - 2 = 62. Growing from 59 by one byte each time, three replacements reach 62
  // exactly and a fourth would need 63.
  EXPECT_LE(eb->length, eb->capacity - 2);
}

// A longer replacement re-wraps its line as typing would.
TEST_F(FindReplaceTest, ALongerReplacementIsWrappedToTheWindow) {
  fill_text(eb, "1A 1V 1D 1G\nnext");
  run(std::vector<int>{KEY_ALT_F} + typed("1V") + typed(std::string(75, 'V')) +
      std::vector<int>{'y'});
  // The line breaks at the space before 1D, and the expected text shows that wrap as ~ in the
  // space's place. The line end before "next" stays \n, so the following line is not drawn into
  // the wrapped one.
  EXPECT_EQ(text(), "1A " + std::string(75, 'V') + "~1D 1G\nnext");
  EXPECT_EQ(screen_row(3 + 1), "1D 1G");
}

// --- the search's case rule ---

TEST_F(FindReplaceTest, TabInTheSearchMakesCaseAlikeForTheRestOfTheRun) {
  fill_text(eb, "1g 1G 1t 1T 1g");
  // The words start at offsets 0, 3, 6, 9 and 12. Starting at 1 leaves the first 1g behind the
  // cursor, so 3 is the next match and 12 the one after it when case is ignored.
  place_cursor_at(eb, 1, 0);
  run({KEY_ALT_S}, {look([] {
                      EXPECT_EQ(screen_text(23, 77, 3), "   ") << "exact bytes: no mark";
                      EXPECT_NE(screen_row(24).find("Tab"), std::string::npos) << screen_row(24);
                    }),
                    key(KEY_TAB), look([] { EXPECT_EQ(screen_text(23, 77, 3), "A=a"); }), key('1'),
                    key('G'), key(KEY_ENTER)});
  EXPECT_TRUE(search_ignores_case());
  EXPECT_EQ(eb->cursor_offset, 3) << "1G";
  run({KEY_ALT_N});
  EXPECT_EQ(eb->cursor_offset, 12) << "1g: Alt-N ignores case too";
  // Offered again with the mark; Tab once more: exact bytes.
  place_cursor_at(eb, 0, 0);
  // The earlier text is offered again, so Enter alone searches for 1G. The case rule also outlived
  // the previous run, and this Tab switches it back.
  run({KEY_ALT_S}, {look([] { EXPECT_EQ(screen_text(23, 77, 3), "A=a"); }), key(KEY_TAB),
                    look([] { EXPECT_EQ(screen_text(23, 77, 3), "   "); }), key(KEY_ENTER)});
  EXPECT_FALSE(search_ignores_case());
  EXPECT_EQ(eb->cursor_offset, 3) << "1G exactly";
  EXPECT_EQ(text(), "1g 1G 1t 1T 1g") << "Tab typed nothing";
}

TEST_F(FindReplaceTest, CaseAlikeMatchesTable) {
  fill_text(eb, "Go gO\nxDIR Xdir");
  // In the text, Go is at 0, gO at 3, xDIR at 6 and Xdir at 11. The search includes the offset
  // from itself, either side may hold the capitals when case is ignored, and -1 means no match.
  struct Case {
    const char* pattern;
    int from;
    bool ignore;
    int found;
  } cases[] = {
      {"go", 0, true, 0},   {"GO", 1, true, 3},     {"go", 0, false, -1},
      {"XDIR", 0, true, 6}, {"xdir x", 0, true, 6}, {"Xdir", 0, false, 11},
  };
  for (const Case& c : cases) {
    int end = -1;
    EXPECT_EQ(find_match(eb, c.from, c.pattern, c.ignore, &end), c.found) << c.pattern;
    // The end is one past the last matched byte, for example 6 + 6 = 12 for "xdir x". It is
    // compared only after a hit, so the table fixes no value for a miss.
    if (c.found >= 0) {
      EXPECT_EQ(end, c.found + int(std::strlen(c.pattern))) << c.pattern;
    }
  }
}

}  // namespace
