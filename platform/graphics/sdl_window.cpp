// The SDL2 window. SDL keeps its own queue of events; the X connection's descriptor (or, where
// there is none, a short deadline) lets the one wait block until something comes. A pipe to
// ourselves wakes the wait when SDL already holds events that the descriptor no longer shows.
#include "platform/graphics/sdl_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/graphics/palette.h"
#include "platform/host/clock.h"
#include "platform/host/wait.h"

namespace {
// The defaults describe a closed window: null pointers, and -1 for descriptors and wait handles.
// gfx_window_close tests each field against them, so it can undo a half-finished open, and then
// assigns a fresh WindowState to return here.
struct WindowState {
  const Gfx* g = nullptr;
  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  SDL_Texture* tex = nullptr;
  std::vector<uint8_t> shown;  // the framebuffer as last presented
  std::vector<uint32_t> rgb;
  // Starts true so that the first present draws even if the framebuffer equals the empty shown.
  bool must_redraw = true;
  std::deque<int> keys;
  // SDL can report one closing twice, as SDL_WINDOWEVENT_CLOSE and then SDL_QUIT. This stays set
  // until the state is reset, so the close key is queued once.
  bool close_sent = false;
  int x_fd = -1;
  int wake[2] = {-1, -1};
  int source = -1, wake_source = -1;
};
WindowState ws;

constexpr int64_t NO_FD_POLL_US = 20000;  // where the display has no descriptor to watch

void queue_key(int code) {
  // gfx_window_dos_key gives 0 for keys that are not passed on; they are dropped here.
  if (code > 0) ws.keys.push_back(code);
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
      // The text is UTF-8, and the bytes of a character outside ASCII are all 128 or more, so "é"
      // (C3 A9) queues nothing while "a" queues 97.
      for (const char* p = e.text.text; *p; p++)
        if (uint8_t(*p) >= 32 && uint8_t(*p) < 127) queue_key(uint8_t(*p));
      break;
    default:
      break;
  }
}

void pump() {
  if (!ws.win) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
}

void drain_wake(void*, short) {
  char buf[64];
  // The pipe is non-blocking, so read returns -1 once it is empty and ends the loop. Bytes left
  // behind would keep the descriptor readable and wake the next wait for nothing.
  while (read(ws.wake[0], buf, sizeof buf) > 0) {
  }
}

void on_ready(void*, short) { pump(); }
void on_service(void*) { pump(); }
// With no descriptor, a wait starting at 1,000,000 us gets the deadline 1,020,000, and on_service
// can then poll SDL. Otherwise -1 sets no deadline.
int64_t no_fd_deadline(void*) {
  return ws.x_fd < 0 && ws.win ? clock_now_us() + NO_FD_POLL_US : -1;
}

void before_block(void*) {
  gfx_window_present();
  // Events that SDL read while presenting are in its queue, not on the descriptor: wake the
  // wait at once so that they are served.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) && ws.wake[1] >= 0) {
    // A write refused because the pipe is full loses nothing: the bytes already in it keep it
    // readable.
    char c = 1;
    (void)!write(ws.wake[1], &c, 1);
  }
}
}  // namespace

