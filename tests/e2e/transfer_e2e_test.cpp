// End to end in tmux: `workbench --demo` in an empty folder against its virtual controller. A
// program with two sequences is typed in the editor, downloaded with F3 (Y to the question),
// checked with Alt-V (the window of what else the controller holds), and uploaded back with F2
// (Enter on the UPLOAD form): the editor then holds the controller's listing. Then the terminal
// from the main menu: a command typed and echoed, the directory answered, and a capture file (F7, a
// name, Enter) whose bytes are checked after Quit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/e2e/workbench_e2e.h"

namespace {

std::string info_line(int row, int col, int byte) {
  char s[100];
  std::snprintf(s, sizeof s, " Editor: %30s  R:%-4d  C:%-3d  Bytes:%-5d     Insert", "", row, col,
                byte);
  return s;
}

class TransferE2e : public WorkbenchE2e {
 protected:
  TransferE2e() : WorkbenchE2e(WB_WORKBENCH, 44, "download question", "transfer") {}
  bool wait_row(TmuxSession& tmux, int row, const std::string& text, int timeout_ms = 10000) {
    return tmux.wait_for([&](const std::string& s) { return capture_line(s, row) == text; }, false,
                         timeout_ms);
  }
};

TEST_F(TransferE2e, DownloadUploadThenTerminalWithACaptureFile) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color", shell_quote(WB_WORKBENCH) + " --demo", folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(wait_row(tmux, 24, trimmed(messages[2]))) << tmux.capture();

  // The program: sequences 1 and 2, each erased first, defined, and ended.
  const std::vector<std::string> program = {
      "1XE1 1XD1", "1A10 1V5 1D2000 1G", "1XT", "1XE2 1XD2", "1A5 1G", "1XT"};
  tmux.send("e");
  ASSERT_TRUE(wait_row(tmux, 1, trimmed(info_line(1, 1, 1)))) << tmux.capture();
  for (size_t i = 0; i < program.size(); i++) {
    tmux.send(program[i], true);
    if (i + 1 < program.size()) tmux.send("Enter");
  }
  ASSERT_TRUE(wait_row(tmux, 1, trimmed(info_line(6, 4, 54)))) << tmux.capture();
  for (size_t i = 0; i < program.size(); i++)
    EXPECT_EQ(capture_line(tmux.capture(), 3 + int(i)), program[i]);

