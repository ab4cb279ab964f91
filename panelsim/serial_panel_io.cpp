// Serving Rsterm from the serial driver and the window.
#include "panelsim/serial_panel_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "panelsim/kt610_start.h"
#include "panelsim/panelsim_error.h"
#include "platform/graphics/png_write.h"
#include "platform/graphics/sdl_window.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/keys.h"

namespace {
const SerialPanel& panel_of(void* ctx) { return *static_cast<SerialPanel*>(ctx); }

// Takes F12 off the front of the key queue, saving a picture for each.
void take_picture_keys(const SerialPanel& panel) {
  while (gfx_window_peek_key() == GFX_KEY_F12) {
    gfx_window_read_key();
    std::string name;
    if (save_panel_picture(*panel.picture, &name) == 0)
      std::fprintf(stderr, "kt610: panel saved as %s\n", name.c_str());
    else
      std::fprintf(stderr, "kt610: %s\n", panelsim_last_error());
  }
}

bool key_waiting(void* ctx) {
  take_picture_keys(panel_of(ctx));
  return gfx_window_peek_key() >= 0;
}

int wait_key(void* ctx) {
  for (;;) {
    if (key_waiting(ctx)) return gfx_window_read_key();
    wait_serve(-1);
  }
}

// Until the next frame is due the line's bytes wait in the device (they could not be shown
// sooner): at the frame they are all taken, drawn and shown together, instead of a pass for
// each byte as it comes. Keys are served meanwhile.
void wait_for_line() {
  if (!gfx_window_wait_frame()) wait_serve(-1);
}

int take_bytes(void* ctx, uint8_t* out, int max) {
  int port = port_index(panel_of(ctx).port);
  int n = std::min(int(xc_test(port)), max);
  if (n <= 0) return 0;
  xc_uget(port, out, &n);  // n have come: no wait
  return n;
}

int wait_bytes(void* ctx, uint8_t* out, int max) {
  for (;;) {
    int n = take_bytes(ctx, out, max);
    if (n > 0) return n;
    if (gfx_window_key_queued(KEY_F10)) return IO_END_KEY;
    take_picture_keys(panel_of(ctx));
    wait_for_line();
  }
}

bool idle(void*) {
  wait_for_line();
  return true;
}

void send(void* ctx, uint8_t b) { xc_putc(port_index(panel_of(ctx).port), b); }
void pause_ticks(void*, int ticks) { xct_pend(ticks); }
void flush_received(void* ctx) { xc_flush(port_index(panel_of(ctx).port)); }
}  // namespace

PanelIo serial_panel_io(SerialPanel& panel) {
  PanelIo io;
  io.ctx = &panel;
  io.take_bytes = take_bytes;
  io.wait_bytes = wait_bytes;
  io.key_waiting = key_waiting;
  io.wait_key = wait_key;
  io.idle = idle;
  io.send = send;
  io.pause_ticks = pause_ticks;
  io.flush_received = flush_received;
  return io;
}

int save_panel_picture(const Gfx& g, std::string* name) {
  for (int n = 1; n < 1000; n++) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "kt610-%03d.png", n);
    struct stat st;
    if (stat(buf, &st) == 0) continue;
    *name = buf;
    if (gfx_write_png(g, buf) == 0) return 0;
    panelsim_set_error(gfx_last_error());
    return -1;
  }
  panelsim_set_error("no free name for a picture (kt610-001.png to kt610-999.png are taken)");
  return -1;
}