std::string gfx_window_display_missing() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as missing.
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
  // Set before the window is created: gfx_window_close takes a non-null g as a sign that SDL was
  // initialised, and so calls SDL_Quit even when SDL_CreateWindow failed.
  ws.g = g;
  ws.win = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, g->width,
                            g->height, SDL_WINDOW_RESIZABLE);
  if (ws.win) ws.ren = SDL_CreateRenderer(ws.win, -1, SDL_RENDERER_SOFTWARE);
  if (ws.ren)
    ws.tex = SDL_CreateTexture(ws.ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               g->width, g->height);
  // Each creation above runs only if the one before it worked, so this one test covers window,
  // renderer and texture. The SDL error is copied before the close makes further SDL calls.
  if (!ws.tex) {
    *error = std::string("the window cannot be opened: ") + SDL_GetError();
    gfx_window_close();
    return false;
  }
  // With whole factors, a 640 x 480 picture in a 1500 x 1000 window is doubled to 1280 x 960 and
  // centred, leaving bars of 110 pixels at the sides and 20 above and below.
  SDL_RenderSetLogicalSize(ws.ren, g->width, g->height);
  SDL_RenderSetIntegerScale(ws.ren, SDL_TRUE);
  SDL_StartTextInput();
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo fails unless the caller has filled in the version.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(ws.win, &info) && info.subsystem == SDL_SYSWM_X11)
    ws.x_fd = ConnectionNumber(info.info.x11.display);
  // Without a pipe both ends are -1: no wake source is added below, and before_block skips its
  // write.
  if (pipe2(ws.wake, O_NONBLOCK | O_CLOEXEC) != 0) ws.wake[0] = ws.wake[1] = -1;
  WaitSource src;
  src.fd = ws.x_fd;
  src.events = ws.x_fd >= 0 ? POLLIN : 0;
  src.ready = on_ready;
  src.service = on_service;
  src.deadline = no_fd_deadline;
  ws.source = wait_add(src);
  if (ws.wake[0] >= 0) {
    WaitSource w;
    w.fd = ws.wake[0];
    w.events = POLLIN;
    w.ready = drain_wake;
    ws.wake_source = wait_add(w);
  }
  wait_set_before_block(before_block, nullptr);
  gfx_window_present();
  return true;
}

void gfx_window_close() {
  // The sources leave the wait before their descriptors are closed, so the wait never watches a
  // closed or reused number.
  if (ws.source >= 0) wait_remove(ws.source);
  if (ws.wake_source >= 0) wait_remove(ws.wake_source);
  wait_set_before_block(nullptr, nullptr);
  for (int fd : ws.wake)
    if (fd >= 0) close(fd);
  if (ws.tex) SDL_DestroyTexture(ws.tex);
  if (ws.ren) SDL_DestroyRenderer(ws.ren);
  if (ws.win) SDL_DestroyWindow(ws.win);
  // Read before the reset below clears both pointers.
  bool had = ws.win != nullptr || ws.g != nullptr;
  ws = WindowState{};
  if (had) SDL_Quit();
}

bool gfx_window_is_open() { return ws.win != nullptr; }

void gfx_window_present() {
  if (!ws.win || !ws.g) return;
  const Gfx& g = *ws.g;
  // Compares every pixel with the last picture shown, so a wait that changed nothing costs no
  // drawing. An uncovered or resized window sets must_redraw and gets past this.
  if (!ws.must_redraw && ws.shown == g.px) return;
  ws.shown = g.px;
  ws.rgb.resize(g.px.size());
  for (size_t i = 0; i < g.px.size(); i++) {
    Rgb c = palette_rgb(g.px[i]);
    // Packs opaque ARGB to match the texture's format: red 255, green 128, blue 0 becomes
    // 0xFFFF8000.
    ws.rgb[i] = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  }
  // The pitch is in bytes, four per pixel: 2560 for a width of 640.
  SDL_UpdateTexture(ws.tex, nullptr, ws.rgb.data(), g.width * 4);
  SDL_SetRenderDrawColor(ws.ren, 0, 0, 0, 255);
  // Clears the whole window to black, including the bars that the scaled picture leaves uncovered.
  SDL_RenderClear(ws.ren);
  SDL_RenderCopy(ws.ren, ws.tex, nullptr, nullptr);
  SDL_RenderPresent(ws.ren);
  ws.must_redraw = false;
}

bool gfx_window_key_waiting() {
  // Pumping first counts keys that SDL has received since the last wait.
  pump();
  return !ws.keys.empty();
}

int gfx_window_read_key() {
  pump();
  if (ws.keys.empty()) return -1;
  int k = ws.keys.front();
  ws.keys.pop_front();
  return k;
}

bool gfx_window_key_queued(int code) {
  pump();
  for (int k : ws.keys)
    if (k == code) return true;
  return false;
}

int gfx_window_peek_key() {
  pump();
  return ws.keys.empty() ? -1 : ws.keys.front();
}
