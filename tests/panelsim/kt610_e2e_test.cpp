// kt610 for real: in a tmux pane for its banner, with its window on an Xvfb display of its own
// and the virtual controller on a pseudo-terminal (or behind ser2net, on a network port). The
// window's pixels are compared with the panel as the framebuffer code draws it for the same
// bytes.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "controller/ctlsim_spawn.h"
#include "panelsim/panel_colours.h"
#include "panelsim/panel_draw.h"
#include "panelsim/rsterm.h"
#include "platform/graphics/palette.h"
#include "tests/e2e/tmux_session.h"
#include "tests/e2e/workbench_e2e.h"
#include "tests/panelsim/script_io.h"
#include "tests/panelsim/x_display.h"
#include "tests/support/ser2net.h"

namespace {
const std::string KT610 = WB_BINARY_DIR "/bin/kt610";
const std::string CTLSIM = WB_BINARY_DIR "/bin/ctlsim";
const std::string TITLE = "KT610 Simulator";
constexpr int SLOW_MS = 60000;  // a loaded two-core machine

// The panel as the framebuffer code draws it after the controller's bytes.
Gfx expected_panel(const std::string& bytes) {
  panel_colours_colour();
  Gfx g;
  panel_graphics_start(g, 640, 480);
  PanelLayout L = Term(g);
  ScriptIo s;
  s.bytes(bytes);
  Rsterm t;
  rsterm_setup(t, g, L, s.io());
  rsterm_run(t);
  return g;
}

uint32_t rgb(int index) {
  Rgb c = palette_rgb(index);
  return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// How many pixels of the rectangle differ between the window and the framebuffer.
int differences(const Picture& p, const Gfx& g, const Rect& r) {
  if (p.w != g.width || p.h != g.height) return -1;
  int n = 0;
  for (int y = r.y1; y <= r.y2; y++)
    for (int x = r.x1; x <= r.x2; x++) n += p.at(x, y) != rgb(gfx_pixel_at(g, x, y));
  return n;
}

const Rect WHOLE{0, 0, 639, 479};
const Rect DISPLAY{151, 14, 575, 73};
const Rect LIGHTS{79, 236, 91, 378};

// Polls the window until the rectangle shows what g shows there.
bool window_shows(const XServer& x, const std::string& win, const Gfx& g, const Rect& r,
                  int timeout_ms, int* last = nullptr) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int d = -1;
  do {
    d = differences(window_picture(x, win), g, r);
    if (d == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  } while (std::chrono::steady_clock::now() < end);
  if (last) *last = d;
  return false;
}

// The demonstration's texts as it sends them (controller/panel_demo.cpp).
const std::string ASK_NUMBER = "*M*P100*VENTER A DISTANCE, THEN ENTER\r*P200*X";
const std::string ASK_KEY =
    "*M*P100*VCHOOSE A SOFT KEY F1-F6\r*P200*VESC ENDS THE DEMONSTRATION\r*Y";
const std::string ENDED = "*M*P100*VDEMONSTRATION ENDED\r*P200*VF9 STARTS IT AGAIN\r*A\xFF";
std::string shown_number(int n) {
  return "*M*P100*VDISTANCE " + std::to_string(n) + "\r*P200*VSHOWN ON THE LIGHTS IN BINARY\r*A" +
         char(uint8_t(~n));
}

class Kt610E2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tmux() || !have_x_tools())
      GTEST_SKIP() << "needs tmux, Xvfb, xdotool and imagemagick";
    ASSERT_EQ(access(KT610.c_str(), X_OK), 0) << KT610;
    x = std::make_unique<XServer>();
    ASSERT_TRUE(x->ok()) << "Xvfb did not start";
    char tmpl[] = "/tmp/kt610-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder = tmpl;
  }
  void TearDown() override {
    tmux.reset();
    if (ctl > 0) ctlsim_stop(ctl);
    x.reset();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  std::string start_controller() {
    CtlsimOptions o;
    o.program = CTLSIM;
    o.quiet = true;
    std::string path, error;
    EXPECT_EQ(ctlsim_spawn(o, &path, &ctl, &error), 0) << error;
    return path;
  }
  // F9 starts the demonstration, which asks for a number; the number typed goes to the
  // controller, which shows it on the display and in binary on the lights.
  void demonstrate_number(const std::string& win, int number) {
    int last = -1;
    ASSERT_TRUE(x->keys(win, {"F9"}));
    ASSERT_TRUE(window_shows(*x, win, expected_panel(ASK_NUMBER), DISPLAY, SLOW_MS, &last)) << last;
    std::vector<std::string> keys;
    for (char c : std::to_string(number)) keys.push_back(std::string(1, c));
    keys.push_back("Return");
    ASSERT_TRUE(x->keys(win, keys));
    Gfx answer = expected_panel(shown_number(number));
    ASSERT_TRUE(window_shows(*x, win, answer, DISPLAY, SLOW_MS, &last)) << last;
    ASSERT_TRUE(window_shows(*x, win, answer, LIGHTS, SLOW_MS, &last)) << last;
  }
  bool run(const std::string& args, const std::string& env = "") {
    tmux = std::make_unique<TmuxSession>();
    return tmux->start("xterm-256color",
                       "env DISPLAY=" + x->display() + " " + env + " " + KT610 + " " + args,
                       folder.string());
  }

  std::unique_ptr<XServer> x;
  std::unique_ptr<TmuxSession> tmux;
  pid_t ctl = -1;
  std::filesystem::path folder;
};
}  // namespace

