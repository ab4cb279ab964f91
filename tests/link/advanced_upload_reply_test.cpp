// The reply readers of the advanced upload on their own: directory lines and their words,
// listings with parentheses, variables with their zeros, and replies longer than any buffer;
// the keys of the directory's list, type-to-find among them with the status line it uses.
#include "link/advanced_upload_reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/advanced_upload.h"
#include "platform/host/clock.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/status_line.h"
#include "tests/support/find_cases.h"
#include "tests/support/screen_probe.h"

namespace {

DirectoryState feed_all(DirectoryReader& r, const std::string& bytes) {
  directory_start(r);
  for (char ch : bytes)
    if (directory_feed(r, uint8_t(ch)) != DirectoryState::reading) break;
  return r.state;
}

std::string listing(const std::string& bytes, bool* ended = nullptr) {
  ListingReader r;
  std::string out;
  if (ended) *ended = false;
  for (char ch : bytes) {
    uint8_t o = 0;
    ReplyStep step = listing_feed(r, uint8_t(ch), &o);
    if (step == ReplyStep::end) {
      if (ended) *ended = true;
      break;
    }
    if (step == ReplyStep::append) out.push_back(char(o));
  }
  return out;
}

std::string variable(const std::string& bytes) {
  VariableReader r;
  std::string out;
  for (char ch : bytes) {
    uint8_t o = 0;
    ReplyStep step = variable_feed(r, uint8_t(ch), &o);
    if (step == ReplyStep::end) break;
    if (step == ReplyStep::append) out.push_back(char(o));
  }
  return out;
}

TEST(DirectoryReader, KeepsTheSecondAndFourthWordOfEachLine) {
  DirectoryReader r;
  EXPECT_EQ(feed_all(r, "\r\n*SEQ 001 SIZE 00120\r\n*SEQ 007   SIZE 00005\r\n>"),
            DirectoryState::complete);
  ASSERT_EQ(r.count, 2);
  EXPECT_STREQ(r.entries[0].number, "001");
  EXPECT_STREQ(r.entries[0].size, "00120");
  EXPECT_STREQ(r.entries[1].number, "007");  // several blanks separate like one
  EXPECT_STREQ(r.entries[1].size, "00005");
  EXPECT_STREQ(directory_number_digits(r.entries[1]), "7");
  EXPECT_FALSE(r.cut);
}

TEST(DirectoryReader, EndsAsTheControllerAnswered) {
  using namespace std::string_literals;
  struct Case {
    std::string reply;
    DirectoryState state;
  } cases[] = {
      {"\r\n>"s, DirectoryState::incorrect},               // a prompt before any line
      {"\r\n*NONE\r\n>"s, DirectoryState::no_sequences},   // '*' then 'N'
      {"*SEQ 1 SIZE 2\r"s, DirectoryState::reading},       // no prompt yet
      {"*SEQ 1 SIZE 2\r\n\0"s, DirectoryState::complete},  // a NUL ends it like silence
      {"*SEQ 1 > SIZE 2\r>"s, DirectoryState::complete},   // a '>' inside a line is text
  };
  for (const Case& c : cases) {
    DirectoryReader r;
    EXPECT_EQ(feed_all(r, c.reply), c.state) << c.reply;
  }
  DirectoryReader r;
  feed_all(r, "*SEQ 1 > SIZE 2\r>");
  EXPECT_STREQ(r.entries[0].size, "SIZE");  // the fourth word, whatever it is
}

TEST(DirectoryReader, SilenceEndsItAndKeepsALineWithoutItsCr) {
  DirectoryReader r;
  directory_start(r);
  EXPECT_EQ(directory_silence(r), DirectoryState::incorrect);
  feed_all(r, "*SEQ 003 SIZE 00044");
  EXPECT_EQ(directory_silence(r), DirectoryState::complete);
  ASSERT_EQ(r.count, 1);
  EXPECT_STREQ(r.entries[0].number, "003");
  EXPECT_TRUE(r.cut);
}

TEST(DirectoryReader, LongLinesWordsAndTooManyEntriesAreCutInsideTheirBuffers) {
  DirectoryReader r;
  std::string reply = "*SEQ 1234567 SIZE 00012345678\r\n";                     // long words
  reply += "*SEQ 002 SIZE 00003" + std::string(500, 'x') + " more words\r\n";  // long line
  for (int i = 3; i <= 130; i++) reply += "*SEQ " + std::to_string(i) + " SIZE 1\r\n";
  reply += ">";
  EXPECT_EQ(feed_all(r, reply), DirectoryState::complete);
  EXPECT_EQ(r.count, MAX_DIRECTORY_ENTRIES);
  EXPECT_TRUE(r.entries_dropped);
  EXPECT_TRUE(r.cut);
  EXPECT_STREQ(r.entries[0].number, "12345");
  EXPECT_STREQ(r.entries[0].size, "00012");
  EXPECT_STREQ(r.entries[1].number, "002");
  EXPECT_STREQ(r.entries[1].size, "00003");  // the rest of the long line is dropped
  EXPECT_STREQ(r.entries[99].number, "100");
}

TEST(DirectoryReader, WordsShowWithLeadingZerosAsBlanks) {
  struct Case {
    const char* word;
    int width;
    const char* shown;
  } cases[] = {{"001", 6, "  1   "}, {"00120", 5, "  120"}, {"120", 5, "120  "},
               {"000", 6, "      "}, {"", 5, "     "},      {"10203", 5, "10203"}};
  for (const Case& c : cases) {
    char out[8];
    directory_show_word(c.word, c.width, out);
    EXPECT_STREQ(out, c.shown) << c.word;
  }
}

TEST(ListingReader, UnderscoresParenthesesAndThePrompt) {
  struct Case {
    const char* reply;
    const char* text;
    bool ended;
  } cases[] = {
      {"\r\n*1A10 1G \r\n>", "1A10 1G ", true},
      {"1XU5 *A_B (C_D) E_F*G>", "A B (C_D) E F*G", true},  // only the first '*' counts
      {"*IF(V1>5) G>tail", "IF(V1>5) G", true},             // '>' inside parentheses is text
      {"*X(A_B)_(C\r\nD_E)_>", "X(A_B) (CD_E) ", true},     // CR LF dropped inside too
      {"\r\n>", "", true},                                  // a prompt with no listing
      {"*A(B>C", "A(B>C", false},                           // the prompt never came
  };
  for (const Case& c : cases) {
    bool ended = false;
    EXPECT_EQ(listing(c.reply, &ended), c.text) << c.reply;
    EXPECT_EQ(ended, c.ended) << c.reply;
  }
}

TEST(VariableReader, ZerosAfterTheSignAreDropped) {
  struct Case {
    const char* reply;
    const char* value;
  } cases[] = {
      {"\r\n*+0012.5\r\n>", "+12.5"},
      {"*+0.5>", "+.5"},
      {"*+00000012.500\r\n>", "+12.500"},
      {"*-00000003.000\r\n>", "-3.000"},
      {"*+00000000.000\r\n>", "+.000"},
      {"*12.5>", "12.5"},  // no sign: 1 is a digit
      {"*0010.5>", "10.5"},
      {">", ""},            // a prompt before any value
      {"*+000\r\n>", "+"},  // CR LF never land in the text
  };
  for (const Case& c : cases) EXPECT_EQ(variable(c.reply), c.value) << c.reply;
}

TEST(ListSelection, MovesAsTheKeysSay) {
  struct Step {
    int key;
    int selected, row;
  };
  // 20 entries: PgDn from 0 goes 13 on (0 is below 20 - 14), the next one to the last.
  const Step twenty[] = {{KEY_PGDN, 13, 0}, {KEY_PGDN, 19, 0}, {KEY_DOWN, 19, 0},
                         {KEY_UP, 18, 0},   {KEY_PGUP, 5, 5},  {KEY_PGUP, 0, 0},
                         {KEY_UP, 0, 0},    {KEY_DOWN, 1, 1},  {KEY_F1, 1, 1}};
  ListSelection s;
  for (const Step& st : twenty) {
    list_selection_move(s, st.key, 20);
    EXPECT_EQ(s.selected, st.selected) << st.key;
    EXPECT_EQ(s.row, st.row) << st.key;
  }
  // The row stops at the window's last row while the selection goes on.
  ListSelection d;
  for (int i = 0; i < 15; i++) list_selection_move(d, KEY_DOWN, 40);
  EXPECT_EQ(d.selected, 15);
  EXPECT_EQ(d.row, 12);
  list_selection_move(d, KEY_PGUP, 40);  // 15 - 13 = 2, below 12: the row follows
  EXPECT_EQ(d.selected, 2);
  EXPECT_EQ(d.row, 2);
  ListSelection one;
  list_selection_move(one, KEY_PGDN, 1);
  EXPECT_EQ(one.selected, 0);
}

// The list's keys as the upload's loop takes them, over a directory of these numbers, with the
// status line of the memory screen.
class SequenceFind : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
    show_status("the list's keys");
  }
  void TearDown() override { status_window = -1; }
  void directory_of(const std::vector<std::string>& numbers) {
    std::string bytes;
    for (const std::string& n : numbers) bytes += "*SEQ " + n + " SIZE 44\r";
    ASSERT_EQ(feed_all(d, bytes + ">"), DirectoryState::complete);
  }
  void press(const std::vector<int>& keys) {
    for (int k : keys) {
      if (k == FIND_CASE_PAUSE) {
        clock_advance_us(FIND_PAUSE_US + 1);
        continue;
      }
      list_selection_key(s, finder, d, k);
      if (!finder.active()) show_status("the list's keys");
    }
  }
  std::string selected() const { return directory_number_digits(d.entries[s.selected]); }

  DirectoryReader d;
  ListSelection s;
  FindPrefix finder;
};

