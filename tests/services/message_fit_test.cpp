// Every shipped MSG.DBF entry fits where it is shown: the status line and the menu
// descriptions (80 columns), the port-check failure window (36), the message boxes and the
// Y/N questions (69), the upload prompt's field (40) and the terminal's top line up to its
// indicators (59). Entries that no screen shows stay empty.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "services/messages.h"

namespace {

struct Place {
  const char* where;
  size_t width;
};

const Place STATUS = {"the status line", 80};
const Place DESCRIPTION = {"a description on the status line", 80};
const Place TITLE = {"the title line", 80};
const Place FAILURE_WINDOW = {"the port-check failure window", 36};
const Place QUESTION = {"a Y/N question box", 69};
const Place BOX = {"a message box", 69};
const Place UPLOAD_FIELD = {"the upload prompt's field", 40};
const Place TERMINAL_TOP = {"the terminal's top line before <File>", 59};

std::map<int, Place> places() {
  std::map<int, Place> p;
  for (int e : {0, 12, 21, 26, 27, 29, 32, 33, 34, 35, 36, 37, 40, 46, 47, 57}) p[e] = STATUS;
  for (int e = 13; e <= 20; e++) p[e] = STATUS;
  for (int e : {2, 3, 4, 5, 6, 7, 8, 9, 22, 28, 30, 31, 48, 49, 50, 51, 52, 61, 62})
    p[e] = DESCRIPTION;
  p[1] = TITLE;
  for (int e : {41, 42, 43}) p[e] = FAILURE_WINDOW;
  for (int e : {44, 58, 59, 60}) p[e] = QUESTION;
  p[45] = UPLOAD_FIELD;
  p[53] = BOX;
  p[54] = TERMINAL_TOP;
  return p;
}

// Trailing blanks are cut before the boxes and the failure window show a text.
size_t shown_length(const char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') n--;
  return n;
}

TEST(ShippedMessages, EveryEntryFitsWhereItIsShown) {
  std::string path = std::string(WB_SOURCE_DIR) + "/data/MSG.DBF";
  std::ifstream file(path);
  ASSERT_TRUE(file.good()) << path;
  int lines = 0;
  for (std::string line; std::getline(file, line);) {
    lines++;
    EXPECT_LE(line.size(), size_t(MESSAGE_WIDTH)) << "line " << lines << " would be cut";
  }
  EXPECT_LE(lines, MESSAGE_COUNT) << "lines past the last entry are never read";

  load_message_lines(path.c_str());
  const std::map<int, Place> shown = places();
  for (int e = 0; e < MESSAGE_COUNT; e++) {
    auto it = shown.find(e);
    if (it == shown.end()) {
      EXPECT_STREQ(message_lines[e], "")
          << "entry " << e << ": say in places() above where it is shown, and how wide that is";
      continue;
    }
    EXPECT_LE(shown_length(message_lines[e]), it->second.width)
        << "entry " << e << " (\"" << message_lines[e] << "\") is too long for "
        << it->second.where;
  }
}

// The disk-full box is shared by the terminal's capture, Save and Export: it names none of
// them, and it ends the box with its key hint.
TEST(ShippedMessages, TheDiskFullTextFitsEveryWriterThatShowsIt) {
  std::string path = std::string(WB_SOURCE_DIR) + "/data/MSG.DBF";
  load_message_lines(path.c_str());
  const std::string text = message_lines[53];
  std::string lower = text;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(text.find("disk is nearly full"), std::string::npos) << text;
  for (const char* word : {"captur", "sav", "export", "program"})
    EXPECT_EQ(lower.find(word), std::string::npos) << "entry 53 speaks of " << word << ": " << text;
  EXPECT_NE(text.find("Press any key."), std::string::npos) << text;
}

}  // namespace