TEST_F(Kt610E2e, StandalonePanelRunsTheDemonstrationAndF10Ends) {
  std::string dev = start_controller();
  ASSERT_TRUE(run("--com1 " + dev));
  ASSERT_TRUE(tmux->wait_for_text("Press number corresponding to selection:", SLOW_MS))
      << tmux->capture();
  tmux->send("4");
  tmux->send("Enter");
  tmux->send("1");
  std::string win = x->wait_for_window(TITLE, SLOW_MS);
  ASSERT_FALSE(win.empty()) << tmux->capture();

  // The panel in the window is the panel --screenshot writes.
  std::string shot = (folder / "panel.png").string();
  ASSERT_EQ(std::system((KT610 + " --screenshot " + shot).c_str()), 0);
  Picture ref;
  ASSERT_TRUE(read_png(shot, &ref));
  Gfx empty = expected_panel("");
  int last = -1;
  ASSERT_TRUE(window_shows(*x, win, empty, WHOLE, SLOW_MS, &last)) << last << " pixels differ";
  Picture now = window_picture(*x, win);
  ASSERT_EQ(now.rgb, ref.rgb);

  // F9 starts the demonstration: it asks for a number on the display.
  ASSERT_TRUE(x->keys(win, {"F9"}));
  ASSERT_TRUE(window_shows(*x, win, expected_panel(ASK_NUMBER), DISPLAY, SLOW_MS, &last)) << last;
  // The number goes to the controller, which shows it on the display and in binary on the lights.
  ASSERT_TRUE(x->keys(win, {"4", "2", "Return"}));
  Gfx answer = expected_panel(shown_number(42));
  ASSERT_TRUE(window_shows(*x, win, answer, DISPLAY, SLOW_MS, &last)) << last;
  ASSERT_TRUE(window_shows(*x, win, answer, LIGHTS, SLOW_MS, &last)) << last;

  // Then a soft key: F3 is answered on the third light (which stays lit while the next number
  // is asked for); a number again, and Esc at the next soft-key request ends the demonstration.
  ASSERT_TRUE(window_shows(*x, win, expected_panel(ASK_KEY), DISPLAY, SLOW_MS, &last)) << last;
  ASSERT_TRUE(x->keys(win, {"F3"}));
  ASSERT_TRUE(window_shows(*x, win, expected_panel(std::string("*A") + char(~0x20)), LIGHTS,
                           SLOW_MS, &last))
      << last;
  ASSERT_TRUE(window_shows(*x, win, expected_panel(ASK_NUMBER), DISPLAY, SLOW_MS, &last)) << last;
  ASSERT_TRUE(x->keys(win, {"7", "Return"}));
  ASSERT_TRUE(window_shows(*x, win, expected_panel(ASK_KEY), DISPLAY, SLOW_MS, &last)) << last;
  ASSERT_TRUE(x->keys(win, {"Escape"}));
  Gfx ended = expected_panel(ENDED);
  ASSERT_TRUE(window_shows(*x, win, ended, DISPLAY, SLOW_MS, &last)) << last;
  ASSERT_TRUE(window_shows(*x, win, ended, LIGHTS, SLOW_MS, &last)) << last;

  // F12 saves a picture in the working folder; F10 ends the program and gives the terminal back.
  ASSERT_TRUE(x->keys(win, {"F12", "F10"}));
  ASSERT_TRUE(tmux->wait_until_dead(SLOW_MS)) << tmux->capture();
  EXPECT_EQ(tmux->exit_status(), "0");
  EXPECT_TRUE(x->window_gone(TITLE));
  EXPECT_TRUE(std::filesystem::exists(folder / "kt610-001.png"));
  EXPECT_EQ(tmux->format("#{alternate_on}"), "0") << "the terminal left the banner's screen";
  std::string out = tmux->output();
  size_t hidden = out.rfind("\033[?25l");
  ASSERT_NE(hidden, std::string::npos) << "the banner hid the cursor";
  EXPECT_NE(out.find("\033[?25h", hidden), std::string::npos) << "the cursor is shown again";
  EXPECT_EQ(tmux->capture().find("Press number"), std::string::npos);
}

