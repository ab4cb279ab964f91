// The end-to-end tests' graphical display: an Xvfb server of our own (its number chosen by
// the server itself, so parallel runs never clash), the window of kt610 found by its title,
// keys typed into it with xdotool, and its picture read back with imagemagick's import as
// RGB pixels. Every process started here is ended by the object that started it.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

bool have_x_tools();  // Xvfb, xdotool, import and xwininfo are on the path

class XServer {
 public:
  XServer();  // starts Xvfb; ok() says whether it runs
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"

  // The id of the window titled `title` once it is shown, or "" after timeout_ms.
  std::string wait_for_window(const std::string& title, int timeout_ms) const;
  bool window_gone(const std::string& title) const;
  // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
  bool close_window(const std::string& window) const;
  // Focuses the window and types the keys (xdotool key names, e.g. "F9", "4", "Return").
  bool keys(const std::string& window, const std::vector<std::string>& names) const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {  // 0xRRGGBB
    size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};

bool read_png(const std::string& path, Picture* out);
// The window's contents now (empty on failure).
Picture window_picture(const XServer& x, const std::string& window);
