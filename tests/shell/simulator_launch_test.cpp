// The simulator entry with stand-in programs: the loading text is on the display before the
// child starts, Ctrl-C and Ctrl-\ reach the child but not workbench, a simulator that is
// missing or fails at once is named in a message box, and keys typed meanwhile are dropped.
#include "shell/simulator_launch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/textui/colour_sets.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/terminal.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/status_line.h"
#include "tests/support/file_probe.h"
#include "tests/support/screen_probe.h"

namespace {

std::string presented;   // the screen as last given to the display, as text
std::string at_suspend;  // what it was when the display was handed to the child
std::string box_text;    // the screen while a message box waited for its key
int presents = 0;

std::string cells_text(const Cell* cells) {
  std::string s;
  for (int i = 0; i < SCREEN_CELLS; i++) s += char(cells[i].ch);
  return s;
}

const DisplayBackend RECORDER = {[](const Cell* cells, int, int, int) {
                                   presented = cells_text(cells);
                                   presents++;
                                 },
                                 nullptr, [] { at_suspend = presented; }, nullptr, nullptr};

class SimulatorLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    for (auto& line : message_lines) line[0] = 0;
    std::snprintf(message_lines[MSG_CANNOT_STATUS], sizeof message_lines[MSG_CANNOT_STATUS],
                  "entry 46");
    std::snprintf(message_lines[MSG_BOX_STATUS], sizeof message_lines[MSG_BOX_STATUS], "entry 37");
    background_window =
        open_window(0, 0, 23, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_BACKGROUND, 177);
    status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
    presented.clear();
    at_suspend.clear();
    box_text.clear();
    presents = 0;
    display_set_backend(&RECORDER);
    dir = std::string(::testing::TempDir()) + "/sim" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0755);
    keyboard_set_starve_handler([] {
      box_text = cells_text(video_memory());
      keyboard_type(KEY_ENTER);
    });
  }
  void TearDown() override {
    display_set_backend(nullptr);
    simulator_set_path("");
    std::system(("rm -rf " + dir).c_str());
  }
  std::string script(const std::string& body) {
    std::string path = dir + "/kt610";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    simulator_set_path(path);
    return path;
  }
  std::string dir;
};

TEST_F(SimulatorLaunchTest, TheLoadingTextIsShownBeforeTheChildStarts) {
  script("exit 0");
  EXPECT_EQ(simulator_launch(), 0);
  EXPECT_NE(at_suspend.find("Loading KT610 Simulator"), std::string::npos);
  EXPECT_EQ(box_text, "");  // a simulator that ended normally is not reported
  display_present();
  EXPECT_EQ(presented.find("Loading KT610 Simulator"), std::string::npos);  // gone afterwards
}

TEST_F(SimulatorLaunchTest, KeyboardSignalsReachTheChildButNotWorkbench) {
  std::string mask = dir + "/sigign";
  // The child looks at what it ignores, then sends both signals to its parent.
  script("grep SigIgn /proc/$$/status > " + mask + "; kill -INT $PPID; kill -QUIT $PPID; exit 0");
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  EXPECT_EQ(simulator_launch(), 0);  // still here
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);  // and the handlers are back
  std::string line = file_contents(mask);
  ASSERT_NE(line.find("SigIgn:"), std::string::npos) << line;
  unsigned long long ignored = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
  EXPECT_EQ(ignored & ((1ull << (SIGINT - 1)) | (1ull << (SIGQUIT - 1))), 0u);
}

TEST_F(SimulatorLaunchTest, AMissingOrFailingSimulatorIsNamedInAMessageBox) {
  simulator_set_path(dir + "/no-such-kt610");
  EXPECT_EQ(simulator_launch(), 0);
  EXPECT_NE(box_text.find("Cannot start " + dir + "/no-such-kt610 (not found)."), std::string::npos)
      << box_text;
  EXPECT_NE(box_text.find("entry 46"), std::string::npos);

  // What the child said is shown whole, however long, on the rows of the box.
  box_text.clear();
  script(
      "echo 'kt610: no graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set' >&2; "
      "exit 1");
  EXPECT_EQ(simulator_launch(), 0);
  EXPECT_NE(box_text.find("kt610 ended with this error:"), std::string::npos) << box_text;
  EXPECT_NE(box_text.find("no graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set"),
            std::string::npos)
      << box_text;
  EXPECT_EQ(box_text.find("..."), std::string::npos) << box_text;
  EXPECT_NE(box_text.find("entry 37"), std::string::npos) << "no file to check here";

  // A library's line before the program's own: the program's line is the one shown; without
  // one, the last line the child wrote.
  box_text.clear();
  script(
      "echo 'error: XDG_RUNTIME_DIR is invalid or not set in the environment.' >&2; "
      "echo 'kt610: the graphical display cannot be opened' >&2; echo 'more noise' >&2; exit 1");
  EXPECT_EQ(simulator_launch(), 0);
  EXPECT_NE(box_text.find("the graphical display cannot be opened"), std::string::npos) << box_text;
  EXPECT_EQ(box_text.find("XDG_RUNTIME_DIR"), std::string::npos) << box_text;
  box_text.clear();
  script("echo 'first' >&2; echo 'the last word' >&2; exit 1");
  EXPECT_EQ(simulator_launch(), 0);
  EXPECT_NE(box_text.find("the last word"), std::string::npos) << box_text;

  // A long path to a missing program is named whole as well.
  box_text.clear();
  const std::string deep = dir + "/" + std::string(60, 'd') + "/kt610";
  simulator_set_path(deep);
  EXPECT_EQ(simulator_launch(), 0);
  // Every row of the whole text is on the screen (how it is broken is the box's own test).
  for (const std::string& row : box_lines(("Cannot start " + deep + " (not found).").c_str()))
    EXPECT_NE(box_text.find(row), std::string::npos) << row;

  box_text.clear();
  script("exit 3");
  EXPECT_EQ(simulator_launch(), 0);
  EXPECT_NE(box_text.find("kt610 ended with error code 3."), std::string::npos) << box_text;
}

// On a real terminal (a pseudo-terminal here): a key typed while the panel has the session is
// gone when workbench takes the terminal back, so it cannot act on the main menu.
TEST_F(SimulatorLaunchTest, KeysTypedWhileThePanelRunsAreDropped) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(master, TIOCSWINSZ, &ws);
  std::atomic<bool> done{false};
  std::thread drain([&] {  // the screen's output must never fill the pty
    char buf[4096];
    while (!done) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && ::read(master, buf, sizeof buf) <= 0) break;
    }
  });
  std::string error;
  ASSERT_TRUE(terminal_open_on(slave, slave, "xterm", &error)) << error;
  display_set_backend(terminal_backend());
  // The user types "q" while the panel runs; the panel itself does not read it.
  // The panel ends only once the key has been typed.
  const std::string typed = dir + "/typed";
  script("while [ ! -e " + typed + " ]; do sleep 0.02; done; exit 0");
  std::thread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)!::write(master, "q", 1);
    std::ofstream{typed};
  });
  EXPECT_EQ(simulator_launch(), 0);
  user.join();
  uint8_t buf[8];
  EXPECT_EQ(terminal_read(buf, sizeof buf), 0u);
  terminal_close();
  display_set_backend(&RECORDER);
  done = true;
  drain.join();
  ::close(slave);
  ::close(master);
}

}  // namespace
