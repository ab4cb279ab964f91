// The panel protocol. Every wait goes through the io, which blocks (never spins) and, while a
// byte is awaited, still lets F10 and the window's close button end the run.
#include "panelsim/rsterm.h"

#include <algorithm>

#include "panelsim/panel_colours.h"
#include "panelsim/panel_draw.h"

namespace {
const char* const END_SEQUENCE = "1K 1SSA0 1SSI0 ";

// Drawing is clipped to the inside of the display's outline, so that text and an entry that
// run past the right edge leave the outline as it was drawn. Positions stay those of the
// display rectangle, whose outline is one pixel wide.
constexpr int OUTLINE = 1;

void display_view(Rsterm& t) {
  const Rect& d = t.L.display;
  gfx_set_viewport(*t.g, d.x1 + OUTLINE, d.y1 + OUTLINE, d.x2 - OUTLINE, d.y2 - OUTLINE, true);
  gfx_set_text_style(*t.g, DISPLAY_FONT, 6);
  gfx_set_colour(*t.g, t.text_colour);
}

void put(Rsterm& t, int x, int y, const Image& im) {
  gfx_put_image(*t.g, x - OUTLINE, y - OUTLINE, im);
}

Image grab(const Rsterm& t, int x1, int y1, int x2, int y2) {
  return gfx_get_image(*t.g, x1 - OUTLINE, y1 - OUTLINE, x2 - OUTLINE, y2 - OUTLINE);
}

// Blanking a line or a cell covers every row a character of the display font can ink: some
// reach above the text's top (brackets, bars), "_" and descenders below its foot.
void blank_line(Rsterm& t, int y) { put(t, OUTLINE, y + t.ink_top, t.line); }
void blank_cell(Rsterm& t, int x, int y) { put(t, x, y + t.ink_top, t.cursor); }

// The rows, relative to the text's top, that the display font's characters ink (the same
// for every panel: the font and its size do not change).
void measure_ink(Rsterm& t) {
  static const std::pair<int, int> rows = [] {
    Gfx cell;
    constexpr int SIDE = 96, TOP = 32;
    gfx_init(cell, SIDE, SIDE);
    gfx_set_text_style(cell, DISPLAY_FONT, 6);
    gfx_set_colour(cell, 15);
    for (int c = 32; c < 127; c++) gfx_out_text_xy(cell, TOP, TOP, std::string(1, char(c)));
    int top = 0, bottom = gfx_text_height(cell, "P") - 1;
    for (int y = 0; y < SIDE; y++)
      for (int x = 0; x < SIDE; x++)
        if (gfx_pixel_at(cell, x, y) == 15) {
          top = std::min(top, y - TOP);
          bottom = std::max(bottom, y - TOP);
        }
    return std::pair{top, bottom};
  }();
  t.ink_top = rows.first;
  t.ink_bottom = rows.second;
}

int line_of(const Rsterm& t) { return t.y == t.ypos2 ? 2 : 1; }

// Only records the end: the callers return by themselves, and the loops in rsterm_run stop once
// they see ended.
void finish(Rsterm& t, RstermEnd how) {
  t.ended = true;
  t.end = how;
}

void end_run(Rsterm& t) {
  rsterm_send(t, END_SEQUENCE);
  finish(t, RstermEnd::F10);
}

void flush_received(Rsterm& t) {
  t.io.flush_received(t.io.ctx);
  t.received_next = t.received_end = 0;
}

void reset_sequence(Rsterm& t) {
  rsterm_send(t, "1K ");
  flush_received(t);
  rsterm_send(t, "1SSA1 1SSI1 ");
  flush_received(t);
  rsterm_send(t, "Z ");
}

// True when a received byte is at hand: left from the last taking, or taken now with all
// the others that have come.
bool byte_at_hand(Rsterm& t) {
  if (t.received_next < t.received_end) return true;
  t.received_next = 0;
  t.received_end = t.io.take_bytes(t.io.ctx, t.received.data(), RECEIVED_MAX);
  return t.received_end > 0;
}

// A byte that a command announced; false when the run ends instead. When none is at hand, the
// wait takes all that comes with the first.
bool next_byte(Rsterm& t, int* b) {
  if (t.received_next >= t.received_end) {
    int n = t.io.wait_bytes(t.io.ctx, t.received.data(), RECEIVED_MAX);
    if (n == IO_END_KEY) {
      end_run(t);
      return false;
    }
    if (n <= 0) {
      finish(t, RstermEnd::INPUT_ENDED);
      return false;
    }
    t.received_next = 0;
    t.received_end = n;
  }
  *b = t.received[size_t(t.received_next++)];
  return true;
}

bool next_key(Rsterm& t, int* k) {
  // F10 arrives here as an ordinary key, unlike in next_byte, so each caller has to deal with it.
  int v = t.io.wait_key(t.io.ctx);
  if (v < 0) {
    finish(t, RstermEnd::INPUT_ENDED);
    return false;
  }
  *k = v;
  return true;
}

void draw_centred(Rsterm& t, int x, int y, char c) {
  std::string s(1, c);
  gfx_out_text_xy(*t.g, x + (t.cw - gfx_text_width(*t.g, s)) / 2 - OUTLINE, y - OUTLINE, s);
}

void write_text(Rsterm& t) {
  for (;;) {
    int b;
    if (!next_byte(t, &b)) return;
    if (b == 13) return;
    if (b == '_') b = ' ';
    blank_cell(t, t.x, t.y);
    draw_centred(t, t.x, t.y, char(b));
    t.x += t.cw;
    t.pos++;
    if (t.pos > 40) {  // on to character 0 of the other line
      t.pos = 0;
      t.x = t.cw;
      t.y = line_of(t) == 1 ? t.ypos2 : t.ypos1;
    }
  }
}

void move_to(Rsterm& t) {
  int l, d1, d2;
  // All three bytes are read before anything changes, so a run that ends halfway leaves the
  // position alone. A line byte other than 1 or 2 keeps the current line.
  if (!next_byte(t, &l) || !next_byte(t, &d1) || !next_byte(t, &d2)) return;
  if (l == '1') t.y = t.ypos1;
  if (l == '2') t.y = t.ypos2;
  int n = 10 * (d1 - '0') + (d2 - '0');
  t.pos = n;
  // Scaled from the full width rather than from cw, which has lost its fraction. With dw = 400 and
  // n = 12 this gives 5200 / 42 = 123, where 13 cells of 9 would give 117.
  t.x = int(uint16_t(uint16_t(n + 1) * uint16_t(t.dw)) / 42);
}

void numeric_entry(Rsterm& t) {
  int x0 = t.x - t.cw / 6;  // where the entry cursor starts
  // The band covers every row the entry's characters and its cursor ink.
  Image band = grab(t, t.x - t.cw, t.y + t.ink_top, t.dw - OUTLINE, t.y + t.ink_bottom);
  std::string typed;
  bool decflag = false;
  int cx = x0;
  draw_centred(t, cx, t.y, '_');
  auto erase_cursor = [&] { blank_cell(t, cx, t.y); };
  for (;;) {
    int k;
    if (!next_key(t, &k)) return;
    bool accept = false;
    if (k >= '0' && k <= '9') accept = true;
    if (k == '-' && typed.empty()) accept = true;
    if (k == '.' && !decflag) accept = decflag = true;
    if (accept) {
      if (int(typed.size()) >= ENTRY_MAX) continue;  // varbuf is full: the key is ignored
      typed += char(k);
      erase_cursor();
      draw_centred(t, cx, t.y, char(k));
      cx += t.cw;
      draw_centred(t, cx, t.y, '_');
    } else if (k == 'E' || k == 'e') {
      put(t, t.x - t.cw, t.y + t.ink_top, band);
      typed.clear();
      decflag = false;
      cx = x0;
      draw_centred(t, cx, t.y, '_');
    } else if (k == KEY_ENTER) {
      if (typed.empty()) continue;
      erase_cursor();
      break;
    } else if (k == KEY_F9) {
      reset_sequence(t);
    } else if (k == KEY_F10) {
      end_run(t);
      return;
    }
  }
  // A lone sign or point is no number: it is dropped, and the answer still ends with its blank.
  // The controller reads words ended by a blank: "!" alone would join what is sent next (F9's
  // stop would come as the answer "!1K" and never be carried out).
  if (typed == "-" || typed == ".") typed.clear();
  t.pos += int((cx - x0) / t.cw) + 1;
  t.x = cx + t.cw;
  rsterm_send(t, "!" + typed + " ");
}

void soft_key_request(Rsterm& t) {
  for (;;) {
    int k;
    if (!next_key(t, &k)) return;
    if (k == KEY_ESC) {
      rsterm_send(t, "!0 ");
      return;
    }
    if (k >= KEY_F1 && k <= KEY_F6) {
      // F3 goes out as "!3 ". Keys not handled in this loop are dropped, and the request keeps
      // waiting.
      rsterm_send(t, "!" + std::to_string(k - KEY_F1 + 1) + " ");
      return;
    }
    if (k == KEY_F9) {
      reset_sequence(t);
      return;
    }
    if (k == KEY_F10) {
      end_run(t);
      return;
    }
  }
}

void help_box(Rsterm& t, const char* l1, const char* l2, const char* l3) {
  int x = t.x, y = t.y;
  Helpfunc(*t.g, t.L, l1, l2, l3);
  // Shown until a key is there; the key itself is left for the loop.
  while (!t.io.key_waiting(t.io.ctx)) {
    // Controller bytes are not read while the box is up; they wait for the main loop.
    if (!t.io.idle(t.io.ctx)) {
      finish(t, RstermEnd::INPUT_ENDED);
      break;
    }
  }
  // The saved piece was taken in screen coordinates, so the full-screen viewport must be back
  // before it is put. This also runs when the input ended, so the box does not remain on the
  // panel.
  gfx_set_viewport(*t.g, 0, 0, t.g->width - 1, t.g->height - 1, true);
  gfx_put_image(*t.g, t.L.help.x1, t.L.help.y1, t.helpim);
  display_view(t);
  t.x = x;
  t.y = y;
}
}  // namespace

