// What the help tests share: a fresh working folder for each test (the current directory
// while it runs), help files written there from topics or from raw bytes, and the screen
// fixture of the editor tests (the main screen's windows, message_lines "entry N", and a
// script of keys and looks taken whenever the program waits for a key).
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/editor/screen_fixture.h"

using Topics = std::vector<std::pair<std::string, std::vector<std::string>>>;

class HelpTest : public ScreenTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // HELP.DBF and HELP.NDX in the folder, as the data tool makes them, and opened.
  void use_topics(const Topics& topics);
  void write_file(const std::string& name, const std::string& bytes);
  std::filesystem::path dir, old;
};

// Rows first..last of the screen, trailing blanks cut, from column `col` on.
std::vector<std::string> screen_rows(int first, int last, int col = 0);
