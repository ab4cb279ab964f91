// The SDL2 window. SDL keeps its own queue of events; the X connection's descriptor (or, where
// there is none, a short deadline) lets the one wait block until something comes. Events are
// read when the descriptor shows some and after the picture is shown (which talks to the
// server and may read events that the descriptor then no longer shows); a pipe to ourselves
// wakes the wait when keys came in that way.
//
// The picture is shown at most once a frame (the display's refresh rate, or 60 a second):
// when the framebuffer has changed, the wait wakes at the next frame, and only the rectangles
// that differ from what the window shows are converted and sent, straight to the window's
// surface (no renderer, and no texture of SDL's own, which would send the whole window).
#include "platform/graphics/sdl_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/graphics/gfx_error.h"
#include "platform/graphics/palette.h"
#include "platform/host/clock.h"
#include "platform/host/unique_fd.h"
#include "platform/host/wait.h"

namespace {
// Everything the window keeps between calls. SDL has one event queue for the process, so there
// is one window: its state is reached through the_window(), made afresh by gfx_window_open and
// reset whole by gfx_window_close, and handed to every helper below.
struct WindowState {
  const Gfx* g = nullptr;
  SDL_Window* win = nullptr;
  std::vector<uint8_t> shown;  // the framebuffer as last presented
  std::vector<uint32_t> rgb;   // the same in 32-bit colour, behind `picture`
  SDL_Surface* picture = nullptr;
  bool must_redraw = true;
  uint32_t seen_changes = 0;  // the framebuffer's count of drawing when last presented
  int64_t frame_us = 1000000 / 60;
  int64_t last_present_us = 0;
  bool pump_needed = true;  // SDL may hold events the descriptor does not show
  bool fresh_keys = false;  // keys queued since the wait last blocked
  std::deque<int> keys;
  bool close_sent = false;
  int x_fd = -1;
  UniqueFd wake_read, wake_write;  // the pipe to ourselves
  WaitId source = WaitId::NONE, wake_source = WaitId::NONE;
};

WindowState& the_window() {
  static WindowState state;
  return state;
}

WindowState& window_of(void* ctx) { return *static_cast<WindowState*>(ctx); }

constexpr int64_t NO_FD_POLL_US = 20000;  // where the display has no descriptor to watch
constexpr int MAX_RECTS = 16;             // more changed rectangles are sent as one

void queue_key(WindowState& w, int code) {
  if (code <= 0) return;
  w.keys.push_back(code);
  w.fresh_keys = true;
}

void handle(WindowState& w, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      if (!w.close_sent) queue_key(w, gfx_window_close_key());
      w.close_sent = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        if (!w.close_sent) queue_key(w, gfx_window_close_key());
        w.close_sent = true;
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                 e.window.event == SDL_WINDOWEVENT_RESIZED ||
                 e.window.event == SDL_WINDOWEVENT_SHOWN) {
        w.must_redraw = true;
      }
      break;
    case SDL_KEYDOWN:
      queue_key(w, gfx_window_dos_key(e.key.keysym.sym, e.key.keysym.mod));
      break;
    case SDL_TEXTINPUT:
      for (const char* p = e.text.text; *p; p++)
        if (uint8_t(*p) >= 32 && uint8_t(*p) < 127) queue_key(w, uint8_t(*p));
      break;
    default:
      break;
  }
}

void pump(WindowState& w) {
  if (!w.win) return;
  w.pump_needed = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(w, e);
}

void pump_if_needed(WindowState& w) {
  if (w.pump_needed || w.x_fd < 0) pump(w);
}

bool frame_pending(const WindowState& w) {
  return w.win && w.g && (w.must_redraw || w.g->changes != w.seen_changes);
}

// The rectangles where the framebuffer differs from what the window shows: runs of changed
// rows, each as wide as its rows' changes, split where the changes lie apart.
std::vector<SDL_Rect> changed_rects(const WindowState& w) {
  const Gfx& g = *w.g;
  const int width = g.width;
  std::vector<SDL_Rect> out;
  bool open = false;
  SDL_Rect cur{};
  for (int y = 0; y < g.height; y++) {
    const uint8_t* now = &g.px[size_t(y) * size_t(width)];
    const uint8_t* was = &w.shown[size_t(y) * size_t(width)];
    if (std::memcmp(now, was, size_t(width)) == 0) {
      if (open) out.push_back(cur);
      open = false;
      continue;
    }
    int l = 0, r = width - 1;
    while (now[l] == was[l]) l++;
    while (now[r] == was[r]) r--;
    if (open && l <= cur.x + cur.w && r >= cur.x - 1) {
      int x1 = std::min(cur.x, l), x2 = std::max(cur.x + cur.w - 1, r);
      cur = {x1, cur.y, x2 - x1 + 1, y - cur.y + 1};
    } else {
      if (open) out.push_back(cur);
      cur = {l, y, r - l + 1, 1};
      open = true;
    }
  }
  if (open) out.push_back(cur);
  if (int(out.size()) > MAX_RECTS) {
    SDL_Rect all = out[0];
    for (const SDL_Rect& r : out) SDL_UnionRect(&all, &r, &all);
    out = {all};
  }
  return out;
}