  // F3: the question, Y, the progress box, then the cursor and the view back at the start.
  tmux.send("F3");
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[44]))) << tmux.capture();
  EXPECT_NE(tmux.capture().find("Press <Y>es or <N>o."), std::string::npos);
  tmux.send("y");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 1) == trimmed(info_line(1, 1, 1)) &&
           capture_line(s, 24) == trimmed(messages[21]) &&
           s.find("Downloaded") == std::string::npos;
  })) << tmux.capture();
  for (size_t i = 0; i < program.size(); i++)
    EXPECT_EQ(capture_line(tmux.capture(), 3 + int(i)), program[i]);

  // Alt-V: the controller holds both sequences, and the demo's sequence 7 besides, which the
  // window lists command by command; Esc closes it and the text is as it was.
  EXPECT_NE(messages[21].find("Alt-V"), std::string::npos) << messages[21];
  tmux.send("M-v");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find(" VERIFY ") != std::string::npos &&
           s.find("commands differ.") != std::string::npos;
  })) << tmux.capture();
  const std::string differences = tmux.capture();
  EXPECT_NE(capture_line(differences, 5).find("(none)                           1XE7"),
            std::string::npos)
      << differences;
  tmux.send("Escape");
  ASSERT_TRUE(wait_row(tmux, 24, trimmed(messages[21]))) << tmux.capture();
  for (size_t i = 0; i < program.size(); i++)
    EXPECT_EQ(capture_line(tmux.capture(), 3 + int(i)), program[i]);

  // F2: the UPLOAD form offers the listing command; Enter. The editor then holds the listing:
  // per sequence its erase and define line, its commands, an empty line.
  tmux.send("F2");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find(" UPLOAD ") != std::string::npos && s.find("1LIST") != std::string::npos;
  })) << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 4) == "1A10 1V5 1D2000 1G 1XT" &&
           capture_line(s, 24) == trimmed(messages[21]) &&
           s.find(" UPLOAD ") == std::string::npos && s.find("Received") == std::string::npos;
  })) << tmux.capture();
  const std::string after_upload = tmux.capture();
  const std::vector<std::string> listing = {
      "1XE1 1XD1", "1A10 1V5 1D2000 1G 1XT", "", "1XE2 1XD2", "1A5 1G 1XT", ""};
  for (size_t i = 0; i < listing.size(); i++)
    EXPECT_EQ(capture_line(after_upload, 3 + int(i)), listing[i]) << "row " << 3 + i << "\n"
                                                                  << after_upload;
  EXPECT_EQ(capture_line(after_upload, 1), trimmed(info_line(1, 1, 1)));

  // The terminal from the main menu: a command typed is echoed, and the directory answers.
  tmux.send("Escape");
  ASSERT_TRUE(wait_row(tmux, 24, trimmed(messages[2]))) << tmux.capture();
  tmux.send("t");
  ASSERT_TRUE(tmux.wait_for_text("TERMINAL EMULATOR")) << tmux.capture();
  tmux.send("1XDIR", true);
  ASSERT_TRUE(wait_row(tmux, 1, "1XDIR")) << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("*SEQ 001 SIZE") != std::string::npos &&
           s.find("*SEQ 002 SIZE") != std::string::npos && s.find("\n>") != std::string::npos;
  })) << tmux.capture();

  // F7: the capture dialog, a name, Enter; "<File>" on the top line while capturing.
  tmux.send("F7");
  ASSERT_TRUE(tmux.wait_for_text("SEND TO FILE")) << tmux.capture();
  tmux.send("CAP.TXT", true);
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return capture_line(s, 0).find("<File>") != std::string::npos &&
           s.find("SEND TO FILE") == std::string::npos;
  })) << tmux.capture();
  tmux.send("1XU2", true);
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for_text("*1A5 1G 1XT")) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    size_t at = s.find("*1A5 1G 1XT");
    return at != std::string::npos && s.find("\n>", at) != std::string::npos;
  })) << tmux.capture();
  tmux.send("F7");  // capture off: the file is closed
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return capture_line(s, 0).find("<File>") == std::string::npos;
  })) << tmux.capture();

  tmux.send("Escape");
  ASSERT_TRUE(wait_row(tmux, 24, trimmed(messages[2]))) << tmux.capture();
  tmux.send("Q");
  ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
  EXPECT_EQ(tmux.exit_status(), "0");

  // The capture: the echo of the command and of its CR, then the listing; every CR became a
  // line end, every line end is stored as CR LF.
  EXPECT_EQ(whole_file(folder / "CAP.TXT"), "1XU2\r\n\r\n\r\n*1A5 1G 1XT \r\n\r\n>");
}

// Esc in the middle of a download on a slow line (1200 baud, from SETUP.DBF): the line being
// sent is finished, the final CR follows, the status line says how much of the program the
// controller holds, and a key typed meanwhile reaches the editor afterwards.
TEST_F(TransferE2e, EscStopsADownloadAtTheEndOfALine) {
  std::ofstream(folder / "SETUP.DBF") << "1 1 1 0 0 0 0 0 0 0 0 0 0";
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color", shell_quote(WB_WORKBENCH) + " --demo", folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(wait_row(tmux, 24, trimmed(messages[2]))) << tmux.capture();
  tmux.send("e");
  ASSERT_TRUE(wait_row(tmux, 1, trimmed(info_line(1, 1, 1)))) << tmux.capture();
  // Long lines, half a second each on this line, so that keys typed together fall in one.
  const std::string command = "1A10 1V5 1D1059 1G 1A10 1V5 1D1059 1G 1A10 1V5 1D1059 1G";
  const int lines = 12;
  for (int i = 0; i < lines; i++) {
    tmux.send(command, true);
    if (i + 1 < lines) tmux.send("Enter");
  }
  const int width = int(command.size()) + 1;
  ASSERT_TRUE(wait_row(tmux, 1, trimmed(info_line(lines, width, width * lines)))) << tmux.capture();
  tmux.send("Home");
  tmux.send("C-Home");
  tmux.send("F3");
  ASSERT_TRUE(tmux.wait_for_text("Press <Y>es or <N>o.")) << tmux.capture();
  tmux.send("y");
  // Esc once some lines have gone, and a key for the editor right after it.
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    size_t at = s.find("Bytes Downloaded.");
    if (at == std::string::npos || at < 12) return false;
    return std::atoi(s.substr(at - 7, 6).c_str()) >= 70;
  })) << tmux.capture();
  tmux.send("Escape");
  ::usleep(100000);  // so that the terminal's ESC is not read as the start of an Alt key
  tmux.send("x", true);
  ASSERT_TRUE(tmux.wait_for_text("Download stopped at the end of a line.")) << tmux.capture();
  const std::string stopped = tmux.capture();
  const std::string status = capture_line(stopped, 24);
  int held = 0, all = 0;
  ASSERT_EQ(std::sscanf(status.c_str(), "The controller holds only part of the program: %d of %d",
                        &held, &all),
            2)
      << stopped;
  EXPECT_EQ(all, lines);
  EXPECT_GE(held, 1);
  EXPECT_LT(held, lines);
  std::printf("%s\n", tmux.capture(true).c_str());  // the stopped download, as it looks
  tmux.send("Enter");
  // The box goes; the x typed during the download is typed into the text at its start.
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 3) == "x" + command && s.find("Download stopped") == std::string::npos;
  })) << tmux.capture();
}