TEST_F(SequenceFind, TheSharedTypeToFindCases) {
  directory_of(find_case_rows());
  for (const FindCase& c : find_cases()) {
    SCOPED_TRACE(c.what);
    s = ListSelection{};
    finder.end();
    show_status("the list's keys");
    press(c.keys);
    EXPECT_EQ(selected(), c.in_order);
    const std::string status = screen_row(24);
    if (*c.prefix)
      EXPECT_EQ(status.rfind(std::string(" Find: ") + c.prefix, 0), 0u) << status;
    else
      EXPECT_EQ(status, "the list's keys");
  }
}

// The numbers as the list shows them: "007" is found by typing 7, not 0.
TEST_F(SequenceFind, NumbersAreFoundWithoutTheirLeadingZeros) {
  directory_of({"001", "007", "070", "700"});
  press({'7'});
  EXPECT_EQ(s.selected, 1);
  press({'0'});
  EXPECT_EQ(s.selected, 2);
  press({KEY_HOME, '0'});
  EXPECT_EQ(s.selected, 0);
  EXPECT_EQ(screen_row(24), " Find: 0   (none starts so)");
}

// The row stays where it was unless the window would show blank rows under the last entry.
TEST_F(SequenceFind, TheFoundEntryKeepsTheRowWhileTheWindowStaysFull) {
  std::vector<std::string> numbers;
  for (int i = 100; i < 140; i++) numbers.push_back(std::to_string(i));
  for (int i = 200; i < 240; i++) numbers.push_back(std::to_string(i));
  directory_of(numbers);
  struct Step {
    std::vector<int> keys;
    int selected, row;
  } steps[] = {
      {{KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN}, 5, 5},
      {{'2'}, 40, 5},               // 200, first shown 35
      {{KEY_UP, '2', '3'}, 70, 4},  // 230, first shown 66
      {{'9'}, 79, 12},              // 239: the last 13 shown, no blank row under them
      {{KEY_UP, '1'}, 0, 0},        // from row 11: no row above the first entry
      {{'0', '2'}, 2, 0},           // 102, first shown 2
      {{KEY_END}, 79, 12},
      {{KEY_HOME}, 0, 0},
  };
  for (const Step& st : steps) {
    press(st.keys);
    EXPECT_EQ(s.selected, st.selected);
    EXPECT_EQ(s.row, st.row);
  }
  ListSelection three;
  list_selection_move(three, KEY_END, 3);
  EXPECT_EQ(three.selected, 2);
  EXPECT_EQ(three.row, 2);
}

}  // namespace
