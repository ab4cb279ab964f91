// End to end in tmux: the line hangs up (ctlsim --hangup-after) in the middle of each use of it
// from the screens (CHECK OUT, F3, F2 plain and advanced) and of the scripting terminal; each
// says at once that the line was lost, naming the device, and what was kept. The terminal
// emulator instead waits for the line: ctlsim ended and started again on the same link path,
// it goes on. And the scripting terminal typed at by hand: a burst of keys goes out whole and
// at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/e2e/workbench_e2e.h"

namespace {

const std::string LOST = "The line to the controller was lost (COM1).";

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class LostLineE2e : public WorkbenchE2e {
 protected:
  LostLineE2e() : WorkbenchE2e(WB_WORKBENCH, 2, "main menu's description", "lost-line") {}
  // `program` (workbench and its arguments) in a pane, after ctlsim on `port` with `ctlsim_args`.
  bool start(TmuxSession& tmux, const std::string& ctlsim_args, const std::string& program) {
    const std::string ctlsim =
        std::filesystem::path(WB_WORKBENCH).parent_path().string() + "/ctlsim";
    port = (folder / "port").string();
    const std::string cmd = shell_quote(ctlsim) + " --quiet --sample --rate 960 " + ctlsim_args +
                            " --link " + shell_quote(port) + " >/dev/null 2>&1 & sleep 0.5; " +
                            program + " --com1 " + shell_quote(port) +
                            "; s=$?; kill $! 2>/dev/null; exit $s";
    return tmux.start("tmux-256color", "sh -c " + shell_quote(cmd),
                      (run_in.empty() ? folder : run_in).string());
  }
  std::string port;
  std::filesystem::path run_in;  // the working folder, when not `folder`
};

// Each use of the line from the screens, with the hang-up in its middle.
TEST_F(LostLineE2e, EveryScreenSaysAtOnceThatTheLineWasLostAndWhatWasKept) {
  struct Case {
    const char* what;
    const char* setup;  // SETUP.DBF: the 730 Controller for the advanced upload
    long hangup_after;  // the port check's two blanks, then more
    std::function<void(TmuxSession&)> reach;  // from the main menu to the moment it hangs up
    std::string kept;                         // the row under the message ("" none)
  };
  const std::string line = "1A10 1V5 1G";  // 12 bytes as sent
  const Case cases[] = {
      {"CHECK OUT", "", 1,
       [](TmuxSession& t) {
         t.send("S");
         ASSERT_TRUE(t.wait_for_text("SET-UP")) << t.capture();
         t.send("Up");
         t.send("Enter");
       },
       ""},
      {"F3", "", 2 + 3 * 12 + 6,
       [&](TmuxSession& t) {
         t.send("e");
         ASSERT_TRUE(t.wait_for_text(" Editor: ")) << t.capture();
         for (int i = 0; i < 10; i++) {
           t.send(line, true);
           t.send("Enter");
         }
         ASSERT_TRUE(t.wait_for_text("R:11 ")) << t.capture();
         t.send("F3");
         ASSERT_TRUE(t.wait_for_text("Press <Y>es or <N>o.")) << t.capture();
         t.send("y");
       },
       "The controller got 3 of 10 lines whole."},
      {"F2", "", 2 + 3,
       [](TmuxSession& t) {
         t.send("e");
         ASSERT_TRUE(t.wait_for_text(" Editor: ")) << t.capture();
         t.send("F2");
         ASSERT_TRUE(t.wait_for_text(" UPLOAD ")) << t.capture();
         t.send("Enter");
       },
       "Nothing arrived: the text in the editor is unchanged."},
      {"F2, F8 with the 730 Controller", "1 4 1 0 0 0 0 0 1 0 0 0 0", 2 + 6 + 3 * 6 + 3,
       [](TmuxSession& t) {
         t.send("e");
         ASSERT_TRUE(t.wait_for_text(" Editor: ")) << t.capture();
         t.send("F2");
         ASSERT_TRUE(t.wait_for_text("Arrows/PgUp/PgDn choose")) << t.capture();
         t.send("F8");
       },
       "bytes that arrived: it is partial."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder of its own: a session thrown away under an unsaved text leaves a rescue file,
    // which the next start in the same folder would name in a box.
    run_in = folder / ("case-" + std::to_string(&c - cases));
    std::filesystem::create_directory(run_in);
    if (*c.setup) std::ofstream(run_in / "SETUP.DBF") << c.setup;
    TmuxSession tmux;
    ASSERT_TRUE(
        start(tmux, "--hangup-after " + std::to_string(c.hangup_after), shell_quote(WB_WORKBENCH)));
    ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();
    c.reach(tmux);
    const int64_t sent = now_ms();
    ASSERT_TRUE(tmux.wait_for_text(LOST)) << tmux.capture();
    EXPECT_LT(now_ms() - sent, 3000) << "the message waited";
    const std::string screen = tmux.capture();
    if (!c.kept.empty()) {
      EXPECT_NE(screen.find(c.kept), std::string::npos) << screen;
    }
    // The status line names the device (a long path loses its middle to the reason).
    EXPECT_EQ(capture_line(screen, 24).rfind("COM1 (" + port.substr(0, 8), 0), 0u) << screen;
    std::printf("%s\n", tmux.capture(true).c_str());  // the message, as it looks
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
      return s.find(LOST) == std::string::npos;
    })) << tmux.capture();
  }
}