// An upload from a controller that never answers (ctlsim --silent on COM1): after the port
// check's report and Y to go on anyway, Enter on the UPLOAD form; the text in the editor stays
// as it was, and a box says there was no reply.
TEST_F(TransferE2e, AnUploadWithoutAReplyKeepsTheText) {
  const std::string ctlsim = std::filesystem::path(WB_WORKBENCH).parent_path().string() + "/ctlsim";
  const std::string port = (folder / "port").string();
  const std::string cmd = shell_quote(ctlsim) + " --silent --quiet --link " + shell_quote(port) +
                          " >/dev/null & sleep 0.5; " + shell_quote(WB_WORKBENCH) + " --com1 " +
                          shell_quote(port) + "; s=$?; kill $!; exit $s";
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color", "sh -c " + shell_quote(cmd), folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(wait_row(tmux, 24, trimmed(messages[2]))) << tmux.capture();
  tmux.send("e");
  ASSERT_TRUE(wait_row(tmux, 1, trimmed(info_line(1, 1, 1)))) << tmux.capture();
  tmux.send("1A10 1V5", true);
  tmux.send("Enter");
  tmux.send("1D2000 1G", true);
  ASSERT_TRUE(wait_row(tmux, 4, "1D2000 1G")) << tmux.capture();
  tmux.send("F2");
  ASSERT_TRUE(wait_row(tmux, 24, trimmed(messages[36]))) << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[59]))) << tmux.capture();
  tmux.send("y");
  ASSERT_TRUE(tmux.wait_for_text(" UPLOAD ")) << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for_text("No reply from the controller: the text was left as it was."))
      << tmux.capture();
  EXPECT_EQ(capture_line(tmux.capture(), 3), "1A10 1V5");
  std::printf("%s\n", tmux.capture(true).c_str());  // the box over the kept text
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("No reply") == std::string::npos && capture_line(s, 3) == "1A10 1V5" &&
           capture_line(s, 4) == "1D2000 1G";
  })) << tmux.capture();
}

// A 200 KB paste into the terminal goes out at the line's pace (9600 baud: over three minutes)
// while the screen keeps showing the echoes, and Esc leaves at once, dropping the rest.
TEST_F(TransferE2e, ALongPasteIsEchoedAsItGoesAndEscLeavesAtOnce) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color", shell_quote(WB_WORKBENCH) + " --demo", folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(wait_row(tmux, 24, trimmed(messages[2]))) << tmux.capture();
  tmux.send("t");
  ASSERT_TRUE(tmux.wait_for_text("F3 Clear ")) << tmux.capture();
  // Lines the controller only echoes (no device address in front).
  std::string text;
  char line[64];
  for (int n = 0; text.size() < 200 * 1024; n++) {
    std::snprintf(line, sizeof line, "%06d the quick brown fox jumps over the lazy dog\n", n);
    text += line;
  }
  tmux.paste(text);
  // The first lines' echoes are on the screen within seconds, long before the paste is out.
  ASSERT_TRUE(tmux.wait_for_text("000003 the quick brown fox")) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for(
      [&](const std::string& s) { return capture_line(s, 24) == trimmed(messages[2]); }, false,
      2000))
      << "Esc waited behind the paste:\n"
      << tmux.capture();
}

}  // namespace
