// The help viewer on the memory screen: the HELP SCREEN window, lookups in upper case, the
// first of two equal keys, Enter at the end showing the topic again, Esc at the end and at a
// page prompt, pages of 16 rows, escapes and wrapping as shown, F1 inside help, and missing
// help files or topics.
#include "help/help_viewer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "tests/help/help_fixture.h"
#include "tests/support/screen_probe.h"

namespace {

// The HELP SCREEN window: rows 3-21, columns 4-76; text from inner column 1 (screen 6).
constexpr int HELP_TOP_ROW = 4;
std::string help_row(int r) {
  std::string s = screen_text(HELP_TOP_ROW + r, 6, 70);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
std::vector<std::string> help_rows(int count) {
  std::vector<std::string> rows;
  for (int r = 0; r < count; r++) rows.push_back(help_row(r));
  return rows;
}
std::string status_row() { return screen_row(24); }
bool help_window_shown() { return screen_text(3, 34, 13) == " HELP SCREEN "; }

using HelpViewer = HelpTest;

TEST_F(HelpViewer, LowerCaseTopicFirstOfEqualKeysEnterShowsAgainEscLeaves) {
  use_topics({{"ALPHA", {"first alpha", "@ at the start, a \\ in the middle"}},
              {"ALPHA", {"second alpha"}},
              {"lower", {"lower text"}}});
  const std::string before = screen_dump();
  const std::vector<std::string> shown = {"first alpha", "@ at the start, a \\ in the middle", ""};
  int looks = 0;
  script({look([&] {
            looks++;
            EXPECT_TRUE(help_window_shown());
            EXPECT_EQ(help_rows(3), shown);
            EXPECT_EQ(status_row(), "entry 35");
          }),
          key(KEY_ENTER),  // again from the top
          look([&] {
            looks++;
            EXPECT_EQ(help_rows(3), shown);
          }),
          key(KEY_ESC)});
  show_help_topic("alpha");
  EXPECT_EQ(looks, 2);
  EXPECT_EQ(steps_left(), 0u);
  EXPECT_EQ(extra_escapes, 0);
  EXPECT_EQ(last_key, 0);
  EXPECT_EQ(screen_dump(), before) << "the screen is as it was";

  // A key stored in lower case is never found, whatever the case asked for.
  for (const char* topic : {"lower", "LOWER"}) {
    SCOPED_TRACE(topic);
    script({look([&] {
              EXPECT_TRUE(help_window_shown());
              EXPECT_EQ(status_row(), "entry 33");
            }),
            key('x')});
    show_help_topic(topic);
    EXPECT_EQ(steps_left(), 0u);
    EXPECT_EQ(screen_dump(), before);
  }
  char asked[] = "alpha";
  EXPECT_EQ(help_find(asked), 1);
  EXPECT_STREQ(asked, "ALPHA") << "the topic is upper-cased in place";
}

TEST_F(HelpViewer, ATopicOverSeveralPagesAndAWrappedLine) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; i++) lines.push_back("line " + std::to_string(i));
  std::string wide;
  for (int i = 0; i < 12; i++) wide += "wrapped" + std::to_string(i) + " ";
  wide.pop_back();  // 100 characters: wider than a row
  lines.push_back(wide);
  use_topics({{"LONG", lines}});
  auto expect_page = [&](int first, int count) {
    for (int r = 0; r < count; r++) EXPECT_EQ(help_row(r), lines[size_t(first + r)]) << r;
  };
  script({look([&] {
            expect_page(0, 16);
            EXPECT_EQ(help_row(16), "") << "the last row of a page stays empty";
            EXPECT_EQ(status_row(), "entry 34");
          }),
          key('x'), key(KEY_F1), key(KEY_ENTER),  // only Enter turns the page
          look([&] {
            expect_page(16, 16);
            EXPECT_EQ(status_row(), "entry 34");
          }),
          key(KEY_ENTER), look([&] {
            expect_page(32, 8);
            EXPECT_EQ(help_row(8) + " " + help_row(9), wide);
            EXPECT_LE(help_row(8).size(), 67u);
            EXPECT_EQ(help_row(10), "");
            EXPECT_EQ(status_row(), "entry 35");
          }),
          key(KEY_ESC)});
  show_help_topic("LONG");
  EXPECT_EQ(steps_left(), 0u);
  EXPECT_EQ(extra_escapes, 0);
}

