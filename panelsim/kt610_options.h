// The command line of kt610: no argument runs it on its own (the port is chosen on the
// banner), one argument (as workbench passes it) runs it launched, its first character "1"
// choosing COM2 and anything else COM1. Options choose the display kind, the device paths and
// a screenshot run.
#pragma once
#include <string>

#include "panelsim/com_port.h"

enum class DisplayKind { VGA, EGA, MONO, CGA };

struct Kt610Options {
  bool launched = false;
  ComPort port = ComPort::COM1;  // launched: the argument's choice
  DisplayKind display = DisplayKind::VGA;
  bool mono = false;  // --mono: the monochrome palette (with --ega too)
  std::string com1, com2;
  std::string screenshot;  // --screenshot FILE.png: draw, write, exit
  bool help = false;
  bool version = false;
};

// What the command line asks for, into *out: 0, or -1 for a command line that cannot be used
// (an unknown option, an option without its value).
int parse_kt610_options(int argc, const char* const* argv, Kt610Options* out);
const char* kt610_usage();
// The screen the panel is drawn on, as the options choose it.
struct PanelScreen {
  int width = 640, height = 480;  // 350 high with --ega
  bool mono = false;              // the monochrome palette
};
PanelScreen panel_screen(const Kt610Options& o);
