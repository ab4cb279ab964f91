// Menus: the main bar with the PRODUCTS and FILE pull-downs as the shell builds them, driven
// by scripted keys. A paint hook records what the screen showed at every key wait (current
// item, description line, help topic), so each step of a run can be checked afterwards.
#include "platform/textui/menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen_copy.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "tests/support/screen_probe.h"

namespace {

// What one key wait showed.
struct Step {
  int menu, current, bar_current;
  std::string status, topic;
  bool hanging;
};
std::vector<Step> steps;
int bar = -1, products = -1, file = -1;
int product_flags[6];
std::vector<std::string> calls;  // callbacks run, by name
int next_code = 0;               // what the FILE actions return
bool snapshot_wanted = false;
Cell snapshot[SCREEN_CELLS];

int record_step(MenuRecord& rec) {
  steps.push_back(
      {rec.menu, rec.current, menu_current_item(bar), screen_row(24), help_topic(), rec.hanging});
  if (snapshot_wanted) {
    std::memcpy(snapshot, video_memory(), sizeof snapshot);
    snapshot_wanted = false;
  }
  return 0;
}

// The shell's menu key hook: letters upper case; a hanging pull-down is left by Esc, Left and
// Right (the arrow goes on to the bar); the bar's letters P E T S C Q select at once.
int shell_key_hook(MenuRecord& rec) {
  if (rec.key < 128 && rec.key >= 'a' && rec.key <= 'z') rec.key -= 'a' - 'A';
  if (rec.hanging) {
    if (rec.key == KEY_ESC) {
      rec.left = true;
      return 1;
    }
    if (rec.key == KEY_SPACE) return 1;
    if (rec.key == KEY_LEFT || rec.key == KEY_RIGHT) {
      rec.left = true;
      push_key(rec.key);
      return 1;
    }
  }
  if (rec.menu == bar && rec.key < 128 && std::strchr("PETSCQ", rec.key)) push_key(KEY_ENTER);
  return 0;
}

// The shell's product callback.
int product_chosen(MenuRecord& rec) {
  calls.push_back("product");
  if (rec.key != KEY_ENTER) return MENU_CHOICE;
  for (int& f : product_flags) f = 0;
  if (int* bound = menu_item_bound(rec.menu, rec.current)) *bound = 1;
  return MENU_CHOICE;
}

int bar_action(MenuRecord& rec) {
  calls.push_back("bar" + std::to_string(rec.current));
  return 0;
}

int file_action(MenuRecord& rec) {
  calls.push_back("file" + std::to_string(rec.current));
  return next_code;
}

const char* const bar_labels[] = {
    "  Product", "  Editor", "  Terminal Emulator", "  Set-Up", "  KT610 Simulator  ", " Quit"};
const char* const file_labels[] = {" Recall Program ",
                                   " Save Program   ",
                                   " Delete Program ",
                                   " Insert Program ",
                                   "",
                                   " Print          ",
                                   "",
                                   " Export         ",
                                   " Import         "};
const char file_hot[] = {'R', 'S', 'D', 'I', 0, 'P', 0, 'E', 'I'};
const char* const file_topics[] = {
    "RECALL PROGRAM", "SAVE PROGRAM", "DELETE PROGRAM", "INSERT PROGRAM", "", "PRINT", "",
    "EXPORT",         "IMPORT"};

class MenuTest : public ::testing::Test {
 protected:
  int status = -1;