TEST_F(Kt610E2e, LaunchedOnCom2AndTheWindowsCloseButtonEnds) {
  std::string dev = start_controller();
  ASSERT_TRUE(run("--com2 " + dev + " --com1 /nonexistent/com1 1"));
  ASSERT_TRUE(
      tmux->wait_for_text("Press <Esc> to return to main menu or <Enter> to continue", SLOW_MS));
  tmux->send("Enter");
  std::string win = x->wait_for_window(TITLE, SLOW_MS);
  ASSERT_FALSE(win.empty()) << tmux->capture();
  ASSERT_TRUE(x->close_window(win));
  ASSERT_TRUE(tmux->wait_until_dead(SLOW_MS)) << tmux->capture();
  EXPECT_EQ(tmux->exit_status(), "0");
}

TEST_F(Kt610E2e, EscOnTheLaunchBannerEndsWithoutAWindow) {
  ASSERT_TRUE(run("0"));
  ASSERT_TRUE(
      tmux->wait_for_text("Press <Esc> to return to main menu or <Enter> to continue", SLOW_MS));
  tmux->send("Escape");
  ASSERT_TRUE(tmux->wait_until_dead(SLOW_MS)) << tmux->capture();
  EXPECT_EQ(tmux->exit_status(), "0");
  EXPECT_TRUE(x->window_gone(TITLE));
}

TEST_F(Kt610E2e, FailuresAreNamedAndEndWithAnError) {
  // No display at all: said before the banner.
  int st = 0;
  std::string out = run_command("env -u DISPLAY -u WAYLAND_DISPLAY " + KT610 + " 0", &st);
  EXPECT_NE(st, 0);
  EXPECT_NE(out.find("DISPLAY"), std::string::npos) << out;

  // A port that is not there, or a network port where nothing listens: the banner, then the
  // reason (unwrapped: a URL makes it longer than the pane).
  const std::string nothing = "socket://127.0.0.1:" + std::to_string(free_loopback_port());
  const struct {
    std::string port, says;
  } missing[] = {{"/nonexistent/ttyS9", "/nonexistent/ttyS9) does not exist"},
                 {nothing, "COM1 (" + nothing + "): the connection was refused"}};
  for (const auto& c : missing) {
    ASSERT_TRUE(run("--com1 " + c.port + " 0"));
    ASSERT_TRUE(tmux->wait_for_text("<Enter> to continue", SLOW_MS));
    tmux->send("Enter");
    ASSERT_TRUE(tmux->wait_until_dead(SLOW_MS));
    EXPECT_EQ(tmux->exit_status(), "1");
    std::string said = tmux->output();
    std::erase(said, '\r');
    std::erase(said, '\n');
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_TRUE(x->window_gone(TITLE));
  }

  // SDL's dummy driver is no display: refused, not used silently.
  std::string dev = start_controller();
  ASSERT_TRUE(run("--com1 " + dev + " 0", "SDL_VIDEODRIVER=dummy"));
  ASSERT_TRUE(tmux->wait_for_text("<Enter> to continue", SLOW_MS));
  tmux->send("Enter");
  ASSERT_TRUE(tmux->wait_until_dead(SLOW_MS));
  EXPECT_EQ(tmux->exit_status(), "1");
  EXPECT_NE(tmux->output().find("dummy video driver"), std::string::npos) << tmux->output();
}

// A controller's stream of display and light updates, at the pace of the line and in bursts:
// the window is drawn once a frame, only where the picture changed, and once the stream stops
// it shows the last update exactly as the framebuffer code draws it.
TEST_F(Kt610E2e, AStreamOfUpdatesEndsWithTheLastOneShown) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ASSERT_TRUE(run(std::string("--com1 ") + name + " 0"));
  ASSERT_TRUE(tmux->wait_for_text("<Enter> to continue", SLOW_MS));
  tmux->send("Enter");
  std::string win = x->wait_for_window(TITLE, SLOW_MS);
  ASSERT_FALSE(win.empty()) << tmux->capture();
  std::string all;
  for (int i = 0; i < 400; i++) {
    char b[64];
    std::snprintf(b, sizeof b, "*P%d%02d*VVALUE %05d\r*A%c", 1 + i % 2, (i * 7) % 30, i * 37,
                  char(i * 11 % 256 == '*' ? 0 : i * 11 % 256));
    std::string u = b + (i % 50 == 0 ? std::string("*M") : std::string());
    all += u;
    // A line's pace for the first updates, then bursts as fast as the device takes them.
    for (char c : u) {
      ASSERT_EQ(write(master, &c, 1), 1);
      if (i < 40) std::this_thread::sleep_for(std::chrono::microseconds(1042));
    }
  }
  Gfx last = expected_panel(all);
  int d = -1;
  EXPECT_TRUE(window_shows(*x, win, last, WHOLE, SLOW_MS, &d)) << d << " pixels differ";
  ASSERT_TRUE(x->keys(win, {"F10"}));
  ASSERT_TRUE(tmux->wait_until_dead(SLOW_MS)) << tmux->capture();
  close(master);
  close(slave);
}

