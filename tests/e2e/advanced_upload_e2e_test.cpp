// End to end in tmux: `workbench --demo` with the 730 Controller chosen in the PRODUCTS menu.
// F2 in the editor shows the virtual controller's sequence directory beside the UPLOAD help;
// Enter on a sequence puts its listing in the editor under its XE / XD header; F9 puts every
// sequence and then all fifty variables there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/e2e/workbench_e2e.h"

namespace {

class AdvancedUploadE2e : public WorkbenchE2e {
 protected:
  AdvancedUploadE2e() : WorkbenchE2e(WB_WORKBENCH, 26, "transfer status", "advanced-upload") {}
};

std::string row(const std::string& screen, int n) { return trimmed(capture_line(screen, n)); }

TEST_F(AdvancedUploadE2e, DirectoryThenOneSequenceThenEverything) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color", shell_quote(WB_WORKBENCH) + " --demo", folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();
  tmux.send("p");
  ASSERT_TRUE(tmux.wait_for_text(" 730 Controller ")) << tmux.capture();
  tmux.send("7");
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[49]))) << tmux.capture();
  tmux.send("Escape");  // the pull-down closes; a key right after ESC would make an Alt key
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find(" PRODUCTS ") == std::string::npos;
  })) << tmux.capture();
  tmux.send("e");
  ASSERT_TRUE(tmux.wait_for_text("F2-Upload")) << tmux.capture();

  tmux.send("F2");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("Seq. #   Size") != std::string::npos &&
           s.find("   7        27") != std::string::npos;
  })) << tmux.capture();
  std::string s = tmux.capture();
  EXPECT_NE(row(s, 5).find("   1        44  "), std::string::npos) << s;
  EXPECT_NE(row(s, 6).find("   2        50  "), std::string::npos) << s;
  EXPECT_NE(s.find(" F9 - Upload all sequences"), std::string::npos) << s;

  tmux.send("Down");
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("1DTXT\"READY TO RUN\" 1XT") != std::string::npos &&
           s.find("Received") == std::string::npos;
  })) << tmux.capture();
  s = tmux.capture();
  EXPECT_EQ(row(s, 3), "1XE2 1XD2");
  EXPECT_EQ(row(s, 4), "");
  EXPECT_EQ(row(s, 5), "1IF(IN1_1) 1D5000 1G 1NIF 1DTXT\"READY TO RUN\" 1XT");

  // F9: the sequences, then the variables (each takes its command's two-tick echoes).
  tmux.send("F2");
  ASSERT_TRUE(tmux.wait_for_text("   7        27")) << tmux.capture();
  tmux.send("F9");
  ASSERT_TRUE(tmux.wait_for_text("bytes Received")) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for(
      [](const std::string& s) { return s.find("Received") == std::string::npos; }, false, 120000))
      << tmux.capture();
  s = tmux.capture();
  const std::vector<std::string> top = {
      "1XE1 1XD1", "", "1MN 1A10 1V5 1D25000 1G 1T2 1D-25000 1G 1XT", "", "1XE2 1XD2"};
  for (size_t i = 0; i < top.size(); i++) EXPECT_EQ(row(s, 3 + int(i)), top[i]) << s;
  EXPECT_NE(s.find("1VAR1=+12.500"), std::string::npos) << s;
  // The end of the text: the fiftieth variable.
  tmux.send("C-PageDown");
  ASSERT_TRUE(tmux.wait_for_text("1VAR50=+.000")) << tmux.capture();
  s = tmux.capture();
  EXPECT_NE(s.find("1VAR49=+.000"), std::string::npos) << s;
  EXPECT_EQ(s.find("1VAR51"), std::string::npos) << s;
}

}  // namespace