void rsterm_setup(Rsterm& t, Gfx& g, const PanelLayout& L, const PanelIo& io) {
  t = Rsterm{};
  t.g = &g;
  t.L = L;
  t.io = io;
  t.text_colour = panel_colours.rflag ? 0 : 15;
  t.helpim = gfx_get_image(g, L.help.x1, L.help.y1, L.help.x2, L.help.y2);
  display_view(t);
  t.dw = L.display.x2 - L.display.x1;
  t.dh = L.display.y2 - L.display.y1;
  t.ch = gfx_text_height(g, "P");
  t.rowspace = (t.dh - 2 * t.ch) / 3;
  t.ypos1 = t.dh - 2 * t.rowspace - 2 * t.ch;
  t.ypos2 = t.dh - t.rowspace - t.ch;
  t.cw = t.dw / 42;
  measure_ink(t);
  // A line of the empty display, inside the outline, from the highest row a character inks
  // down to halfway into the space between the lines (or the lowest row inked, if lower).
  int bottom = std::max(t.ypos2 - t.rowspace / 2, t.ypos1 + t.ink_bottom);
  t.line = grab(t, OUTLINE, t.ypos1 + t.ink_top, t.dw - OUTLINE, bottom);
  // One whole cell of the empty display, as high as a line: a narrower piece would leave the
  // right edge of a wide character standing when another is written over it.
  t.cursor = grab(t, t.cw, t.ypos1 + t.ink_top, 2 * t.cw - 1, bottom);
  t.x = t.cw;
  t.y = t.ypos1;
  t.pos = 0;
}