// The simulator entry of workbench: the launch banner in workbench's terminal, the panel on
// the demo's virtual controller, and workbench's main screen and port afterwards.
TEST_F(Kt610E2e, FromWorkbenchsMainMenuAndBack) {
  const std::string workbench = WB_BINARY_DIR "/bin/workbench";
  ASSERT_EQ(access(workbench.c_str(), X_OK), 0) << workbench;
  tmux = std::make_unique<TmuxSession>();
  ASSERT_TRUE(tmux->start("xterm-256color",
                          "env DISPLAY=" + x->display() + " " + workbench + " --demo",
                          folder.string()));
  ASSERT_TRUE(pass_start_screen(*tmux)) << tmux->capture();
  ASSERT_TRUE(tmux->wait_for_text("KT610 Simulator", SLOW_MS)) << tmux->capture();
  tmux->send("K");  // moves the bar to the entry; Enter starts it
  tmux->send("Enter");
  ASSERT_TRUE(
      tmux->wait_for_text("Press <Esc> to return to main menu or <Enter> to continue", SLOW_MS))
      << tmux->capture();
  tmux->send("Enter");
  std::string win = x->wait_for_window(TITLE, SLOW_MS);
  ASSERT_FALSE(win.empty()) << tmux->capture();
  int last = -1;
  ASSERT_TRUE(window_shows(*x, win, expected_panel(""), WHOLE, SLOW_MS, &last)) << last;
  ASSERT_NO_FATAL_FAILURE(demonstrate_number(win, 19));

  // F10: the panel goes, workbench's main screen comes back and its port works again.
  ASSERT_TRUE(x->keys(win, {"F10"}));
  ASSERT_TRUE(tmux->wait_for(
      [](const std::string& s) {
        return s.find("Product") != std::string::npos &&
               s.find("KT610 Simulator") != std::string::npos &&
               s.find("Press <Esc>") == std::string::npos;
      },
      false, SLOW_MS))
      << tmux->capture();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SLOW_MS);
  while (!x->window_gone(TITLE) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(x->window_gone(TITLE));
  tmux->send("S");
  ASSERT_TRUE(tmux->wait_for_text("SET-UP", SLOW_MS)) << tmux->capture();
  tmux->send("Up");  // wraps to CHECK OUT
  tmux->send("Enter");
  ASSERT_TRUE(tmux->wait_for_text("RS232c Port Checks Out Fine", SLOW_MS)) << tmux->capture();
}

// kt610 on a network port: ser2net serves the virtual controller raw and as telnet(rfc2217);
// through both, the panel's keys reach the controller and its answer is drawn.
TEST_F(Kt610E2e, OnANetworkPortThroughBothKindsOfServer) {
  if (ser2net_program().empty()) GTEST_SKIP() << "ser2net is not installed";
  for (Ser2netKind kind : {Ser2netKind::raw, Ser2netKind::rfc2217}) {
    if (ctl > 0) ctlsim_stop(ctl);
    const std::string dev = start_controller();
    Ser2net server;
    std::string error;
    ASSERT_TRUE(server.start(kind, dev, &error)) << error;
    SCOPED_TRACE(server.url);
    ASSERT_TRUE(run("--com1 " + server.url + " 0"));
    ASSERT_TRUE(tmux->wait_for_text("<Enter> to continue", SLOW_MS)) << tmux->capture();
    tmux->send("Enter");
    std::string win = x->wait_for_window(TITLE, SLOW_MS);
    ASSERT_FALSE(win.empty()) << tmux->capture();
    ASSERT_NO_FATAL_FAILURE(demonstrate_number(win, 42));
    ASSERT_TRUE(x->keys(win, {"F10"}));
    ASSERT_TRUE(tmux->wait_until_dead(SLOW_MS)) << tmux->capture();
    EXPECT_EQ(tmux->exit_status(), "0");
    EXPECT_NE(tmux->output().find("the panel is open on COM1 (" + server.url + ")"),
              std::string::npos)
        << tmux->output();
  }
}