  void SetUp() override {
    reset_toolkit();
    menu_reset();
    steps.clear();
    calls.clear();
    next_code = 0;
    snapshot_wanted = false;
    std::memset(product_flags, 0, sizeof product_flags);
    product_flags[0] = 1;
    for (int i = 0; i < SCREEN_CELLS; i++) video_memory()[i] = {0xB1, 0x17};
    status = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
    set_message_window(status, 0, 0);

    define_menu_style("STDVERT", WS_MENU, -1, 0x70, 0x07, 0x70, 0x70, 0);
    bar = create_bar_menu(1, 0, 80, 5, 0x71, 0x71, 0x71, 0x71);
    file = create_pulldown(4, 39, "FILE", "STDVERT");
    products = create_pulldown(2, 2, "PRODUCTS", "STDVERT");
    ASSERT_GE(bar, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(products, 0);

    const char hot[] = {'P', 'E', 'T', 'S', 'K', 'Q'};
    const char* topics[] = {"MENU_PRODUCT", "MENU_EDITOR",   "MENU_TERMINAL",
                            "MENU_PORT",    "MENU_EXAMPLES", "MENU_QUIT"};
    add_menu_item(bar, bar_labels[0], 'P', nullptr, menu_submenu(products), "bar line", topics[0],
                  MENU_SUBMENU);
    for (int i = 1; i < 6; i++)
      add_menu_item(bar, bar_labels[i], hot[i], bar_action, MenuLink{}, "bar line", topics[i],
                    MENU_ACTION);

    for (int i = 0; i < 9; i++) {
      if (file_hot[i] == 0) {
        add_menu_item(file, std::string(16, char(0xC4)).c_str(), 0, nullptr, MenuLink{}, nullptr,
                      nullptr, MENU_SEPARATOR);
        continue;
      }
      add_menu_item(file, file_labels[i], file_hot[i], file_action, MenuLink{},
                    ("describes " + std::to_string(i)).c_str(), file_topics[i], MENU_ACTION);
    }

    const char* plabels[] = {" QV(A) Indexer/Drive ", " 730 Controller      ",
                             " Tandem 4 / MDR      ", " VT                  ",
                             " WT                  ", " Other               "};
    const char phot[] = {'Q', '7', 'T', 'V', 'W', 'O'};
    for (int i = 0; i < 6; i++) {
      if (i == 5) add_menu_item(products, "", 0, nullptr, MenuLink{}, nullptr, nullptr, MENU_BLANK);
      add_menu_item(products, plabels[i], phot[i], product_chosen, menu_bound(&product_flags[i]),
                    ("product " + std::to_string(i)).c_str(), "MENU_PRODUCT", MENU_RADIO);
    }
    set_menu_hooks(record_step, nullptr);
  }

  void TearDown() override { menu_reset(); }

  static void type(std::initializer_list<int> keys) {
    for (int k : keys) keyboard_type(k);
  }
  static std::vector<int> currents(int menu) {
    std::vector<int> v;
    for (const Step& s : steps)
      if (s.menu == menu) v.push_back(s.current);
    return v;
  }
};

TEST_F(MenuTest, BarLabelsStandWithTwoBlankColumnsBetweenThem) {
  set_abort_key(KEY_ESC);
  snapshot_wanted = true;
  type({KEY_ESC});
  EXPECT_EQ(run_menu(bar), 0);
  const int cols[] = {0, 11, 21, 42, 52, 73};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(menu_item_column(bar, i), cols[i]);
    std::string label = bar_labels[i];
    std::string shown;
    for (size_t c = 0; c < label.size(); c++) shown += char(snapshot[80 + cols[i] + c].ch);
    EXPECT_EQ(shown, label);
    EXPECT_EQ(snapshot[80 + cols[i]].attr, 0x71);
  }
  EXPECT_EQ(snapshot[80 + 10].ch, ' ');  // the gap after "  Product"
  EXPECT_EQ(snapshot[80 + 79].attr, 0x71);
  // The bar's window is gone afterwards: row 1 shows what it covered.
  EXPECT_EQ(char_at(1, 5), 0xB1);
  EXPECT_EQ(attr_at(1, 5), 0x17);
}

TEST_F(MenuTest, LeftAndRightWrapOnTheBarAndOtherKeysSelectNothing) {
  set_abort_key(KEY_ESC);
  type({KEY_LEFT, KEY_LEFT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_DOWN, KEY_PGDN, KEY_DEL, KEY_F9,
        KEY_UP, KEY_ESC});
  EXPECT_EQ(run_menu(bar), 0);
  EXPECT_EQ(currents(bar), (std::vector<int>{0, 5, 4, 5, 0, 1, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(calls.empty());
  for (const Step& s : steps) EXPECT_EQ(s.status, "bar line");
}

TEST_F(MenuTest, HotKeysMoveWithoutSelectingAndEnterSelects) {
  set_abort_key(KEY_ESC);
  type({'k', 's', KEY_ENTER, 'Z', KEY_ESC});
  EXPECT_EQ(run_menu(bar), 0);
  EXPECT_EQ(currents(bar), (std::vector<int>{0, 4, 3, 3, 3}));
  EXPECT_EQ(calls, (std::vector<std::string>{"bar3"}));
}

TEST_F(MenuTest, SharedHotKeyReachesBothItemsInTurn) {
  set_abort_key(KEY_ESC);
  // From Recall: I goes to Insert, I again to Import, again to Insert; R back to Recall.
  type({'I', 'i', 'I', 'r', 'p', 'I', KEY_ESC});
  EXPECT_EQ(run_menu(file), 0);
  EXPECT_EQ(currents(file), (std::vector<int>{0, 3, 8, 3, 0, 5, 8}));
  EXPECT_TRUE(calls.empty());
}

TEST_F(MenuTest, SeparatorsAreNeverCurrentAndMovementWraps) {
  set_abort_key(KEY_ESC);
  type({KEY_UP, KEY_DOWN, KEY_END, KEY_UP, KEY_UP, KEY_UP, KEY_HOME, KEY_DOWN, KEY_DOWN, KEY_DOWN,
        KEY_DOWN, KEY_ESC});
  EXPECT_EQ(run_menu(file), 0);
  EXPECT_EQ(currents(file), (std::vector<int>{0, 8, 0, 8, 7, 5, 3, 0, 1, 2, 3, 5}));
  // In PRODUCTS the blank row between WT and Other is skipped too.
  steps.clear();
  type({KEY_UP, KEY_UP, KEY_DOWN, KEY_ESC});
  EXPECT_EQ(run_menu(products), 0);
  EXPECT_EQ(currents(products), (std::vector<int>{0, 6, 4, 6}));
}

TEST_F(MenuTest, DescriptionAndHelpTopicFollowTheCurrentItem) {
  set_abort_key(KEY_ESC);
  set_help_topic("SCREEN - EDITOR");
  type({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ESC});
  EXPECT_EQ(run_menu(file), 0);
  ASSERT_EQ(steps.size(), 5u);
  const int expect[] = {0, 1, 2, 3, 5};
  for (size_t i = 0; i < steps.size(); i++) {
    EXPECT_EQ(steps[i].status, "describes " + std::to_string(expect[i]));
    EXPECT_EQ(steps[i].topic, file_topics[expect[i]]);
  }
  // The topic that stood before the menu stands again afterwards.
  EXPECT_STREQ(help_topic(), "SCREEN - EDITOR");
}

bool snapshot_taken = false;

TEST_F(MenuTest, PulldownOpensFramedWithShadowAndHighlightedItem) {
  set_abort_key(KEY_ESC);
  set_menu_hooks(record_step, shell_key_hook);
  // Enter on Product opens PRODUCTS; Down makes the 730 current; the snapshot is taken at the
  // next wait.
  type({KEY_ENTER, KEY_DOWN});
  snapshot_taken = false;
  keyboard_set_starve_handler([] {
    // Not reached while keys remain; this runs once the Down has been drawn.
    bool& once = snapshot_taken;
    if (once) return;
    once = true;
    std::memcpy(snapshot, video_memory(), sizeof snapshot);
    keyboard_type(KEY_ESC);
    keyboard_type(KEY_ESC);
  });
  EXPECT_EQ(run_menu(bar), 0);
  auto cell = [](int r, int c) { return snapshot[r * SCREEN_COLS + c]; };
  // Rows 2-10, columns 2-24: 7 items of 21 columns inside a frame.
  EXPECT_EQ(cell(2, 2).ch, 0xDA);
  EXPECT_EQ(cell(2, 24).ch, 0xBF);
  EXPECT_EQ(cell(10, 2).ch, 0xC0);
  EXPECT_EQ(cell(10, 24).ch, 0xD9);
  EXPECT_EQ(cell(2, 2).attr, 0x70);
  std::string title;
  for (int c = 8; c < 18; c++) title += char(cell(2, c).ch);
  EXPECT_EQ(title, " PRODUCTS ");
  // The chosen product carries the mark; the current item is light grey on black.
  EXPECT_EQ(cell(3, 3).ch, MENU_RADIO_MARK);
  EXPECT_EQ(cell(4, 3).ch, ' ');
  EXPECT_EQ(cell(4, 4).ch, '7');
  for (int c = 3; c <= 23; c++) EXPECT_EQ(cell(4, c).attr, 0x07) << c;
  EXPECT_EQ(cell(3, 5).attr, 0x70);
  // Shadow: columns 0-1 from row 3 to 11, row 11 from column 2 to 22; characters kept.
  for (int r = 3; r <= 11; r++) {
    EXPECT_EQ(cell(r, 0).attr, SHADOW_ATTR) << r;
    EXPECT_EQ(cell(r, 1).attr, SHADOW_ATTR) << r;
  }
  EXPECT_EQ(cell(2, 0).attr, 0x17);
  EXPECT_EQ(cell(11, 2).attr, SHADOW_ATTR);
  EXPECT_EQ(cell(11, 22).attr, SHADOW_ATTR);
  EXPECT_EQ(cell(11, 23).attr, 0x17);
  EXPECT_EQ(cell(11, 1).ch, 0xB1);
  // After the run every cell is as before.
  for (int r = 0; r < 24; r++)
    for (int c = 0; c < 80; c++) {
      ASSERT_EQ(char_at(r, c), 0xB1) << r << "," << c;
      ASSERT_EQ(attr_at(r, c), 0x17) << r << "," << c;
    }
}

TEST_F(MenuTest, FileSeparatorsJoinTheFrame) {
  set_abort_key(KEY_ESC);
  snapshot_wanted = true;
  type({KEY_ESC});
  run_menu(file);
  // Rows 4-14, columns 39-56; the rules on inner rows 4 and 6.
  EXPECT_EQ(snapshot[9 * 80 + 39].ch, 0xC3);
  EXPECT_EQ(snapshot[9 * 80 + 40].ch, 0xC4);
  EXPECT_EQ(snapshot[9 * 80 + 56].ch, 0xB4);
  EXPECT_EQ(snapshot[11 * 80 + 39].ch, 0xC3);
  EXPECT_EQ(snapshot[10 * 80 + 40].ch, ' ');
  EXPECT_EQ(snapshot[10 * 80 + 41].ch, 'P');
}

// Left and Right from an open pull-down close it and move the bar, wrapping; with and without
// the shell's key hook the result is the same.
TEST_F(MenuTest, LeftAndRightFromAnOpenPulldownMoveTheBar) {
  for (bool with_hook : {false, true}) {
    SCOPED_TRACE(with_hook ? "shell key hook" : "no hook");
    menu_set_current(bar, 0);
    steps.clear();
    set_abort_key(KEY_ESC);
    set_menu_hooks(record_step, with_hook ? shell_key_hook : nullptr);
    // Right from PRODUCTS: bar on Editor. Back Left, open again, Left: bar wraps to Quit.
    type({KEY_ENTER, KEY_RIGHT, KEY_LEFT, KEY_ENTER, KEY_LEFT, KEY_ESC});
    EXPECT_EQ(run_menu(bar), 0);
    EXPECT_EQ(keyboard_typed_pending(), 0u);
    std::vector<int> bar_steps, hanging_steps;
    for (const Step& s : steps) (s.hanging ? hanging_steps : bar_steps).push_back(s.bar_current);
    EXPECT_EQ(bar_steps, (std::vector<int>{0, 0, 1, 0, 0, 5}));
    EXPECT_EQ(hanging_steps, (std::vector<int>{0, 0}));
    EXPECT_TRUE(calls.empty());  // moving the bar starts nothing
  }
}

TEST_F(MenuTest, ShellKeyHookOpensProductsAtOnceAndEscGivesTheBarBack) {
  set_abort_key(KEY_ESC);
  set_menu_hooks(record_step, shell_key_hook);
  // p: the hook upper-cases it and pushes Enter, so PRODUCTS opens; Esc leaves it; e runs
  // the Editor entry; Esc ends the bar.
  type({'p', KEY_ESC, 'e', KEY_ESC});
  EXPECT_EQ(run_menu(bar), 0);
  // Waits: the bar, the bar again (the pushed Enter is read next), PRODUCTS, the bar, the bar
  // on Editor, the bar after the Editor entry.
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[1].menu, bar);
  EXPECT_EQ(steps[2].menu, products);
  EXPECT_TRUE(steps[2].hanging);
  EXPECT_EQ(steps[2].status, "product 0");
  EXPECT_EQ(steps[2].topic, "MENU_PRODUCT");
  EXPECT_EQ(steps[3].menu, bar);
  EXPECT_EQ(steps[3].status, "bar line");
  EXPECT_EQ(steps[4].current, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"bar1"}));
}

int product_round = 0;

TEST_F(MenuTest, ChoosingAProductChangesTheBoundIntegersAndTheMark) {
  set_abort_key(KEY_ESC);
  set_menu_hooks(record_step, shell_key_hook);
  // Open PRODUCTS, go to Tandem (T) and choose it: the pull-down stays open with the mark
  // moved; then Other (O) is chosen.
  type({KEY_ENTER, 't', KEY_ENTER});
  product_round = 0;
  keyboard_set_starve_handler([] {
    if (product_round++ == 0) {
      std::memcpy(snapshot, video_memory(), sizeof snapshot);
      keyboard_type('o');
      keyboard_type(KEY_ENTER);
      keyboard_type(KEY_ESC);
      keyboard_type(KEY_ESC);
    }
  });
  EXPECT_EQ(run_menu(bar), 0);
  EXPECT_EQ(snapshot[5 * 80 + 3].ch, MENU_RADIO_MARK);  // Tandem, inner row 2
  EXPECT_EQ(snapshot[3 * 80 + 3].ch, ' ');              // QV(A) no longer
  EXPECT_EQ(calls, (std::vector<std::string>{"product", "product"}));
  EXPECT_EQ(std::vector<int>(product_flags, product_flags + 6),
            (std::vector<int>{0, 0, 0, 0, 0, 1}));
}

TEST_F(MenuTest, RadioItemsWithoutCallbackAreChosenByTheToolkit) {
  int a = 1, b = 0, c = 0;
  int m = create_pulldown(5, 5, nullptr, "STDVERT");
  add_menu_item(m, " A ", 'A', nullptr, menu_bound(&a), nullptr, nullptr, MENU_RADIO);
  add_menu_item(m, " B ", 'B', nullptr, menu_bound(&b), nullptr, nullptr, MENU_RADIO);
  add_menu_item(m, "C", 'C', nullptr, menu_bound(&c), nullptr, nullptr, MENU_RADIO);
  set_abort_key(KEY_ESC);
  type({'c', KEY_ENTER});
  snapshot_taken = false;
  keyboard_set_starve_handler([] {
    if (snapshot_taken) return;
    snapshot_taken = true;
    std::memcpy(snapshot, video_memory(), sizeof snapshot);
    keyboard_type(KEY_ESC);
  });
  EXPECT_EQ(run_menu(m), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 1);
  // "C" does not start with a blank: the menu gets a column for the marks in front.
  EXPECT_EQ(snapshot[8 * 80 + 6].ch, MENU_RADIO_MARK);
  EXPECT_EQ(snapshot[8 * 80 + 7].ch, 'C');
  EXPECT_EQ(snapshot[6 * 80 + 6].ch, ' ');
  EXPECT_EQ(snapshot[6 * 80 + 7].ch, ' ');
  EXPECT_EQ(snapshot[6 * 80 + 8].ch, 'A');
}

// What each callback result code does, from FILE run on its own (as the editor runs it) and
// from a pull-down hanging from the bar.
TEST_F(MenuTest, CallbackResultCodes) {
  struct Case {
    int code;
    int returned;      // by run_menu
    size_t keys_left;  // scripted keys never read
  } cases[] = {
      {0, 0, 0},      // the menu goes on: Down and Esc are read
      {256, 0, 0},    // the same
      {128, 128, 2},  // ends the run at once
      {16, 16, 2},    // likewise, reported as a replaced text
      {16 | 128, 16, 2},
  };
  set_abort_key(KEY_ESC);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    keyboard_reset();
    set_abort_key(KEY_ESC);
    calls.clear();
    steps.clear();
    next_code = c.code;
    menu_set_current(file, 0);
    type({KEY_ENTER, KEY_DOWN, KEY_ESC});
    EXPECT_EQ(run_menu(file), c.returned);
    EXPECT_EQ(keyboard_typed_pending(), c.keys_left);
    EXPECT_EQ(calls, (std::vector<std::string>{"file0"}));
    EXPECT_EQ(menu_window(file), -1);
    // Everything the pull-down covered is back.
    for (int r = 0; r < 24; r++)
      for (int col = 0; col < 80; col++) ASSERT_EQ(attr_at(r, col), 0x17) << r << "," << col;
    if (c.keys_left == 0) {
      EXPECT_EQ(currents(file).back(), 1);
    }
  }
}

