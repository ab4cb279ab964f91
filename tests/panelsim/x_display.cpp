// Xvfb, xdotool and import for the end-to-end tests.
#include "tests/panelsim/x_display.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/e2e/tmux_session.h"

namespace {
// Runs a private Xvfb server as a child process and drives it mostly through command-line tools.
// The constructor learns the display number through a pipe, and every later command is pointed at
// that display. A test finds a window by title first, because the id it gets back is what typing,
// closing and taking a picture need.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The 20 second limit keeps a hung tool from blocking the test run.
std::string on(const XServer& x, const std::string& cmd) {
  return "DISPLAY=" + x.display() + " timeout 20 " + cmd;
}
}  // namespace

bool have_x_tools() {
  // The chain stops at the first missing tool, so the path of xwininfo is printed only when all
  // four are there.
  return run_command(
             "command -v Xvfb && command -v xdotool && command -v import && command -v xwininfo")
             .find("xwininfo") != std::string::npos;
}

XServer::XServer() {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    // Xvfb writes its number to the inherited pipe end. -noreset keeps the server from resetting
    // when its last client leaves, which happens between the short-lived tool calls.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's copy of the write end closed, read returns 0 if Xvfb dies, and the loop
  // below ends at once instead of after 30 seconds.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // The server writes its display number once it accepts clients; a loaded machine may take
  // a while.
  std::string number;
  int64_t end = now_ms() + 30000;
  while (now_ms() < end) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Allows 5 seconds, 50 tries of 100 ms, for an orderly end before SIGKILL; waitpid also reaps
  // the child.
  for (int i = 0; i < 50; i++) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string XServer::wait_for_window(const std::string& title, int timeout_ms) const {
  int64_t end = now_ms() + timeout_ms;
  do {
    // xwininfo lists every window with its title; xdotool's search was seen to miss windows.
    std::string tree = run_command(on(*this, "xwininfo -root -tree"));
    size_t at = tree.find("\"" + title + "\"");
    if (at != std::string::npos) {
      // The id stands before the title on the same line: from 0x200001 "title" the text between
      // "0x" and the next space is kept.
      size_t line = tree.rfind('\n', at);
      std::string id = tree.substr(line + 1, at - line - 1);
      size_t a = id.find("0x");
      if (a != std::string::npos) return id.substr(a, id.find(' ', a) - a);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (now_ms() < end);
  return "";
}

bool XServer::window_gone(const std::string& title) const {
  return run_command(on(*this, "xwininfo -root -tree")).find("\"" + title + "\"") ==
         std::string::npos;
}

bool XServer::keys(const std::string& window, const std::vector<std::string>& names) const {
  int st = 0;
  // xdotool key types into the focused window, so the focus has to be in place first.
  run_command(on(*this, "xdotool windowfocus --sync " + window), &st);
  if (st != 0) return false;
  for (const std::string& k : names) {
    run_command(on(*this, "xdotool key " + shell_quote(k)), &st);
    if (st != 0) return false;
  }
  return true;
}

bool read_png(const std::string& path, Picture* out) {
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&im, path.c_str())) return false;
  // Set between the two read calls, this makes libpng deliver three bytes per pixel, as
  // Picture::at expects.
  im.format = PNG_FORMAT_RGB;
  out->w = int(im.width);
  out->h = int(im.height);
  out->rgb.resize(PNG_IMAGE_SIZE(im));
  if (!png_image_finish_read(&im, nullptr, out->rgb.data(), 0, nullptr)) return false;
  return true;
}

Picture window_picture(const XServer& x, const std::string& window) {
  char name[] = "/tmp/kt610-e2e-XXXXXX";
  int fd = mkstemp(name);
  Picture p;
  if (fd < 0) return p;
  close(fd);
  // import takes the picture format from the file extension, so the reserved name gets ".png" and
  // both files are removed afterwards.
  std::string path = std::string(name) + ".png";
  run_command(on(x, "import -window " + window + " " + shell_quote(path)));
  // read_png fills in the size before the pixels, so a late failure could leave a size without a
  // full picture.
  if (!read_png(path, &p)) p = Picture{};
  std::remove(path.c_str());
  std::remove(name);
  return p;
}

bool XServer::close_window(const std::string& window) const {
  Display* d = XOpenDisplay(display_.c_str());
  if (!d) return false;
  // Base 0 accepts the "0x" form that wait_for_window returns.
  Window w = Window(std::strtoul(window.c_str(), nullptr, 0));
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  bool ok = XSendEvent(d, w, False, NoEventMask, &e) != 0;
  // Waits until the server has handled the event before the connection closes.
  XSync(d, False);
  XCloseDisplay(d);
  return ok;
}
