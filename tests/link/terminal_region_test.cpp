// The terminal's region on the cell screen: time stamps and hex rows cell by cell, the
// scrollback past its 10,000 rows, and the view paging back while bytes keep coming.
#include "link/terminal_region.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "tests/support/screen_probe.h"

namespace {

constexpr uint8_t STAMP_ATTR = 0x1E;
const char STAMP[] = "12:34:56.789 ";

class RegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    region.set_stamp_attr(STAMP_ATTR);
    region.clear();
  }
  void take(const std::string& bytes, bool stamps = false) {
    for (char b : bytes) region.take(uint8_t(b), stamps ? STAMP : nullptr);
  }
  TerminalRegion region;
};

std::string hex_row(const std::string& pair, int n) {
  std::string row;
  for (int i = 0; i < n; i++) row += (i ? " " : "") + pair;
  return row;
}

std::string history_row(const Scrollback& s, int i) {
  std::string text;
  for (int c = 0; c < SCREEN_COLS; c++) text += char(s.row(i)[c].ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The attributes of a row's first columns: S a stamp's, . the terminal's, ? any other.
std::string attr_map(int row, int n) {
  std::string map;
  for (int c = 0; c < n; c++) {
    const uint8_t a = attr_at(row, c);
    map += a == STAMP_ATTR ? 'S' : a == TERMINAL_ATTR ? '.' : '?';
  }
  return map;
}

TEST_F(RegionTest, StampsAndHexRowsAsTheScreenShowsThem) {
  struct Case {
    const char* what;
    bool hex, stamps;
    std::string bytes;
    std::vector<std::string> rows;  // rows 1, 2, ... as shown, trailing blanks cut
    std::string attrs;              // row 1's first columns
  };
  const std::string seventy(70, 'w');
  const Case cases[] = {
      {"a stamp on each line that begins, none on an empty one",
       false,
       true,
       "ok\r\n\r\n>1LIST\r",
       {"12:34:56.789 ok", "", "12:34:56.789 >1LIST", ""},
       "SSSSSSSSSSSS..."},
      {"the text wraps after the stamp, the wrapped row has none",
       false,
       true,
       seventy + "\r",
       {"12:34:56.789 " + seventy.substr(0, 67), "www", ""},
       "SSSSSSSSSSSS..."},
      {"LF and NUL show nothing and begin no line on the screen",
       false,
       true,
       std::string("\n\0ab\nc\rd", 9),
       {"12:34:56.789 abc", "12:34:56.789 d"},
       "SSSSSSSSSSSS..."},
      {"hex: a row ends after LF and after 16 bytes",
       true,
       false,
       "AB\r\n" + std::string(17, 'z'),
       {"41 42 0D 0A", hex_row("7A", 16), "7A"},
       "..........."},
      {"hex rows with stamps",
       true,
       true,
       std::string("\x00\xff\n", 3) + "A",
       {"12:34:56.789 00 FF 0A", "12:34:56.789 41"},
       "SSSSSSSSSSSS."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    region.clear();
    region.set_hex(c.hex);
    take(c.bytes, c.stamps);
    for (size_t i = 0; i < c.rows.size(); i++)
      EXPECT_EQ(screen_row(int(i) + 1), c.rows[i]) << "row " << i + 1;
    EXPECT_EQ(attr_map(1, int(c.attrs.size())), c.attrs);
    region.set_hex(false);
  }
}

TEST_F(RegionTest, TheViewChangesStartARowOfTheirOwn) {
  take("ab");
  region.set_hex(true);
  take("c\r");
  region.set_hex(false);
  take("d", true);
  EXPECT_EQ(screen_row(1), "ab");
  EXPECT_EQ(screen_row(2), "63 0D");
  EXPECT_EQ(screen_row(3), "12:34:56.789 d");
}

std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i < to; i++) text += "row " + std::to_string(i) + "\r";
  return text;
}

TEST_F(RegionTest, TheScrollbackKeepsTheNewestTenThousandRowsInMemoryThatStopsGrowing) {
  // Rows 0-10522 received: the region holds the last 22 and the row after them; 10,501 left.
  take(numbered(0, 10523));
  const Scrollback& kept = region.scrollback();
  ASSERT_EQ(kept.rows(), SCROLLBACK_ROWS);
  EXPECT_EQ(history_row(kept, 0), "row 501");  // 0-500 gone
  EXPECT_EQ(history_row(kept, SCROLLBACK_ROWS - 1), "row 10500");
  EXPECT_EQ(screen_row(1), "row 10501");
  const size_t held = kept.bytes_held();
  EXPECT_LE(held, size_t(SCROLLBACK_ROWS) * SCREEN_COLS * sizeof(Cell));
  // 20,000 rows more cost no more memory: each takes the oldest one's place.
  const size_t in_use = mallinfo2().uordblks;
  take(numbered(10523, 30523));
  EXPECT_EQ(kept.bytes_held(), held);
  EXPECT_LT(mallinfo2().uordblks, in_use + 65536);
  EXPECT_EQ(history_row(kept, 0), "row 20501");
  EXPECT_EQ(history_row(kept, SCROLLBACK_ROWS - 1), "row 30500");
  // Paged back as far as it goes, the view's top row is the oldest kept.
  int pages = 0;
  while (region.page_back()) pages++;
  EXPECT_EQ(pages, (SCROLLBACK_ROWS + TerminalRegion::ROWS - 1) / TerminalRegion::ROWS);
  EXPECT_EQ(region.rows_back(), SCROLLBACK_ROWS);
  EXPECT_EQ(screen_row(1), "row 20501");
  region.clear();
  EXPECT_EQ(region.scrollback().rows(), 0);
  EXPECT_FALSE(region.looking_back());
  EXPECT_FALSE(region.page_back()) << "nothing left to look back at";
}

TEST_F(RegionTest, TheViewStaysOnItsRowsWhileBytesComeAndGoesBackToTheLiveOnes) {
  take(numbered(0, 100));  // rows 0-77 left the region; 78-99 and an empty row are live
  ASSERT_TRUE(region.page_back());
  EXPECT_TRUE(region.looking_back());
  EXPECT_EQ(region.rows_back(), 23);
  EXPECT_EQ(screen_row(1), "row 55");
  EXPECT_EQ(screen_row(23), "row 77");
  take(numbered(100, 105) + "live");  // five more rows leave the live ones
  EXPECT_EQ(region.rows_back(), 28);
  EXPECT_EQ(screen_row(1), "row 55") << "the view moved with the bytes";
  EXPECT_EQ(screen_row(23), "row 77");
  ASSERT_TRUE(region.page_back());
  EXPECT_EQ(screen_row(1), "row 32");
  ASSERT_TRUE(region.page_forward());
  EXPECT_EQ(screen_row(1), "row 55");
  ASSERT_TRUE(region.page_forward());  // 5 rows back: the older rows, then the live ones
  EXPECT_EQ(region.rows_back(), 5);
  EXPECT_EQ(screen_row(1), "row 78");
  EXPECT_EQ(screen_row(6), "row 83");
  ASSERT_TRUE(region.page_forward());
  EXPECT_FALSE(region.looking_back());
  EXPECT_EQ(screen_row(1), "row 83");
  EXPECT_EQ(screen_row(23), "live");
  EXPECT_EQ(region.row, 23);
  EXPECT_EQ(region.col, 4);
  EXPECT_FALSE(region.page_forward());
}

TEST_F(RegionTest, TheOldestRowsGoingWhileTheViewShowsThemBringsTheViewAlong) {
  take(numbered(0, SCROLLBACK_ROWS + 22));  // rows 0-9999 left the region
  while (region.page_back()) {
  }
  EXPECT_EQ(screen_row(1), "row 0");
  take(numbered(SCROLLBACK_ROWS + 22, SCROLLBACK_ROWS + 25));  // rows 0-2 go
  region.refresh_view();
  EXPECT_EQ(screen_row(1), "row 3");
  EXPECT_EQ(region.rows_back(), SCROLLBACK_ROWS);
}

}  // namespace
