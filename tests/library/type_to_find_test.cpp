// Type-to-find on the program library's list, through Recall and Delete as the user meets
// them: the shared cases (the index's order: the first name at or after the prefix), the
// status line, the blank row of an empty library, and Delete taking the program found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/maintenance.h"
#include "library/recall_save.h"
#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/textui/keys.h"
#include "services/find_prefix.h"
#include "tests/library/library_fixture.h"
#include "tests/support/find_cases.h"
#include "tests/support/screen_probe.h"

namespace {

constexpr int TOP = 5, BOTTOM = 17, LEFT = 28, HIGHLIGHT = 0x07;

// The highlighted row's text, or "?" when no row or several rows are highlighted.
std::string highlighted_row() {
  std::string found = "?";
  int count = 0;
  for (int r = TOP; r <= BOTTOM; r++)
    if (attr_at(r, LEFT) == HIGHLIGHT) {
      found = screen_text(r, LEFT, 30);
      while (!found.empty() && found.back() == ' ') found.pop_back();
      count++;
    }
  return count == 1 ? found : "?";
}

// The keys as script steps; a pause moves the clock past it.
std::vector<Step> steps_of(const std::vector<int>& keys) {
  std::vector<Step> steps;
  for (int k : keys)
    steps.push_back(k == FIND_CASE_PAUSE ? look([] { clock_advance_us(FIND_PAUSE_US + 1); })
                                         : key(k));
  return steps;
}

class TypeToFind : public LibraryTest {
 protected:
  // The shared rows, saved in another order than the index's.
  void make_library() {
    for (const char* name : {"500", "101", "310", "125", "300", "120"}) {
      set_text(std::string(name) + "\r");
      save_as(name);
    }
  }
  // Recall's list with these keys, then a look, then Esc: what was highlighted and the status.
  void recall_with(const std::vector<int>& keys, std::string* row, std::string* status) {
    std::vector<Step> s = steps_of(keys);
    s.push_back(look([=] {
      *row = highlighted_row();
      *status = screen_row(24);
    }));
    s.push_back(key(KEY_ESC));
    script(s);
    recall_program();
    EXPECT_EQ(steps_left(), 0u);
  }
};

TEST_F(TypeToFind, TheSharedCasesOnTheLibrarysList) {
  make_library();
  for (const FindCase& c : find_cases()) {
    SCOPED_TRACE(c.what);
    std::string row, status;
    recall_with(c.keys, &row, &status);
    EXPECT_EQ(row, c.indexed);
    if (*c.prefix)
      EXPECT_EQ(status.rfind(std::string(" Find: ") + c.prefix, 0), 0u) << status;
    else
      EXPECT_EQ(status, "entry 27");
  }
  EXPECT_EQ(messages, 0);
}

TEST_F(TypeToFind, TheStatusLineSaysWhenNoNameStartsSoAndComesBackAfterThePause) {
  make_library();
  script({key('2'), look([] {
            EXPECT_EQ(highlighted_row(), "300");
            EXPECT_EQ(screen_row(24), " Find: 2   (none starts so: the nearest in order is shown)");
          }),
          // The program's wait ends the prefix when the pause is over, before any key.
          look([] {
            clock_advance_us(FIND_PAUSE_US);
            wait_serve(0);
            EXPECT_EQ(screen_row(24), "entry 27");
          }),
          key('9'), look([] {
            EXPECT_EQ(highlighted_row(), "500");  // "9", not "29": past the end
            EXPECT_EQ(screen_row(24).rfind(" Find: 9 ", 0), 0u);
          }),
          key(KEY_BACKSPACE), look([] {
            EXPECT_EQ(highlighted_row(), "500");
            EXPECT_EQ(screen_row(24), "entry 27");
          }),
          key(KEY_ESC)});
  recall_program();
  EXPECT_EQ(steps_left(), 0u);
}

// Letters are upper case in the library: a prefix typed in lower case finds them.
TEST_F(TypeToFind, LowerCaseFindsTheNamesAndEnterRecallsTheOneFound) {
  for (const char* name : {"motor", "move", "alpha", "zero"}) {
    set_text(std::string("text of ") + name + "\r");
    save_as(name);
  }
  script({key('m'), key('o'), key('v'), key(KEY_ENTER)});
  EXPECT_NE(recall_program(), 0);
  EXPECT_EQ(text(), "text of move\n");
}

TEST_F(TypeToFind, AnEmptyLibraryKeepsItsOneBlankRow) {
  std::vector<Step> s;
  for (int k : find_case_empty_keys()) {
    s.push_back(key(k));
    s.push_back(look([] {
      EXPECT_EQ(highlighted_row(), "");
      EXPECT_EQ(attr_at(TOP, LEFT), HIGHLIGHT);
    }));
  }
  s.push_back(key(KEY_ESC));
  script(s);
  recall_program();
  EXPECT_EQ(steps_left(), 0u);
}

TEST_F(TypeToFind, DeleteTakesTheProgramFound) {
  make_library();
  script({key('3'), key('1'), key(KEY_ENTER), key('Y'), key(KEY_ESC)});
  delete_program();
  EXPECT_EQ(steps_left(), 0u);
  for (const LibraryRow& r : rows()) EXPECT_EQ(r.deleted, r.item == "310") << r.item;
}

}  // namespace