// help_show leaves the key that ended it: Esc at a page prompt returns at once, Enter or Esc
// at the end.
TEST_F(HelpViewer, TheKeyThatLeftIsInLastKey) {
  std::vector<std::string> lines(20, "text");
  use_topics({{"PAGES", lines}, {"SHORT", {"short"}}});
  int w = open_window(3, 4, 21, 76, "HELP SCREEN", WS_SCREEN_BOX, 0, 0, 0, ' ');
  ASSERT_GE(w, 0);
  struct Case {
    const char* topic;
    std::vector<Step> keys;
    int last;
  } cases[] = {
      {"PAGES", {look([] { EXPECT_EQ(status_row(), "entry 34"); }), key(KEY_ESC)}, KEY_ESC},
      {"SHORT", {key(KEY_ENTER)}, KEY_ENTER},
      {"SHORT", {key(KEY_ESC)}, KEY_ESC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    char topic[16];
    std::snprintf(topic, sizeof topic, "%s", c.topic);
    ASSERT_EQ(help_find(topic), 1);
    script(c.keys);
    help_show(w);
    EXPECT_EQ(last_key, c.last);
    EXPECT_EQ(steps_left(), 0u);
  }
  close_window(w);
}

TEST_F(HelpViewer, F1InsideHelpIsAnOrdinaryKeyThatTheViewerIgnores) {
  use_topics({{"ALPHA", {"alpha text"}}});
  set_help_key(KEY_F1);
  set_help_function(context_help);
  set_help_topic("ALPHA");
  std::string inside;
  script({look([&] { inside = screen_dump(); }), key(KEY_F1), look([&] {
            EXPECT_EQ(screen_dump(), inside) << "no second help window";
            EXPECT_TRUE(help_running());
          }),
          key(KEY_ESC), key('x')});
  keyboard_type(KEY_F1);
  EXPECT_EQ(read_key(), 'x') << "F1 opened help and never reached the caller";
  EXPECT_NE(inside.find("alpha text"), std::string::npos);
  EXPECT_STREQ(help_topic(), "ALPHA") << "the topic is named again after help";
  EXPECT_FALSE(help_running());
}

TEST_F(HelpViewer, MissingFilesFindNothingAndF1SaysSo) {
  EXPECT_EQ(help_open("HELP.DBF", "HELP.NDX"), -1);
  write_file("HELP.DBF", "text\n@\n");
  EXPECT_EQ(help_open("HELP.DBF", "HELP.NDX"), -2);
  char topic[] = "START SCREEN";
  EXPECT_EQ(help_find(topic), 0);
  set_help_key(KEY_F1);
  set_help_function(context_help);
  set_help_topic("MENU_EDITOR");
  const std::string before = screen_dump();
  script({look([] { EXPECT_EQ(status_row(), "entry 33"); }), key(' '), key('y')});
  keyboard_type(KEY_F1);
  EXPECT_EQ(read_key(), 'y');
  EXPECT_EQ(screen_dump(), before);
}

// A FIFO (or a folder) under either name is no help file, and the open does not wait for it.
TEST_F(HelpViewer, AFifoOrAFolderIsNoHelpFile) {
  ASSERT_EQ(::mkfifo("HELP.DBF", 0644), 0);
  EXPECT_EQ(help_open("HELP.DBF", "HELP.NDX"), -1);
  ::unlink("HELP.DBF");
  write_file("HELP.DBF", "text\n@\n");
  ASSERT_EQ(::mkdir("HELP.NDX", 0755), 0);
  EXPECT_EQ(help_open("HELP.DBF", "HELP.NDX"), -2);
  ::rmdir("HELP.NDX");
  ASSERT_EQ(::mkfifo("HELP.NDX", 0644), 0);
  EXPECT_EQ(help_open("HELP.DBF", "HELP.NDX"), -2);
  ::unlink("HELP.NDX");
}

// Records of HELP.NDX beyond the header's count are not searched.
TEST_F(HelpViewer, AHeaderCountSmallerThanTheRecordsHidesTheRest) {
  write_file("HELP.DBF", "one\n@\ntwo\n@\n");
  auto index = [](int count) {
    const std::string nul(1, '\0');
    return "H" + nul + " " + std::to_string(count) + "\n" + "ONE" + nul + " 0\n" + "TWO" + nul +
           " 6\n";
  };
  write_file("HELP.NDX", index(1));
  ASSERT_EQ(help_open("HELP.DBF", "HELP.NDX"), 0);
  char one[] = "ONE", two[] = "TWO";
  EXPECT_EQ(help_find(one), 1);
  EXPECT_EQ(help_find(two), 0);
  write_file("HELP.NDX", index(2));
  ASSERT_EQ(help_open("HELP.DBF", "HELP.NDX"), 0);
  script({look([] { EXPECT_EQ(help_row(0), "two"); }), key(KEY_ESC)});
  show_help_topic("two");
  EXPECT_EQ(steps_left(), 0u);
}

// A HELP.DBF cut short leaves topics whose text is gone: they are not found (the status line
// says so) rather than shown as a blank page.
TEST_F(HelpViewer, ATopicPastTheEndOfACutTextFileIsNotFound) {
  write_file("HELP.DBF", "one\n@\n");
  const std::string nul(1, '\0');
  write_file("HELP.NDX", "H" + nul + " 2\n" + "ONE" + nul + " 0\n" + "TWO" + nul + " 600\n");
  ASSERT_EQ(help_open("HELP.DBF", "HELP.NDX"), 0);
  char one[] = "ONE", two[] = "TWO";
  EXPECT_EQ(help_find(one), 1);
  EXPECT_EQ(help_find(two), 0);
  script({look([] { EXPECT_EQ(status_row(), "entry 33"); }), key(' ')});
  show_help_topic("two");
  EXPECT_EQ(steps_left(), 0u);
}

}  // namespace