// The terminal emulator when its controller goes away and comes back on the same link path:
// the terminal stays open, says the line is lost and that it waits (keys typed meanwhile are not
// sent, said once), says when it is back, and goes on.
TEST_F(LostLineE2e, TheTerminalWaitsForALostLineAndGoesOnWhenItIsBack) {
  const std::string ctlsim = std::filesystem::path(WB_WORKBENCH).parent_path().string() + "/ctlsim";
  const std::string link = (folder / "port").string();
  auto start_ctlsim = [&] {
    return std::atoi(run_command(shell_quote(ctlsim) + " --quiet --sample --link " +
                                 shell_quote(link) + " >/dev/null 2>&1 & echo $!")
                         .c_str());
  };
  pid_t sim = start_ctlsim();
  ASSERT_GT(sim, 0);
  for (int i = 0; i < 200 && !std::filesystem::exists(link); i++) ::usleep(10000);
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color",
                         shell_quote(WB_WORKBENCH) + " --com1 " + shell_quote(link),
                         folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();
  tmux.send("t");
  ASSERT_TRUE(tmux.wait_for_text("F3 Clear ")) << tmux.capture();
  tmux.send("1XDIR ", true);
  ASSERT_TRUE(tmux.wait_for_text("*SEQ 007 SIZE 00027")) << tmux.capture();

  ::kill(sim, SIGTERM);  // the controller goes away
  const int64_t gone = now_ms();
  const std::string waiting = LOST + " Waiting for it; Esc leaves.";
  ASSERT_TRUE(tmux.wait_for_text(waiting, 3000)) << tmux.capture();
  EXPECT_LT(now_ms() - gone, 2000) << "the lost line waited to be told";
  std::string screen = tmux.capture();
  EXPECT_NE(screen.find("TERMINAL EMULATOR"), std::string::npos) << "the terminal left\n" << screen;
  tmux.send("1XE7 ", true);  // not sent: there is no line
  ASSERT_TRUE(tmux.wait_for_text(
      "Keys are not sent while the line is lost (COM1); waiting for it. Esc leaves."))
      << tmux.capture();
  std::printf("%s\n", tmux.capture(true).c_str());  // the waiting terminal, as it looks

  sim = start_ctlsim();  // again, on the same link path
  ASSERT_GT(sim, 0);
  ASSERT_TRUE(tmux.wait_for_text("The line to the controller is back (COM1).", 5000))
      << tmux.capture();
  tmux.send("Enter");
  tmux.send("1XDIR ", true);
  // The sequence erased by the keys typed while the line was lost would be missing here.
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    size_t first = s.find("*SEQ 007 SIZE 00027");
    return first != std::string::npos &&
           s.find("*SEQ 007 SIZE 00027", first + 1) != std::string::npos;
  })) << tmux.capture();
  EXPECT_EQ(tmux.capture().find("1XE7"), std::string::npos);
  // The status line goes back to the keys once the return has been said a while.
  EXPECT_TRUE(tmux.wait_for_text("F3 Clear ", 5000)) << tmux.capture();
  ::usleep(100000);
  tmux.send("Escape");
  EXPECT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("TERMINAL EMULATOR") == std::string::npos;
  })) << tmux.capture();
  ::kill(sim, SIGTERM);
}

// `workbench terminal` typed at by hand: a burst of keys goes out whole and is answered at once,
// as each key typed alone is; a hang-up while its input is open ends it with the message.
TEST_F(LostLineE2e, TheScriptingTerminalSendsABurstAtOnceAndEndsOnAHangUp) {
  TmuxSession tmux;
  ASSERT_TRUE(start(tmux, "--hangup-after " + std::to_string(2 + 6 + 20 + 1),
                    shell_quote(WB_WORKBENCH) + " terminal"));
  ASSERT_TRUE(tmux.wait_for_text("Connected; Ctrl-] leaves.")) << tmux.capture();
  tmux.send("1XDIR ", true);  // one burst
  ASSERT_TRUE(tmux.wait_for(
      [](const std::string& s) {
        return s.find("*SEQ 007 SIZE 00027") != std::string::npos &&
               s.find("\n>") != std::string::npos;
      },
      false, 3000))
      << "the burst's last key was held back:\n"
      << tmux.capture();
  tmux.send("abcdefghijklmnopqrst", true);
  ASSERT_TRUE(tmux.wait_for_text(">abcdefghijklmnopqrst", 3000)) << tmux.capture();
  tmux.send("x", true);  // the line hangs up after it
  ASSERT_TRUE(tmux.wait_until_dead(3000)) << tmux.capture();
  EXPECT_EQ(tmux.exit_status(), "1");
  std::string screen = tmux.capture();
  std::erase(screen, '\n');  // the message is wider than the pane
  EXPECT_NE(screen.find("workbench: the line to the controller was lost: COM1 (" + port + ") "),
            std::string::npos)
      << screen;
}

}  // namespace
