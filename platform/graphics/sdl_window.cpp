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

#include "platform/graphics/palette.h"
#include "platform/host/clock.h"
#include "platform/host/unique_fd.h"
#include "platform/host/wait.h"

namespace {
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
  int source = -1, wake_source = -1;
};
WindowState ws;

constexpr int64_t NO_FD_POLL_US = 20000;  // where the display has no descriptor to watch
constexpr int MAX_RECTS = 16;             // more changed rectangles are sent as one

void queue_key(int code) {
  if (code <= 0) return;
  ws.keys.push_back(code);
  ws.fresh_keys = true;
}

void handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      if (!ws.close_sent) queue_key(gfx_window_close_key());
      ws.close_sent = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        if (!ws.close_sent) queue_key(gfx_window_close_key());
        ws.close_sent = true;
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                 e.window.event == SDL_WINDOWEVENT_RESIZED ||
                 e.window.event == SDL_WINDOWEVENT_SHOWN) {
        ws.must_redraw = true;
      }
      break;
    case SDL_KEYDOWN:
      queue_key(gfx_window_dos_key(e.key.keysym.sym, e.key.keysym.mod));
      break;
    case SDL_TEXTINPUT:
      for (const char* p = e.text.text; *p; p++)
        if (uint8_t(*p) >= 32 && uint8_t(*p) < 127) queue_key(uint8_t(*p));
      break;
    default:
      break;
  }
}

void pump() {
  if (!ws.win) return;
  ws.pump_needed = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
}

void pump_if_needed() {
  if (ws.pump_needed || ws.x_fd < 0) pump();
}

bool frame_pending() {
  return ws.win && ws.g && (ws.must_redraw || ws.g->changes != ws.seen_changes);
}

// The rectangles where the framebuffer differs from what the window shows: runs of changed
// rows, each as wide as its rows' changes, split where the changes lie apart.
std::vector<SDL_Rect> changed_rects() {
  const Gfx& g = *ws.g;
  const int w = g.width;
  std::vector<SDL_Rect> out;
  bool open = false;
  SDL_Rect cur{};
  for (int y = 0; y < g.height; y++) {
    const uint8_t* now = &g.px[size_t(y) * size_t(w)];
    const uint8_t* was = &ws.shown[size_t(y) * size_t(w)];
    if (std::memcmp(now, was, size_t(w)) == 0) {
      if (open) out.push_back(cur);
      open = false;
      continue;
    }
    int l = 0, r = w - 1;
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
void present() {
  const Gfx& g = *ws.g;
  ws.last_present_us = clock_now_us();
  ws.seen_changes = g.changes;
  SDL_Surface* surf = SDL_GetWindowSurface(ws.win);
  ws.pump_needed = true;  // talking to the server may have read events
  if (!surf) return;
  bool whole = ws.must_redraw;
  std::vector<SDL_Rect> rects =
      whole ? std::vector<SDL_Rect>{{0, 0, g.width, g.height}} : changed_rects();
  for (const SDL_Rect& r : rects)
    for (int y = r.y; y < r.y + r.h; y++) {
      size_t at = size_t(y) * size_t(g.width) + size_t(r.x);
      std::memcpy(&ws.shown[at], &g.px[at], size_t(r.w));
      for (size_t i = at; i < at + size_t(r.w); i++) {
        Rgb c = palette_rgb(g.px[i]);
        ws.rgb[i] = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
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
    SDL_BlitScaled(ws.picture, nullptr, surf, &dst);
    SDL_UpdateWindowSurface(ws.win);
    ws.must_redraw = false;
    return;
  }
  int ox = (surf->w - g.width * scale) / 2, oy = (surf->h - g.height * scale) / 2;
  if (whole) SDL_FillRect(surf, nullptr, SDL_MapRGB(surf->format, 0, 0, 0));
  std::vector<SDL_Rect> shown;
  for (SDL_Rect r : rects) {
    SDL_Rect dst{ox + r.x * scale, oy + r.y * scale, r.w * scale, r.h * scale};
    if (scale == 1)
      SDL_BlitSurface(ws.picture, &r, surf, &dst);
    else
      SDL_BlitScaled(ws.picture, &r, surf, &dst);
    shown.push_back(dst);
  }
  if (whole)
    SDL_UpdateWindowSurface(ws.win);
  else if (!shown.empty())
    SDL_UpdateWindowSurfaceRects(ws.win, shown.data(), int(shown.size()));
  ws.must_redraw = false;
}

bool frame_due() { return frame_pending() && clock_now_us() >= ws.last_present_us + ws.frame_us; }

void drain_wake(void*, short) {
  char buf[64];
  while (read(ws.wake_read.get(), buf, sizeof buf) > 0) {
  }
}

void on_ready(void*, short) { pump(); }
void on_service(void*) { pump_if_needed(); }
// The next frame while a changed picture waits for it; a short poll where there is no
// descriptor.
int64_t window_deadline(void*) {
  if (!ws.win) return -1;
  int64_t d = ws.x_fd < 0 ? clock_now_us() + NO_FD_POLL_US : -1;
  if (frame_pending() && !frame_due()) {
    int64_t frame = ws.last_present_us + ws.frame_us;
    if (d < 0 || frame < d) d = frame;
  }
  return d;
}

// The picture is shown when the program has nothing left to do but wait: everything that came
// before is in it.
void before_block(void*) {
  pump_if_needed();
  if (frame_due()) {
    present();
    pump();
  }
  // Keys that came in while the wait served its sources are in our queue, and the descriptor
  // no longer shows them: wake the wait at once so that its caller sees them.
  if (ws.fresh_keys && ws.wake_write) {
    char c = 1;
    (void)!write(ws.wake_write.get(), &c, 1);
  }
  ws.fresh_keys = false;
}
}  // namespace

std::string gfx_window_display_missing() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if ((d && *d) || (w && *w)) return "";
  return "no graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

bool gfx_window_open(const Gfx* g, const char* title, std::string* error) {
  std::string missing = gfx_window_display_missing();
  if (!missing.empty()) {
    *error = missing;
    return false;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = std::string("the graphical display cannot be opened: ") + SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) {
    *error = std::string("the graphical display cannot be opened: only SDL's ") +
             (driver ? driver : "no") + " video driver is available";
    SDL_Quit();
    return false;
  }
  ws = WindowState{};
  ws.g = g;
  // The window's surface in the server's own memory, not a texture that a renderer (on a
  // display without a graphics card, one in software) would copy whole for every change.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  ws.win = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, g->width,
                            g->height, SDL_WINDOW_RESIZABLE);
  ws.shown.assign(g->px.size(), 0);
  ws.rgb.assign(g->px.size(), 0);
  if (ws.win)
    ws.picture = SDL_CreateRGBSurfaceWithFormatFrom(ws.rgb.data(), g->width, g->height, 32,
                                                    g->width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!ws.picture || !SDL_GetWindowSurface(ws.win)) {
    *error = std::string("the window cannot be opened: ") + SDL_GetError();
    gfx_window_close();
    return false;
  }
  SDL_SetSurfaceBlendMode(ws.picture, SDL_BLENDMODE_NONE);
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(ws.win), &mode) == 0 &&
      mode.refresh_rate > 0)
    ws.frame_us = 1000000 / mode.refresh_rate;
  SDL_StartTextInput();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(ws.win, &info) && info.subsystem == SDL_SYSWM_X11)
    ws.x_fd = ConnectionNumber(info.info.x11.display);
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    ws.wake_read.reset(wake[0]);
    ws.wake_write.reset(wake[1]);
  }
  WaitSource src;
  src.fd = ws.x_fd;
  src.events = ws.x_fd >= 0 ? POLLIN : 0;
  src.ready = on_ready;
  src.service = on_service;
  src.deadline = window_deadline;
  ws.source = wait_add(src);
  if (ws.wake_read) {
    WaitSource w;
    w.fd = ws.wake_read.get();
    w.events = POLLIN;
    w.ready = drain_wake;
    ws.wake_source = wait_add(w);
  }
  wait_set_before_block(before_block, nullptr);
  gfx_window_present();
  return true;
}