// Shows the rectangles that changed (everything after an expose or a resize), scaled by the
// largest whole factor that fits the window and centred in it.
void present(WindowState& w) {
  const Gfx& g = *w.g;
  w.last_present_us = clock_now_us();
  w.seen_changes = g.changes;
  SDL_Surface* surf = SDL_GetWindowSurface(w.win);
  w.pump_needed = true;  // talking to the server may have read events
  if (!surf) return;
  bool whole = w.must_redraw;
  std::vector<SDL_Rect> rects =
      whole ? std::vector<SDL_Rect>{{0, 0, g.width, g.height}} : changed_rects(w);
  for (const SDL_Rect& r : rects)
    for (int y = r.y; y < r.y + r.h; y++) {
      size_t at = size_t(y) * size_t(g.width) + size_t(r.x);
      std::memcpy(&w.shown[at], &g.px[at], size_t(r.w));
      for (size_t i = at; i < at + size_t(r.w); i++) {
        Rgb c = palette_rgb(g.px[i]);
        w.rgb[i] = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
      }
    }
  int scale = std::min(surf->w / g.width, surf->h / g.height);
  if (scale < 1) {
    // A window smaller than the picture: all of it, shrunk to fit.
    double f = std::min(double(surf->w) / g.width, double(surf->h) / g.height);
    SDL_Rect dst{0, 0, int(g.width * f), int(g.height * f)};
    dst.x = (surf->w - dst.w) / 2;
    dst.y = (surf->h - dst.h) / 2;
    SDL_FillRect(surf, nullptr, SDL_MapRGB(surf->format, 0, 0, 0));
    SDL_BlitScaled(w.picture, nullptr, surf, &dst);
    SDL_UpdateWindowSurface(w.win);
    w.must_redraw = false;
    return;
  }
  int ox = (surf->w - g.width * scale) / 2, oy = (surf->h - g.height * scale) / 2;
  if (whole) SDL_FillRect(surf, nullptr, SDL_MapRGB(surf->format, 0, 0, 0));
  std::vector<SDL_Rect> shown;
  for (SDL_Rect r : rects) {
    SDL_Rect dst{ox + r.x * scale, oy + r.y * scale, r.w * scale, r.h * scale};
    if (scale == 1)
      SDL_BlitSurface(w.picture, &r, surf, &dst);
    else
      SDL_BlitScaled(w.picture, &r, surf, &dst);
    shown.push_back(dst);
  }
  if (whole)
    SDL_UpdateWindowSurface(w.win);
  else if (!shown.empty())
    SDL_UpdateWindowSurfaceRects(w.win, shown.data(), int(shown.size()));
  w.must_redraw = false;
}

bool frame_due(const WindowState& w) {
  return frame_pending(w) && clock_now_us() >= w.last_present_us + w.frame_us;
}

void drain_wake(WindowState& w) {
  char buf[64];
  while (read(w.wake_read.get(), buf, sizeof buf) > 0) {
  }
}

void on_wake(void* ctx, short) { drain_wake(window_of(ctx)); }
void on_ready(void* ctx, short) { pump(window_of(ctx)); }
void on_service(void* ctx) { pump_if_needed(window_of(ctx)); }
// The next frame while a changed picture waits for it; a short poll where there is no
// descriptor.
int64_t window_deadline(void* ctx) {
  const WindowState& w = window_of(ctx);
  if (!w.win) return -1;
  int64_t d = w.x_fd < 0 ? clock_now_us() + NO_FD_POLL_US : -1;
  if (frame_pending(w) && !frame_due(w)) {
    int64_t frame = w.last_present_us + w.frame_us;
    if (d < 0 || frame < d) d = frame;
  }
  return d;
}

// The picture is shown when the program has nothing left to do but wait: everything that came
// before is in it.
void before_block(void* ctx) {
  WindowState& w = window_of(ctx);
  pump_if_needed(w);
  if (frame_due(w)) {
    present(w);
    pump(w);
  }
  // Keys that came in while the wait served its sources are in our queue, and the descriptor
  // no longer shows them: wake the wait at once so that its caller sees them.
  if (w.fresh_keys && w.wake_write) {
    char c = 1;
    (void)!write(w.wake_write.get(), &c, 1);
  }
  w.fresh_keys = false;
}
}  // namespace

