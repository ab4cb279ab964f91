// The record pick list on the memory screen: what each key does to the rows, the
// highlight and the current record, checked against a model of the list.
#include "library/pick_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/dbase/db.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "tests/support/screen_probe.h"

namespace {

struct Geometry {
  const char* name;
  int top, left, bottom, right;
};
constexpr Geometry PROGRAM_LIST = {"programs", 5, 28, 17, 57};
constexpr Geometry COMMAND_LIST = {"commands", 5, 6, 19, 75};
constexpr int LIST_ATTR = 0x70;

int hide_deleted() { return db_deleted(); }

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What the screen showed the first time the program waited for a key.
Cell snapshot[SCREEN_CELLS];
bool snapshot_taken = false;

class PickList : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    for (int i = 0; i < SCREEN_CELLS; ++i) video_memory()[i] = {'x', 0x1E};
    char tmpl[] = "/tmp/pick-list-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    db_init();
  }
  void TearDown() override {
    db_close_all();
    std::filesystem::remove_all(dir_);
  }

  // A table of n records named I001.. in reverse record order (so the index reorders
  // them), ITEM as wide as asked; every record in delete_every is marked deleted.
  void make_table(int n, int width, bool indexed, int delete_every) {
    const DbFieldDef fields[] = {{"ITEM", 'C', width, 0}};
    ASSERT_GE(db_create((dir_ + "/T.DBF").c_str(), fields, 1), 0);
    for (int i = n; i >= 1; --i) {
      char name[16];
      std::snprintf(name, sizeof name, "I%03d", i);
      ASSERT_EQ(db_replace(0, 0, name), 0);
      if (delete_every && i % delete_every == 0) {
        ASSERT_EQ(db_delete(db_recno()), 0);
      }
    }
    if (indexed) {
      ASSERT_EQ(db_index_create((dir_ + "/T.NDX").c_str(), "ITEM", 0, 0), 0);
    }
    if (delete_every) {
      ASSERT_EQ(db_set_filter(hide_deleted), 0);
    }
  }

  // The visible names in list order.
  std::vector<std::string> visible() {
    std::vector<std::string> out;
    if (db_top() == 0) do
        out.push_back(trimmed(db_field_str(0)));
      while (db_skip(1) == 0);
    return out;
  }

  // The list's window: its inside blank in the list attribute, as open_window leaves it.
  void paint_window(const Geometry& g, uint8_t ch = ' ') {
    for (int r = g.top; r <= g.bottom; ++r)
      for (int c = g.left; c <= g.right; ++c) screen_cell(r, c) = {ch, LIST_ATTR};
  }

  std::string row_text(const Geometry& g, int row) {
    return trimmed(screen_text(row, g.left, g.right - g.left + 1));
  }

  // The screen at the last wait for a key against the model: row top + i shows
  // list[first + i], the highlighted row's field text (12 wide) in the highlight.
  void expect_waiting_screen(const Geometry& g, const std::vector<std::string>& list, int first,
                             int highlight_row, const std::string& where) {
    ASSERT_TRUE(snapshot_taken) << where;
    for (int row = g.top; row <= g.bottom; ++row) {
      int i = first + row - g.top;
      std::string want = i >= 0 && i < static_cast<int>(list.size()) ? list[i] : "";
      std::string got;
      for (int c = g.left; c <= g.right; ++c)
        got += static_cast<char>(snapshot[row * SCREEN_COLS + c].ch);
      ASSERT_EQ(trimmed(got), want) << where << ", row " << row;
      for (int c = g.left; c <= g.right; ++c) {
        int attr = row == highlight_row && c < g.left + 12 ? 0x07 : LIST_ATTR;
        ASSERT_EQ(snapshot[row * SCREEN_COLS + c].attr, attr)
            << where << ", row " << row << " col " << c;
      }
    }
  }

  void step(const Geometry& g, int key, int* row) {
    keyboard_type(key);
    pick_list_step("ITEM", row, g.top, g.left, g.bottom, g.right, LIST_ATTR);
    EXPECT_EQ(last_key, key);
  }

  std::string dir_;
};

// A random walk of keys over lists of several lengths, in both geometries, with and
// without an index and with hidden records, each step checked against the model.
struct WalkCase {
  Geometry g;
  int records;
  bool indexed;
  int delete_every;
};