void rsterm_send(Rsterm& t, const std::string& text) {
  for (unsigned char c : text) {
    t.io.send(t.io.ctx, c);
    t.io.pause_ticks(t.io.ctx, 2);
  }
}

void rsterm_command(Rsterm& t, int letter) {
  switch (letter) {
    case 'A': {
      int mask;
      if (!next_byte(t, &mask)) return;
      Newlights(*t.g, t.L, mask);
      display_view(t);
      break;
    }
    case 'D':
      t.stop = 1;
      break;
    case 'E':
      t.stop = 0;
      break;
    case 'F':
      t.pausecon = 1;
      break;
    case 'G':
      t.pausecon = 0;
      break;
    case 'M':
      blank_line(t, t.ypos1);
      blank_line(t, t.ypos2);
      break;
    case 'P':
      move_to(t);
      break;
    case 'R':
      blank_line(t, t.ypos1);
      break;
    case 'S':
      blank_line(t, t.ypos2);
      break;
    case 'V':
      write_text(t);
      break;
    case 'X':
      numeric_entry(t);
      break;
    case 'Y':
      soft_key_request(t);
      break;
    default:
      break;  // every other letter or byte does nothing
  }
}

void rsterm_key(Rsterm& t, int k) {
  if (k == 'A' || k == 'a') {
    help_box(t, "KT610 Simulator version 1.0", "Panel simulator for Veltrona controllers",
             "Press any key to continue");
  } else if ((k == 'C' || k == 'c') && t.pausecon) {
    rsterm_send(t, " C ");
  } else if ((k == 'P' || k == 'p') && t.pausecon) {
    rsterm_send(t, " S ");
  } else if ((k == 'S' || k == 's') && t.stop) {
    rsterm_send(t, " K ");
  } else if (k == KEY_F8) {
    help_box(t, "F9 sends 1K 1SSA1 1SSI1 1Z to Veltrona",
             "F10 sends 1K 1SSA0 1SSI0 and exits program", "Press any key to continue");
  } else if (k == KEY_F9) {
    reset_sequence(t);
  } else if (k == KEY_F10) {
    end_run(t);
  }
}

RstermEnd rsterm_run(Rsterm& t) {
  t.ended = false;
  while (!t.ended) {
    bool busy = false;
    if (byte_at_hand(t)) {
      busy = true;
      // Bytes that start no command are passed over together, up to the next "*".
      while (t.last != '*' && t.received_next < t.received_end)
        t.last = t.received[size_t(t.received_next++)];
    }
    while (!t.ended && t.last == '*') {
      // "*" as the letter starts the command afresh: the byte after it is the letter.
      int letter;
      if (!next_byte(t, &letter)) break;
      t.last = letter;
      if (letter != '*') rsterm_command(t, letter);
    }
    if (t.ended) break;
    // The keyboard between commands.
    if (t.io.key_waiting(t.io.ctx)) {
      busy = true;
      int k = t.io.wait_key(t.io.ctx);
      if (k >= 0) rsterm_key(t, k);
    }
    if (!busy && !t.ended && !t.io.idle(t.io.ctx)) finish(t, RstermEnd::INPUT_ENDED);
  }
  return t.end;
}