void gfx_window_close() {
  if (ws.source >= 0) wait_remove(ws.source);
  if (ws.wake_source >= 0) wait_remove(ws.wake_source);
  wait_set_before_block(nullptr, nullptr);
  if (ws.picture) SDL_FreeSurface(ws.picture);
  if (ws.win) SDL_DestroyWindow(ws.win);
  bool had = ws.win != nullptr || ws.g != nullptr;
  ws = WindowState{};
  if (had) SDL_Quit();
}

bool gfx_window_is_open() { return ws.win != nullptr; }

void gfx_window_present() {
  if (!frame_pending()) return;
  present();
  pump();
}

bool gfx_window_wait_frame() {
  if (!ws.win) return false;
  int64_t left = ws.last_present_us + ws.frame_us - clock_now_us();
  if (left <= 0) return false;
  pollfd fds[2];
  int n = 0;
  if (ws.x_fd >= 0) fds[n++] = {ws.x_fd, POLLIN, 0};
  if (ws.wake_read) fds[n++] = {ws.wake_read.get(), POLLIN, 0};
  // To the microsecond: a wait rounded up to whole milliseconds would show the frame late.
  timespec ts{time_t(left / 1000000), long(left % 1000000) * 1000};
  if (!clock_is_fake() && ::ppoll(fds, nfds_t(n), &ts, nullptr) > 0) {
    for (int i = 0; i < n; i++) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == ws.wake_read.get()) drain_wake(nullptr, 0);
      if (fds[i].fd == ws.x_fd) ws.pump_needed = true;
    }
  }
  pump_if_needed();
  return true;
}

bool gfx_window_key_waiting() {
  pump_if_needed();
  return !ws.keys.empty();
}

int gfx_window_read_key() {
  pump_if_needed();
  if (ws.keys.empty()) return -1;
  int k = ws.keys.front();
  ws.keys.pop_front();
  return k;
}

bool gfx_window_key_queued(int code) {
  pump_if_needed();
  for (int k : ws.keys)
    if (k == code) return true;
  return false;
}

int gfx_window_peek_key() {
  pump_if_needed();
  return ws.keys.empty() ? -1 : ws.keys.front();
}