int gfx_window_check_display() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if ((d && *d) || (w && *w)) return 0;
  gfx_set_error("no graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  return -1;
}

int gfx_window_open(const Gfx* g, const char* title) {
  if (gfx_window_check_display() != 0) return -1;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    gfx_set_error(std::string("the graphical display cannot be opened: ") + SDL_GetError());
    return -1;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) {
    gfx_set_error(std::string("the graphical display cannot be opened: only SDL's ") +
                  (driver ? driver : "no") + " video driver is available");
    SDL_Quit();
    return -1;
  }
  WindowState& w = the_window();
  w = WindowState{};
  w.g = g;
  // The window's surface in the server's own memory, not a texture that a renderer (on a
  // display without a graphics card, one in software) would copy whole for every change.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  w.win = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, g->width,
                           g->height, SDL_WINDOW_RESIZABLE);
  w.shown.assign(g->px.size(), 0);
  w.rgb.assign(g->px.size(), 0);
  if (w.win)
    w.picture = SDL_CreateRGBSurfaceWithFormatFrom(w.rgb.data(), g->width, g->height, 32,
                                                   g->width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!w.picture || !SDL_GetWindowSurface(w.win)) {
    gfx_set_error(std::string("the window cannot be opened: ") + SDL_GetError());
    gfx_window_close();
    return -1;
  }
  SDL_SetSurfaceBlendMode(w.picture, SDL_BLENDMODE_NONE);
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(w.win), &mode) == 0 &&
      mode.refresh_rate > 0)
    w.frame_us = 1000000 / mode.refresh_rate;
  SDL_StartTextInput();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w.win, &info) && info.subsystem == SDL_SYSWM_X11)
    w.x_fd = ConnectionNumber(info.info.x11.display);
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    w.wake_read.reset(wake[0]);
    w.wake_write.reset(wake[1]);
  }
  WaitSource src;
  src.fd = w.x_fd;
  src.events = w.x_fd >= 0 ? POLLIN : 0;
  src.ready = on_ready;
  src.service = on_service;
  src.deadline = window_deadline;
  src.ctx = &w;
  w.source = wait_add(src);
  if (w.wake_read) {
    WaitSource wake_src;
    wake_src.fd = w.wake_read.get();
    wake_src.events = POLLIN;
    wake_src.ready = on_wake;
    wake_src.ctx = &w;
    w.wake_source = wait_add(wake_src);
  }
  wait_set_before_block(before_block, &w);
  gfx_window_present();
  return 0;
}

void gfx_window_close() {
  WindowState& w = the_window();
  wait_remove(w.source);
  wait_remove(w.wake_source);
  wait_set_before_block(nullptr, nullptr);
  if (w.picture) SDL_FreeSurface(w.picture);
  if (w.win) SDL_DestroyWindow(w.win);
  bool had = w.win != nullptr || w.g != nullptr;
  w = WindowState{};
  if (had) SDL_Quit();
}

bool gfx_window_is_open() { return the_window().win != nullptr; }

void gfx_window_present() {
  WindowState& w = the_window();
  if (!frame_pending(w)) return;
  present(w);
  pump(w);
}

bool gfx_window_wait_frame() {
  WindowState& w = the_window();
  if (!w.win) return false;
  int64_t left = w.last_present_us + w.frame_us - clock_now_us();
  if (left <= 0) return false;
  pollfd fds[2];
  int n = 0;
  if (w.x_fd >= 0) fds[n++] = {w.x_fd, POLLIN, 0};
  if (w.wake_read) fds[n++] = {w.wake_read.get(), POLLIN, 0};
  // To the microsecond: a wait rounded up to whole milliseconds would show the frame late.
  timespec ts{time_t(left / 1000000), long(left % 1000000) * 1000};
  if (!clock_is_fake() && ::ppoll(fds, nfds_t(n), &ts, nullptr) > 0) {
    for (int i = 0; i < n; i++) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == w.wake_read.get()) drain_wake(w);
      if (fds[i].fd == w.x_fd) w.pump_needed = true;
    }
  }
  pump_if_needed(w);
  return true;
}

bool gfx_window_key_waiting() {
  WindowState& w = the_window();
  pump_if_needed(w);
  return !w.keys.empty();
}

int gfx_window_read_key() {
  WindowState& w = the_window();
  pump_if_needed(w);
  if (w.keys.empty()) return -1;
  int k = w.keys.front();
  w.keys.pop_front();
  return k;
}

bool gfx_window_key_queued(int code) {
  WindowState& w = the_window();
  pump_if_needed(w);
  for (int k : w.keys)
    if (k == code) return true;
  return false;
}

int gfx_window_peek_key() {
  WindowState& w = the_window();
  pump_if_needed(w);
  return w.keys.empty() ? -1 : w.keys.front();
}