int text_replacing(MenuRecord&) {
  calls.push_back("replace");
  return MENU_TEXT_REPLACED;
}

TEST_F(MenuTest, ReplacedTextEndsEveryMenuOfTheRun) {
  int sub = create_pulldown(3, 10, "SUB", "STDVERT");
  add_menu_item(sub, " Recall ", 'R', text_replacing, MenuLink{}, nullptr, nullptr, MENU_ACTION);
  int top = create_bar_menu(1, 0, 80, 0, 0x70, 0x07, 0x70, 0x70);
  add_menu_item(top, " Sub", 'S', nullptr, menu_submenu(sub), nullptr, nullptr, MENU_SUBMENU);
  type({KEY_ENTER, KEY_ENTER, KEY_ESC});
  set_abort_key(KEY_ESC);
  EXPECT_EQ(run_menu(top), MENU_TEXT_REPLACED);
  EXPECT_EQ(keyboard_typed_pending(), 1u);
  EXPECT_EQ(menu_window(top), -1);
  EXPECT_EQ(menu_window(sub), -1);
  EXPECT_EQ(char_at(1, 2), 0xB1);
}

TEST_F(MenuTest, AbortKeyEndsAMenuOnlyWhenSet) {
  // Abort key 0: Esc does nothing in FILE; a callback that marks the menu left ends it.
  set_abort_key(0);
  static bool leave = false;
  leave = false;
  int m = create_pulldown(5, 5, nullptr, "STDVERT");
  add_menu_item(m, " Stay ", 'S', nullptr, MenuLink{}, nullptr, nullptr, MENU_ACTION);
  add_menu_item(
      m, " Leave ", 'L',
      [](MenuRecord& r) {
        r.left = leave = true;
        return 0;
      },
      MenuLink{}, nullptr, nullptr, MENU_ACTION);
  type({KEY_ESC, KEY_ESC, KEY_DOWN, KEY_ENTER});
  EXPECT_EQ(run_menu(m), 0);
  EXPECT_TRUE(leave);
  EXPECT_EQ(currents(m), (std::vector<int>{0, 0, 0, 1}));
  // The same menu with the abort key set ends on the first Esc.
  steps.clear();
  set_abort_key(KEY_ESC);
  type({KEY_ESC, KEY_DOWN});
  EXPECT_EQ(run_menu(m), 0);
  EXPECT_EQ(keyboard_typed_pending(), 1u);
}

