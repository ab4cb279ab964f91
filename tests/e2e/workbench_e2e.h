// What the end-to-end tests of `workbench --demo` share: the MSG.DBF entries the program shows,
// small string and file helpers for comparing them with the pane, and a fixture base that skips
// without tmux, insists on the built program and on the entry its screens need, and gives every
// test a fresh folder of its own to run the program in.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The entries of the MSG.DBF that `program` reads from beside itself (a test's folder holds
// none), as it stores them: at most 80 characters, no line end; 64 of them, "" where missing.
std::vector<std::string> shipped_messages(const std::string& program);

// `s` with blanks added up to `width`; a longer `s` is left whole, so it cannot match a row.
std::string padded(const std::string& s, size_t width = 80);
// `s` without its trailing blanks, as a plain capture gives a row.
std::string trimmed(std::string s);
// Every byte of the file ("" when it cannot be read).
std::string whole_file(const std::filesystem::path& path);

class TmuxSession;

// The start screen and the end screen are framed windows over the whole screen. Each waits
// for one and leaves it with Enter (into the main menu, or out of the program); false when
// none came.
bool pass_start_screen(TmuxSession& tmux);
bool pass_end_screen(TmuxSession& tmux);
bool full_screen_window(const std::string& capture);

class WorkbenchE2e : public ::testing::Test {
 protected:
  // `program`: the built workbench. `message`: the MSG.DBF entry the test cannot do without,
  // `what` it is (for the failure). `tag` names the folder: /tmp/wb-<tag>-e2e-XXXXXX.
  WorkbenchE2e(std::string program, int message, std::string what, std::string tag);
  void SetUp() override;
  void TearDown() override;

  std::vector<std::string> messages;
  std::filesystem::path folder;

 private:
  std::string program_, what_, tag_;
  int message_;
};
