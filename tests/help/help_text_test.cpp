// The help text's layout and the help index reader, on bytes in memory: escapes, at-sign
// ends, CR joining, CR LF, NUL, wrapping of text too wide for the window, and an index that
// is too long, has keys too long, or lies about its count.
#include "help/help_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "help/help_index.h"

namespace {

// The rows a topic gives in a window of inner width `width`; the last is the pending row.
std::vector<std::string> rows_of(const std::string& bytes, int width = 71) {
  FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  EXPECT_NE(f, nullptr);
  HelpLayout layout;
  help_layout_start(layout, f, width);
  std::vector<std::string> rows;
  std::string row;
  while (help_layout_next(layout, &row)) rows.push_back(row);
  rows.push_back(row);
  std::fclose(f);
  return rows;
}

std::string B(const char* s, size_t n) { return std::string(s, n); }

TEST(HelpLayout, EscapesEndsAndLineJoining) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> rows;
  } cases[] = {
      {"an escaped at sign starts a line; the topic goes on",
       "\\@ home\nnext\n@\nnot shown\n",
       {"@ home", "next", ""}},
      {"two backslashes show one", "a\\\\b \\x\n@\n", {"a\\b x", ""}},
      {"an at sign ends the topic; the text before it on its line is not shown",
       "kept\nlost @ and more\nafter\n",
       {"kept", ""}},
      {"CR ends the line's text; the next line joins after one blank",
       "one\rignored\ntwo\nthree\n@\n",
       {"one two", "three", ""}},
      {"joined lines stay open until a line ends", "a\rx\nb\rx\nc\n@\n", {"a b c", ""}},
      {"CR LF is a plain line end", "one\r\ntwo\r\n@\r\n", {"one", "two", ""}},
      {"a NUL ends the line's text", B("ab\0cd\nnext\n@\n", 13), {"ab", "next", ""}},
      {"a blank line is a blank row", "a\n\nb\n@\n", {"a", "", "b", ""}},
      {"the end of the file ends the topic; a last line without its end is shown",
       "one\ntail",
       {"one", "tail"}},
      {"a backslash before a line end escapes nothing", "abc\\\ndef\n@\n", {"abc", "def", ""}},
      {"an empty topic gives one empty row", "@\n", {""}},
      {"control characters show as blanks", "a\tb\n@\n", {"a b", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rows_of(c.bytes), c.rows);
  }
}

// A line of 67 characters is one row; a longer one goes on to the next rows at a blank, and a
// word wider than a row is cut; nothing is lost and no row is wider than the window allows.
TEST(HelpLayout, TextTooWideIsWrappedNotDropped) {
  const std::string fits(67, 'f');
  EXPECT_EQ(rows_of(fits + "\n@\n"), (std::vector<std::string>{fits, ""}));

  std::string words;
  for (int i = 0; i < 40; i++) words += "word" + std::to_string(i) + " ";
  words.pop_back();
  std::vector<std::string> rows = rows_of(words + "\nnext\n@\n");
  ASSERT_GE(rows.size(), 4u);
  std::string joined;
  for (size_t i = 0; i + 2 < rows.size(); i++) {
    EXPECT_LE(rows[i].size(), 67u) << rows[i];
    EXPECT_NE(rows[i].back(), ' ') << "broken at a blank";
    joined += (i ? " " : "") + rows[i];
  }
  EXPECT_EQ(joined, words);
  EXPECT_EQ(rows[rows.size() - 2], "next");

  const std::string word(150, 'x');
  EXPECT_EQ(rows_of(word + "\n@\n"),
            (std::vector<std::string>{std::string(67, 'x'), std::string(67, 'x'),
                                      std::string(16, 'x'), ""}));

  // A joined line that would overflow starts its text on the next row.
  rows = rows_of(std::string(60, 'a') + "\r\n" + "bbbbbbbbbbbb\n@\n");
  EXPECT_EQ(rows, (std::vector<std::string>{std::string(60, 'a'), "bbbbbbbbbbbb", ""}));

  // Very long input lines come in pieces; their text is still all there.
  rows = rows_of(std::string(5000, 'z') + "\n@\n");
  size_t total = 0;
  for (const std::string& r : rows) total += r.size();
  EXPECT_EQ(total, 5000u);
}

HelpIndex read_index(const std::string& bytes) {
  HelpIndex index;
  FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  EXPECT_NE(f, nullptr);
  help_index_read(f, &index);
  std::fclose(f);
  return index;
}

std::string record(const std::string& key, long offset) {
  return key + std::string(1, '\0') + std::to_string(offset) + "\r\n";
}

TEST(HelpIndex, KeysOffsetsCountAndTheFirstOfEqualKeys) {
  std::string bytes = record("HEADER", 4) + record("ALPHA", 10) + record("ALPHA", 20) +
                      record("lower", 30) + record("BETA", 40) + record("HIDDEN", 50);
  HelpIndex index = read_index(bytes);
  EXPECT_EQ(index.loaded, 6);
  EXPECT_EQ(index.count, 4);
  EXPECT_EQ(help_index_find(index, "ALPHA"), 10);
  EXPECT_EQ(help_index_find(index, "lower"), 30);  // found only as stored
  EXPECT_EQ(help_index_find(index, "LOWER"), -1);
  EXPECT_EQ(help_index_find(index, "BETA"), 40);
  EXPECT_EQ(help_index_find(index, "HIDDEN"), -1) << "beyond the header's count";
  EXPECT_EQ(help_index_find(index, "HEADER"), -1) << "the header is no topic";

  // Characters other than digits may stand between the key and its number; a key ended by a
  // line feed keeps it and matches nothing.
  index = read_index(record("H", 2) + "GAMMA" + std::string(1, '\0') + " = 77\n" + "DELTA\n 88\n");
  EXPECT_EQ(help_index_find(index, "GAMMA"), 77);
  EXPECT_EQ(help_index_find(index, "DELTA"), -1);
  EXPECT_EQ(help_index_find(index, "DELTA\n"), 88);
}

TEST(HelpIndex, RefusedRecordsAndATableThatIsFull) {
  const std::string long_key(40, 'K');
  std::string bytes = record("H", 4) + record(long_key, 1) + record("AFTER", 2) +
                      record("HUGE", 99999999999) + record("LAST", 3);
  HelpIndex index = read_index(bytes);
  EXPECT_EQ(help_index_find(index, long_key.substr(0, 39).c_str()), -1);
  EXPECT_EQ(help_index_find(index, long_key.c_str()), -1);
  EXPECT_EQ(help_index_find(index, "AFTER"), 2) << "the record after a refused one loads";
  EXPECT_EQ(help_index_find(index, "HUGE"), -1) << "an offset beyond 32 bits is refused";
  EXPECT_EQ(help_index_find(index, "LAST"), 3);
  EXPECT_EQ(help_index_find(index, std::string(39, 'K').c_str()), -1);

  bytes = record("H", 400);
  for (int i = 1; i <= 400; i++) bytes += record("T" + std::to_string(i), i);
  index = read_index(bytes);
  EXPECT_EQ(index.loaded, HELP_INDEX_RECORDS);
  EXPECT_EQ(help_index_find(index, "T299"), 299);
  EXPECT_EQ(help_index_find(index, "T300"), -1) << "the table holds 300 records, header included";

  // An unfinished last record is dropped; an empty file loads nothing.
  index = read_index(record("H", 2) + record("ONE", 5) + "TWO");
  EXPECT_EQ(index.loaded, 2);
  index = read_index("");
  EXPECT_EQ(index.loaded, 0);
  EXPECT_EQ(help_index_find(index, ""), -1);
}

}  // namespace