class PickListWalk : public PickList, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(PickListWalk, EveryStepShowsTheModelAndTheCurrentRecordAtTheRow) {
  const WalkCase& wc = GetParam();
  const Geometry& g = wc.g;
  make_table(wc.records, 12, wc.indexed, wc.delete_every);
  const std::vector<std::string> list = visible();
  const int n = static_cast<int>(list.size());
  const int page = g.bottom - g.top;

  paint_window(g, '.');
  pick_list_fill("ITEM", g.top, g.left, g.bottom, g.right, LIST_ATTR);
  // The fill leaves row top alone (the first step draws it) and shows the rest.
  EXPECT_EQ(screen_text(g.top, g.left, g.right - g.left + 1),
            std::string(g.right - g.left + 1, '.'));
  paint_window(g);
  pick_list_fill("ITEM", g.top, g.left, g.bottom, g.right, LIST_ATTR);
  for (int row = g.top + 1; row <= g.bottom; ++row) {
    int i = row - g.top;
    ASSERT_EQ(row_text(g, row), i < n ? list[i] : "") << "fill row " << row;
  }
  int row = g.top;
  int p = 0, model_row = g.top;  // the model: highlighted index and its row
  static int next_key;
  keyboard_set_starve_handler([] {
    std::memcpy(snapshot, video_memory(), sizeof snapshot);
    snapshot_taken = true;
    keyboard_type(next_key);
  });
  std::mt19937 rng(wc.records * 31 + wc.indexed);
  // The letters and digits of the names build a prefix (the clock stands still: no pause ends
  // it); 'z' finds nothing; F2 is left to the caller.
  const int keys[] = {KEY_UP,   KEY_DOWN,      KEY_DOWN, KEY_PGUP, KEY_PGDN, KEY_PGDN,
                      KEY_HOME, KEY_END,       'i',      '0',      '5',      '1',
                      'z',      KEY_BACKSPACE, KEY_F2,   KEY_F2};
  std::string prefix;  // the model's prefix
  for (int s = 0; s < 400; ++s) {
    next_key = keys[rng() % (sizeof keys / sizeof keys[0])];
    std::string where =
        std::string(g.name) + " step " + std::to_string(s) + " key " + std::to_string(next_key);
    snapshot_taken = false;
    pick_list_step("ITEM", &row, g.top, g.left, g.bottom, g.right, LIST_ATTR);
    ASSERT_EQ(last_key, next_key);
    if (n == 0) {
      ASSERT_EQ(db_recno(), 0) << where;
      ASSERT_EQ(row, g.top) << where;
      continue;
    }
    // What the user saw while the step waited: the state before the key.
    ASSERT_NO_FATAL_FAILURE(
        expect_waiting_screen(g, list, p - (model_row - g.top), model_row, where));
    const int above = model_row - g.top, below = g.bottom - model_row;
    // A jump to q: the row stays unless that leaves blank rows under a long list or runs above
    // the first record.
    auto jump = [&](int q, int want) {
      p = q;
      const int after = std::min(page, n - 1 - q);
      const int r = std::max(want, g.bottom - after);
      model_row = g.top + std::min(r - g.top, q);
    };
    auto find = [&] {
      std::string upper = prefix;
      for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (wc.indexed) {  // the first name at or after the prefix, else the last
        int q = int(std::lower_bound(list.begin(), list.end(), upper) - list.begin());
        jump(std::min(q, n - 1), model_row);
        return;
      }
      for (int q = 0; q < n; ++q)
        if (list[q].compare(0, upper.size(), upper) == 0) return jump(q, model_row);
    };
    if (next_key == KEY_BACKSPACE) {
      if (!prefix.empty()) {
        prefix.pop_back();
        if (!prefix.empty()) find();
      }
    } else if (next_key < 256) {
      prefix.push_back(char(next_key));
      find();
    } else {
      prefix.clear();
    }
    switch (next_key) {
      case KEY_HOME:
        jump(0, g.top);
        break;
      case KEY_END:
        jump(n - 1, g.bottom);
        break;
      case KEY_UP:
        if (p > 0) {
          --p;
          if (model_row > g.top) --model_row;
        }
        break;
      case KEY_DOWN:
        if (p < n - 1) {
          ++p;
          if (model_row < g.bottom) ++model_row;
        }
        break;
      case KEY_PGUP:
        if (p >= above + 1) p = std::max(0, p - above - page) + above;
        break;
      case KEY_PGDN:
        if (p + below + 1 <= n - 1) p = std::min(n - 1, p + below + page) - below;
        break;
    }
    ASSERT_EQ(row, model_row) << where;
    ASSERT_EQ(trimmed(db_field_str(0)), list[p]) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, PickListWalk,
    ::testing::Values(WalkCase{PROGRAM_LIST, 0, true, 0}, WalkCase{PROGRAM_LIST, 1, true, 0},
                      WalkCase{PROGRAM_LIST, 13, true, 0}, WalkCase{PROGRAM_LIST, 14, false, 0},
                      WalkCase{PROGRAM_LIST, 60, true, 4}, WalkCase{PROGRAM_LIST, 60, false, 0},
                      WalkCase{COMMAND_LIST, 100, false, 3}, WalkCase{COMMAND_LIST, 7, true, 0}));

TEST_F(PickList, FirstStepHighlightsTheFirstRecord) {
  make_table(3, 12, true, 0);
  paint_window(PROGRAM_LIST);
  pick_list_fill("ITEM", 5, 28, 17, 57, LIST_ATTR);
  static bool absolute_while_waiting;
  keyboard_set_starve_handler([] {
    std::memcpy(snapshot, video_memory(), sizeof snapshot);
    snapshot_taken = true;
    absolute_while_waiting = absolute_mode();
    keyboard_type(KEY_ESC);
  });
  snapshot_taken = false;
  absolute_while_waiting = true;
  int row = 5;
  pick_list_step("ITEM", &row, 5, 28, 17, 57, LIST_ATTR);
  ASSERT_TRUE(snapshot_taken);
  EXPECT_FALSE(absolute_while_waiting);  // window-relative output is back for the wait
  EXPECT_FALSE(absolute_mode());
  EXPECT_EQ(last_key, KEY_ESC);
  auto snap = [](int r, int c) { return snapshot[r * SCREEN_COLS + c]; };
  // The field text (12 wide) in the highlight, the rest of the row in the list attribute.
  for (int c = 28; c < 40; ++c) EXPECT_EQ(snap(5, c).attr, 0x07) << c;
  for (int c = 40; c <= 57; ++c) EXPECT_EQ(snap(5, c).attr, LIST_ATTR) << c;
  EXPECT_EQ(snap(5, 28).ch, 'I');
  EXPECT_EQ(snap(6, 28).ch, 'I');
  EXPECT_EQ(snap(6, 28).attr, LIST_ATTR);
  EXPECT_EQ(snap(8, 28).ch, ' ');  // past the third record: blank rows
  EXPECT_EQ(snap(4, 28).ch, 'x');  // nothing outside the rectangle
  EXPECT_EQ(snap(5, 58).ch, 'x');
  // After the step the highlight is gone.
  for (int c = 28; c < 40; ++c) EXPECT_EQ(attr_at(5, c), LIST_ATTR) << c;
}

TEST_F(PickList, HighlightedDeletedRecordIsABlankRow) {
  // No filter, as in the command reference: the deleted record is listed but shows blank
  // while highlighted, across the whole rectangle.
  make_table(3, 70, false, 0);
  ASSERT_EQ(db_delete(2), 0);
  paint_window(COMMAND_LIST);
  pick_list_fill("ITEM", 5, 6, 19, 75, LIST_ATTR);
  EXPECT_EQ(trimmed(screen_text(6, 6, 70)), "I002");  // the fill shows its text
  int row = 5;
  keyboard_type(KEY_DOWN);
  pick_list_step("ITEM", &row, 5, 6, 19, 75, LIST_ATTR);
  ASSERT_EQ(row, 6);
  ASSERT_EQ(db_recno(), 2);
  keyboard_set_starve_handler([] {
    std::memcpy(snapshot, video_memory(), sizeof snapshot);
    snapshot_taken = true;
    keyboard_type(KEY_ENTER);
  });
  snapshot_taken = false;
  pick_list_step("ITEM", &row, 5, 6, 19, 75, LIST_ATTR);
  ASSERT_TRUE(snapshot_taken);
  for (int c = 6; c <= 75; ++c) {
    EXPECT_EQ(snapshot[6 * SCREEN_COLS + c].ch, ' ') << c;
    EXPECT_EQ(snapshot[6 * SCREEN_COLS + c].attr, 0x07) << c;
  }
  EXPECT_EQ(snapshot[6 * SCREEN_COLS + 76].ch, 'x');
  EXPECT_EQ(db_recno(), 2);  // Enter: no movement, the caller acts
}

TEST_F(PickList, EmptyListShowsOneHighlightedBlankRowAndNoKeyMovesIt) {
  make_table(0, 12, true, 0);
  paint_window(PROGRAM_LIST);
  pick_list_fill("ITEM", 5, 28, 17, 57, LIST_ATTR);
  keyboard_set_starve_handler([] {
    std::memcpy(snapshot, video_memory(), sizeof snapshot);
    snapshot_taken = true;
    keyboard_type(KEY_PGDN);
  });
  snapshot_taken = false;
  int row = 5;
  pick_list_step("ITEM", &row, 5, 28, 17, 57, LIST_ATTR);
  ASSERT_TRUE(snapshot_taken);
  // The blank record past the end: its field's width of blanks in the highlight.
  for (int c = 28; c <= 57; ++c) {
    EXPECT_EQ(snapshot[5 * SCREEN_COLS + c].ch, ' ');
    EXPECT_EQ(snapshot[5 * SCREEN_COLS + c].attr, c < 40 ? 0x07 : LIST_ATTR) << c;
  }
  for (int key : {KEY_UP, KEY_DOWN, KEY_PGUP, KEY_PGDN, KEY_END}) {
    keyboard_type(key);
    pick_list_step("ITEM", &row, 5, 28, 17, 57, LIST_ATTR);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(db_recno(), 0);
  }
}

TEST_F(PickList, PagesNearTheEndsChangeNothing) {
  const Geometry g = PROGRAM_LIST;
  make_table(20, 12, true, 0);
  const std::vector<std::string> list = visible();
  paint_window(g);
  pick_list_fill("ITEM", g.top, g.left, g.bottom, g.right, LIST_ATTR);
  int row = g.top;
  for (int i = 0; i < 3; ++i) step(g, KEY_DOWN, &row);  // highlight on row 8, the 4th
  // PgUp needs row - top + 1 = 4 records before the 4th: there are 3.
  std::vector<std::string> before;
  for (int r = g.top; r <= g.bottom; ++r) before.push_back(row_text(g, r));
  step(g, KEY_PGUP, &row);
  EXPECT_EQ(row, 8);
  EXPECT_EQ(trimmed(db_field_str(0)), list[3]);
  for (int r = g.top; r <= g.bottom; ++r) EXPECT_EQ(row_text(g, r), before[r - g.top]);
  // PgDn needs bottom - row + 1 = 10 records after the 4th: 16 follow, so it pages to the
  // end of the list: the last record comes to the bottom row.
  step(g, KEY_PGDN, &row);
  EXPECT_EQ(row, 8);
  EXPECT_EQ(row_text(g, g.bottom), list.back());
  EXPECT_EQ(trimmed(db_field_str(0)), list[19 - (g.bottom - 8)]);
  // Now only 9 follow the highlight: another PgDn changes nothing.
  std::string current = trimmed(db_field_str(0));
  step(g, KEY_PGDN, &row);
  EXPECT_EQ(trimmed(db_field_str(0)), current);
  EXPECT_EQ(row_text(g, g.bottom), list.back());
  // Down to the last record, then Down once more: nothing.
  for (int i = 0; i < 9; ++i) step(g, KEY_DOWN, &row);
  EXPECT_EQ(row, g.bottom);
  EXPECT_EQ(trimmed(db_field_str(0)), list.back());
  step(g, KEY_DOWN, &row);
  EXPECT_EQ(row, g.bottom);
  EXPECT_EQ(trimmed(db_field_str(0)), list.back());
  EXPECT_EQ(db_recno(), 1);  // the last in index order is the first record written
}

}  // namespace
