// Rsterm: the panel at work. The controller drives the display and the lights with "*" and a
// letter (A lights, D/E Stop key on/off, F/G Pause and Continue keys on/off, M blank both
// lines, P position, R/S blank line 1/2, V text up to CR, X numeric entry, Y soft-key
// request); the operator's keys go back as short messages, each character followed by a
// pause of two ticks. F8 and "A" show help boxes, F9 resets the controller's program and F10
// ends the run.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "panelsim/panel_io.h"
#include "panelsim/panel_layout.h"
#include "platform/graphics/gfx.h"
#include "platform/textui/keys.h"

constexpr int VARBUF_SIZE = 40;  // "!", up to 37 typed characters, the blank, the terminator
constexpr int ENTRY_MAX = VARBUF_SIZE - 3;
constexpr int RECEIVED_MAX = 4096;  // bytes taken from the io at once: the driver's buffer

enum class RstermEnd { F10, INPUT_ENDED };

// Rsterm: the state of the panel at work, from rsterm_setup to the end of the run.
struct Rsterm {
  Gfx* g = nullptr;
  PanelLayout L{};
  PanelIo io;
  // The display, with its top-left corner as origin: dw and dh its width and height, ch the
  // height of "P" in the display font, rowspace the space above, between and below the two
  // lines, ypos1 and ypos2 the tops of lines 1 and 2, cw the width of a character's cell.
  int dw = 0, dh = 0, ch = 0, rowspace = 0, ypos1 = 0, ypos2 = 0, cw = 0;
  int ink_top = 0, ink_bottom = 0;  // the rows the font inks, relative to the text's top
  int text_colour = 15;
  // The empty display's line and cell (putting one there blanks it), and what the help box
  // covers.
  Image line, cursor, helpim;
  int x = 0, y = 0;  // the current position
  int pos = 0;       // its character position on the line
  int stop = 0;      // 1: the Stop key may send
  int pausecon = 0;  // 1: the Pause and Continue keys may send
  int last = -1;     // the last received byte (-1: none yet)
  // Bytes taken from the io and not yet used: all that has come is taken at once.
  std::array<uint8_t, RECEIVED_MAX> received{};
  int received_next = 0, received_end = 0;
  bool ended = false;
  RstermEnd end = RstermEnd::INPUT_ENDED;
};

// Prepares the display geometry and the saved images on the panel as Term left it (the
// display font and colour in force), and puts the position at character 0 of line 1.
void rsterm_setup(Rsterm& t, Gfx& g, const PanelLayout& L, const PanelIo& io);
// The main loop until F10 (the end sequence sent) or the io's end.
RstermEnd rsterm_run(Rsterm& t);

// Pieces of the loop, for the tests.
void rsterm_send(Rsterm& t, const std::string& text);  // each character, then 2 ticks
void rsterm_command(Rsterm& t, int letter);
void rsterm_key(Rsterm& t, int key);
