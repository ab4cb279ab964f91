// End to end in tmux: the program library of `workbench --demo` in a fresh folder. A program
// typed in the editor is saved under a name, the program quits, a second run in the same folder
// recalls it and shows the same text; the files it leaves are checked byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/e2e/workbench_e2e.h"

namespace {

namespace fs = std::filesystem;

class LibraryE2e : public WorkbenchE2e {
 protected:
  LibraryE2e() : WorkbenchE2e(WB_WORKBENCH, 27, "recall status text", "library") {}

  void start(TmuxSession& tmux) {
    ASSERT_TRUE(
        tmux.start("tmux-256color", shell_quote(WB_WORKBENCH) + " --demo", folder.string()));
    ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 0) == trimmed(messages[1]) &&
             capture_line(s, 24) == trimmed(messages[2]);
    })) << tmux.capture();
  }
  // F4 in the editor, then an entry of the FILE menu by its letter.
  void file_menu(TmuxSession& tmux, const char* letter) {
    tmux.send("F4");
    ASSERT_TRUE(tmux.wait_for_text(" Recall Program ")) << tmux.capture();
    tmux.send(letter);
    tmux.send("Enter");
  }
  void leave_and_quit(TmuxSession& tmux) {
    tmux.send("Escape");  // the FILE menu
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return s.find(" Recall Program ") == std::string::npos;
    })) << tmux.capture();
    tmux.send("Escape");  // the editor
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 24) == trimmed(messages[2]);
    })) << tmux.capture();
    tmux.send("Q");
    ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
    EXPECT_EQ(tmux.exit_status(), "0");
  }
  std::set<std::string> program_files() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".PRG") out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(LibraryE2e, SaveQuitStartAgainAndRecallTheSameText) {
  {
    TmuxSession tmux;
    start(tmux);
    tmux.send("e");
    ASSERT_TRUE(tmux.wait_for_text("F6-Clear")) << tmux.capture();
    tmux.send("1D20000", true);
    tmux.send("Enter");
    tmux.send("1G", true);
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) { return capture_line(s, 4) == "1G"; }))
        << tmux.capture();

    file_menu(tmux, "S");
    ASSERT_TRUE(tmux.wait_for_text(" SAVE PROGRAM ")) << tmux.capture();
    const std::string shown = tmux.capture();
    EXPECT_NE(capture_line(shown, 10).find("File size:   1035 bytes"), std::string::npos) << shown;
    EXPECT_EQ(capture_line(shown, 24), trimmed(messages[28]));
    tmux.send("demo1", true);
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Finished...........")) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
      return s.find("Finished") == std::string::npos &&
             s.find(" SAVE PROGRAM ") == std::string::npos;
    })) << tmux.capture();
    leave_and_quit(tmux);
  }
  const std::set<std::string> files = program_files();
  ASSERT_EQ(files.size(), 1u);
  const std::string prg = *files.begin();
  EXPECT_EQ(whole_file(folder / prg), "1D20000\r\n1G\r\n");
  EXPECT_TRUE(fs::exists(folder / "PROG.DBF"));
  EXPECT_TRUE(fs::exists(folder / "PROG.NDX"));

  {
    TmuxSession tmux;
    start(tmux);
    tmux.send("e");
    ASSERT_TRUE(tmux.wait_for_text("F6-Clear")) << tmux.capture();
    file_menu(tmux, "R");
    ASSERT_TRUE(tmux.wait_for_text(" RECALL PROGRAM ")) << tmux.capture();
    const std::string list = tmux.capture();
    EXPECT_NE(capture_line(list, 5).find("\xe2\x94\x82"
                                         "DEMO1" +
                                         std::string(25, ' ') + "\xe2\x94\x82"),
              std::string::npos)
        << list;
    EXPECT_EQ(capture_line(list, 24), trimmed(messages[27]));
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
      return capture_line(s, 3) == "1D20000" && capture_line(s, 4) == "1G" &&
             s.find(" Recall Program ") == std::string::npos;
    })) << tmux.capture();
    EXPECT_NE(capture_line(tmux.capture(), 1).find("Editor: DEMO1"), std::string::npos)
        << tmux.capture();
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 24) == trimmed(messages[2]);
    })) << tmux.capture();
    tmux.send("Q");
    ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
  }
  EXPECT_EQ(program_files(), files);
  EXPECT_EQ(whole_file(folder / prg), "1D20000\r\n1G\r\n");
}

}  // namespace
