// End to end in tmux: the help of `workbench --demo` as a person meets it. The start screen
// comes up first and leaves on Enter; F1 on the main menu, in the editor, on a FILE entry and
// on the Set-Up screen shows each one's own topic; Quit shows the end screen, where Esc goes
// back to the main menu and Enter leaves. Then the command reference: F5 with product QV lists
// the family's commands, Enter types the chosen one at the cursor, F1 explains another.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/help_source.h"
#include "tests/e2e/tmux_session.h"
#include "tests/e2e/workbench_e2e.h"

namespace {

// The first line of every topic, as the help source has it.
std::map<std::string, std::string> first_lines() {
  std::ifstream in(WB_SOURCE_DIR "/data/help.txt");
  std::stringstream s;
  s << in.rdbuf();
  std::vector<std::string> errors;
  std::map<std::string, std::string> out;
  for (const HelpTopic& t : parse_help_source(s.str(), &errors))
    for (const std::string& line : t.lines)
      if (!line.empty()) {
        out[t.key] = line;
        break;
      }
  return out;
}

class HelpE2e : public WorkbenchE2e {
 protected:
  HelpE2e() : WorkbenchE2e(WB_WORKBENCH, 33, "help-not-found status", "help") {}

  // F1, the topic's first line in the HELP SCREEN window, Esc, and the window gone.
  void expect_help(TmuxSession& tmux, const std::string& topic) {
    SCOPED_TRACE(topic);
    const std::string want = topics.at(topic);
    tmux.send("F1");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 3).find(" HELP SCREEN ") != std::string::npos &&
             capture_line(s, 4).find(want) != std::string::npos;
    })) << tmux.capture();
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 3).find(" HELP SCREEN ") == std::string::npos;
    })) << tmux.capture();
  }

  bool row_has(TmuxSession& tmux, int row, const std::string& text) {
    return tmux.wait_for(
        [&](const std::string& s) { return capture_line(s, row).find(text) != std::string::npos; });
  }

  std::map<std::string, std::string> topics = first_lines();
};

TEST_F(HelpE2e, StartScreenF1OnEveryScreenAndTheEndScreen) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color", shell_quote(WB_WORKBENCH) + " --demo", folder.string()));
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return full_screen_window(s) && s.find(topics.at("START SCREEN")) != std::string::npos;
  })) << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(row_has(tmux, 0, trimmed(messages[1]))) << tmux.capture();

  expect_help(tmux, "MENU_PRODUCT");  // the bar's first entry is current

  tmux.send("e");
  ASSERT_TRUE(row_has(tmux, 2, "F1-Help")) << tmux.capture();
  expect_help(tmux, "SCREEN - EDITOR");
  tmux.send("F4");
  ASSERT_TRUE(row_has(tmux, 4, "FILE")) << tmux.capture();
  expect_help(tmux, "RECALL PROGRAM");
  tmux.send("Escape");
  tmux.send("Escape");
  ASSERT_TRUE(row_has(tmux, 24, trimmed(messages[2]))) << tmux.capture();

  tmux.send("S");
  ASSERT_TRUE(row_has(tmux, 24, trimmed(messages[13]))) << tmux.capture();
  expect_help(tmux, "SCREEN - RS232C");
  tmux.send("Escape");
  ASSERT_TRUE(row_has(tmux, 24, trimmed(messages[2]))) << tmux.capture();

  // Quit: the end screen; Esc goes back with the title line intact, and nothing is written.
  tmux.send("Q");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return full_screen_window(s) && s.find(topics.at("END SCREEN")) != std::string::npos;
  })) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 0) == trimmed(messages[1]) && !full_screen_window(s);
  })) << tmux.capture();
  EXPECT_FALSE(std::filesystem::exists(folder / "SETUP.DBF"));
  tmux.send("Q");
  ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
  EXPECT_EQ(tmux.exit_status(), "0");
  EXPECT_TRUE(std::filesystem::exists(folder / "SETUP.DBF"));
}

TEST_F(HelpE2e, CommandReferenceTypesTheChosenCommandAndExplainsAnother) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color", shell_quote(WB_WORKBENCH) + " --demo", folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(row_has(tmux, 0, trimmed(messages[1]))) << tmux.capture();
  // PRODUCTS: Enter on the first entry, QV(A) Indexer/Drive; Esc closes the pull-down.
  tmux.send("P");
  ASSERT_TRUE(row_has(tmux, 24, trimmed(messages[48]))) << tmux.capture();
  tmux.send("Enter");
  tmux.send("Escape");
  ASSERT_TRUE(row_has(tmux, 24, trimmed(messages[2]))) << tmux.capture();

  tmux.send("e");
  ASSERT_TRUE(row_has(tmux, 2, "F1-Help")) << tmux.capture();
  tmux.send("1", true);
  tmux.send("F5");
  ASSERT_TRUE(row_has(tmux, 4, " X COMMANDS ")) << tmux.capture();
  const std::string list = tmux.capture();
  EXPECT_NE(list.find("LIST     List every sequence"), std::string::npos) << list;
  EXPECT_EQ(list.find("XDIR     Directory"), std::string::npos) << "not a QV command\n" << list;
  EXPECT_EQ(list.find("E        Enable"), std::string::npos) << "not a QV command\n" << list;
  // The fourth command is G: Enter types it after the "1" at the cursor.
  tmux.send("Down");
  tmux.send("Down");
  tmux.send("Down");
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 3) == "1G" && capture_line(s, 4).find("X COMMANDS") == std::string::npos;
  })) << tmux.capture();

  // F1 on another command shows its help over the list; Esc returns to the list.
  tmux.send("F5");
  ASSERT_TRUE(row_has(tmux, 4, " X COMMANDS ")) << tmux.capture();
  tmux.send("Down");
  tmux.send("F1");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 3).find(" HELP SCREEN ") != std::string::npos &&
           capture_line(s, 4).find(topics.at("COMMAND V")) != std::string::npos;
  })) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(row_has(tmux, 4, " X COMMANDS ")) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 4).find("X COMMANDS") == std::string::npos && capture_line(s, 3) == "1G";
  })) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(row_has(tmux, 24, trimmed(messages[2]))) << tmux.capture();
  tmux.send("Q");
  ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
  EXPECT_EQ(tmux.exit_status(), "0");
}

}  // namespace
