// End to end in tmux: the full screen on a network port behind ser2net (raw and rfc2217) as a
// person drives it: Set-Up names the URL under the form and CHECK OUT passes, the terminal
// talks to the controller, and when the server is killed the terminal says at once that the
// line was lost and waits for it, and goes on when the server is back. A connection that gets no
// answer is given up with Esc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "controller/ctlsim_spawn.h"
#include "tests/e2e/tmux_session.h"
#include "tests/e2e/workbench_e2e.h"
#include "tests/support/ser2net.h"

namespace {

const std::string LOST = "The line to the controller was lost (COM1).";

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class NetworkPortE2e : public WorkbenchE2e {
 protected:
  NetworkPortE2e() : WorkbenchE2e(WB_WORKBENCH, 2, "main menu's description", "network-port") {}
  void SetUp() override {
    WorkbenchE2e::SetUp();
    if (IsSkipped()) return;
    if (ser2net_program().empty()) GTEST_SKIP() << "ser2net is not installed";
  }
  void TearDown() override {
    server.stop();
    if (ctl > 0) ctlsim_stop(ctl);
    WorkbenchE2e::TearDown();
  }
  void serve(Ser2netKind kind) {
    CtlsimOptions o;
    o.program = std::filesystem::path(WB_WORKBENCH).parent_path().string() + "/ctlsim";
    o.quiet = true;
    o.sample = true;
    o.rate = 960;
    std::string error;
    ASSERT_EQ(ctlsim_spawn(o, &device, &ctl, &error), 0) << error;
    ASSERT_TRUE(server.start(kind, device, &error)) << error;
  }
  bool start(TmuxSession& tmux, const std::string& com1) {
    return tmux.start("tmux-256color",
                      shell_quote(WB_WORKBENCH) + " --com1 " + shell_quote(com1) + " --com2 " +
                          shell_quote("/dev/ttyUSB7"),
                      folder.string());
  }
  Ser2net server;
  pid_t ctl = -1;
  std::string device;  // the controller's pty that the server serves
};

TEST_F(NetworkPortE2e, SetUpTerminalAndALostServerOnBothKinds) {
  for (Ser2netKind kind : {Ser2netKind::raw, Ser2netKind::rfc2217}) {
    serve(kind);
    SCOPED_TRACE(server.url);
    TmuxSession tmux;
    ASSERT_TRUE(start(tmux, server.url));
    ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();

    // Set-Up: what COM1 and COM2 stand for under the form; CHECK OUT over the network.
    tmux.send("S");
    ASSERT_TRUE(tmux.wait_for_text("SET-UP")) << tmux.capture();
    std::string screen = tmux.capture();
    EXPECT_NE(capture_line(screen, 22).find("COM1  " + server.url), std::string::npos) << screen;
    EXPECT_NE(capture_line(screen, 23).find("COM2  /dev/ttyUSB7"), std::string::npos) << screen;
    tmux.send("Up");
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for_text("RS232c Port Checks Out Fine")) << tmux.capture();
    std::printf("%s\n", tmux.capture(true).c_str());  // the form, as it looks
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
      return s.find("SET-UP") == std::string::npos;
    })) << tmux.capture();

    // The terminal: a command and its answer; then the server dies under it, and the terminal
    // stays, waiting for the line.
    tmux.send("t");
    ASSERT_TRUE(tmux.wait_for_text("F3 Clear ")) << tmux.capture();
    tmux.send("1XDIR ", true);
    ASSERT_TRUE(tmux.wait_for_text("*SEQ 007 SIZE 00027")) << tmux.capture();
    server.kill_now();
    const int64_t killed = now_ms();
    ASSERT_TRUE(tmux.wait_for_text(LOST + " Waiting for it; Esc leaves.")) << tmux.capture();
    EXPECT_LT(now_ms() - killed, 3000) << "the message waited";
    screen = tmux.capture();
    EXPECT_NE(screen.find("TERMINAL EMULATOR"), std::string::npos) << screen;
    std::printf("%s\n", tmux.capture(true).c_str());
    // The server again on the same port: the terminal takes the line again by itself.
    const int port = server.port;
    std::string error;
    ASSERT_TRUE(server.start(kind, device, &error, port)) << error;
    ASSERT_TRUE(tmux.wait_for_text("The line to the controller is back (COM1).")) << tmux.capture();
    tmux.send("1XDIR ", true);
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
      const size_t first = s.find("*SEQ 007 SIZE 00027");
      return first != std::string::npos &&
             s.find("*SEQ 007 SIZE 00027", first + 1) != std::string::npos;
    })) << tmux.capture();
    ::usleep(100000);
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();
    if (ctl > 0) ctlsim_stop(ctl);
    ctl = -1;
  }
}

// The server's address takes the connection into its queue and never answers: CHECK OUT
// waits, Esc gives it up at once, and the report says so.
TEST_F(NetworkPortE2e, EscGivesUpAConnectionThatGetsNoAnswer) {
  MuteListener dead(true);
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(dead.port);

  TmuxSession tmux;
  ASSERT_TRUE(start(tmux, url));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();
  tmux.send("S");
  ASSERT_TRUE(tmux.wait_for_text("SET-UP")) << tmux.capture();
  tmux.send("Up");
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return capture_line(s, 24).find("Checking") != std::string::npos ||
           capture_line(s, 24).find("hecking") != std::string::npos;
  })) << "the status line says nothing while it connects:\n"
      << tmux.capture();
  const int64_t pressed = now_ms();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for_text("COM1 (" + url + "): connecting was given up", 3000))
      << tmux.capture();
  EXPECT_LT(now_ms() - pressed, 2000);
  tmux.send("Enter");
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();
}

}  // namespace