TEST_F(MenuTest, KeyHookSeesEveryKeyFirstAndCanSwallowIt) {
  static std::vector<int> seen;
  seen.clear();
  set_abort_key(KEY_ESC);
  set_menu_hooks(record_step, [](MenuRecord& rec) {
    seen.push_back(rec.key);
    return rec.key == KEY_DOWN ? 1 : 0;  // Down is dealt with by the hook: nothing moves
  });
  type({KEY_DOWN, KEY_UP, KEY_ESC});
  EXPECT_EQ(run_menu(file), 0);
  EXPECT_EQ(seen, (std::vector<int>{KEY_DOWN, KEY_UP, KEY_ESC}));
  EXPECT_EQ(currents(file), (std::vector<int>{0, 0, 8}));
  EXPECT_EQ(last_key, KEY_ESC);
}

TEST_F(MenuTest, MenusInFrontAndBehindACallback) {
  static std::vector<int> seen;  // menu_in_front(bar) at each wait and in the callback
  seen.clear();
  set_abort_key(KEY_ESC);
  set_menu_hooks(
      [](MenuRecord& rec) {
        seen.push_back(rec.menu * 10 + (menu_in_front(bar) ? 1 : 0));
        return 0;
      },
      nullptr);
  // Editor entry: its callback runs FILE, as the editor's F4 does.
  int m = create_bar_menu(1, 0, 80, 0, 0x70, 0x07, 0x70, 0x70);
  add_menu_item(
      m, " Edit", 'E',
      [](MenuRecord&) {
        run_menu(file);
        return 0;
      },
      MenuLink{}, nullptr, nullptr, MENU_ACTION);
  add_menu_item(m, " Products", 'P', nullptr, menu_submenu(products), nullptr, nullptr,
                MENU_SUBMENU);
  bar = m;
  type({KEY_ENTER, KEY_ESC, KEY_RIGHT, KEY_ENTER, KEY_ESC, KEY_ESC});
  EXPECT_EQ(run_menu(m), 0);
  EXPECT_EQ(seen, (std::vector<int>{m * 10 + 1, file * 10 + 0, m * 10 + 1, m * 10 + 1,
                                    products * 10 + 1, m * 10 + 1}));
  EXPECT_FALSE(menu_in_front(m));
}

TEST_F(MenuTest, BadHandlesAndRunningMenusAreRefused) {
  EXPECT_EQ(run_menu(99), -1);
  EXPECT_EQ(add_menu_item(99, "x", 0, nullptr, MenuLink{}, nullptr, nullptr, MENU_ACTION), -1);
  EXPECT_EQ(create_pulldown(2, 2, "X", "NOSTYLE"), -1);
  EXPECT_EQ(create_bar_menu(1, 10, 80, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(menu_set_current(file, 4), -1);  // a separator
  // A menu already running is not run a second time from its own callback.
  static int inner = 0;
  int m = create_pulldown(5, 5, nullptr, "STDVERT");
  static int self = -1;
  self = m;
  add_menu_item(
      m, " Again ", 'A',
      [](MenuRecord&) {
        inner = run_menu(self);
        return MENU_DONE;
      },
      MenuLink{}, nullptr, nullptr, MENU_ACTION);
  type({KEY_ENTER});
  EXPECT_EQ(run_menu(m), MENU_DONE);
  EXPECT_EQ(inner, -1);
}

TEST_F(MenuTest, PulldownTooLowIsMovedUpToFit) {
  int m = create_pulldown(20, 70, "LOW", "STDVERT");
  for (int i = 0; i < 5; i++)
    add_menu_item(m, " Item number ", 'I', nullptr, MenuLink{}, nullptr, nullptr, MENU_ACTION);
  set_abort_key(KEY_ESC);
  static int t, l, b, r;
  set_menu_hooks(
      [](MenuRecord& rec) {
        window_bounds(menu_window(rec.menu), &t, &l, &b, &r);
        return 0;
      },
      nullptr);
  type({KEY_ESC});
  EXPECT_EQ(run_menu(m), 0);
  EXPECT_EQ(b, 24);
  EXPECT_EQ(t, 18);
  EXPECT_EQ(r, 79);
  EXPECT_EQ(l, 65);
}

}  // namespace
