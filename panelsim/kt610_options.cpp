// Parsing kt610's command line.
#include "panelsim/kt610_options.h"

#include "panelsim/panelsim_error.h"

// Parsing stops at the first error, yet *out is still filled with what was read until then. --cga
// holds wherever it stands; of --ega and --vga the last one counts.
int parse_kt610_options(int argc, const char* const* argv, Kt610Options* out) {
  Kt610Options o;
  std::string error;
  bool have_port_arg = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Takes the value from after the first '=' or from the next argument; ++i then keeps the loop
    // from reading that argument again as PORT. "--com1=" leaves the value empty and gives "--com1
    // needs a device path".
    auto value = [&](std::string& into, const char* what) {
      size_t eq = a.find('=');
      if (a.rfind("--", 0) == 0 && eq != std::string::npos)
        into = a.substr(eq + 1);
      else if (i + 1 < argc)
        into = argv[++i];
      if (into.empty()) error = a.substr(0, eq) + " needs " + what;
    };
    if (a == "--com1" || a.rfind("--com1=", 0) == 0)
      value(o.com1, "a device path");
    else if (a == "--com2" || a.rfind("--com2=", 0) == 0)
      value(o.com2, "a device path");
    else if (a == "--screenshot" || a.rfind("--screenshot=", 0) == 0)
      value(o.screenshot, "a file name");
    else if (a == "--ega")
      o.display = o.display == DisplayKind::CGA ? o.display : DisplayKind::EGA;
    else if (a == "--vga")
      o.display = o.display == DisplayKind::CGA ? o.display : DisplayKind::VGA;
    else if (a == "--mono")
      o.mono = true;
    else if (a == "--cga")
      o.display = DisplayKind::CGA;
    else if (a == "--help" || a == "-h")
      o.help = true;
    else if (a == "--version")
      o.version = true;
    else if (a.rfind("--", 0) == 0)
      error = "unknown option " + a;
    else if (!have_port_arg) {
      // Only the first argument counts; its first character chooses the port.
      have_port_arg = true;
      o.launched = true;
      // PORT counts from 0, unlike the keys of the standalone banner: "1" and "12" give COM2; "0",
      // "2" and an empty argument give COM1.
      o.port = !a.empty() && a[0] == '1' ? ComPort::COM2 : ComPort::COM1;
    }
    if (!error.empty()) break;
  }
  // Done after the loop so that the order of --mono and the display options does not matter. With
  // --ega the display stays EGA, and the mono flag alone carries the palette.
  if (o.mono && o.display == DisplayKind::VGA) o.display = DisplayKind::MONO;
  *out = o;
  if (error.empty()) return 0;
  panelsim_set_error(error);
  return -1;
}

const char* kt610_usage() {
  return "Usage: kt610 [options] [PORT]\n"
         "\n"
         "The KT610 operator panel on the screen, talking to a controller over a serial line.\n"
         "Without PORT it runs on its own and asks for the port; workbench starts it with\n"
         "PORT 0 (COM1) or 1 (COM2).\n"
         "\n"
         "Display kinds:\n"
         "  (none)        640 x 480 in colour\n"
         "  --ega         640 x 350\n"
         "  --mono        the monochrome palette, legends with their letters in parentheses\n"
         "  --cga         a CGA adapter: the simulator refuses to run\n"
         "\n"
         "Options:\n"
         "  --com1 PATH   COM1 (default /dev/ttyS0, or $WORKBENCH_COM1)\n"
         "  --com2 PATH   COM2 (default /dev/ttyS1, or $WORKBENCH_COM2)\n"
         "                PATH is a device, socket://HOST:PORT or rfc2217://HOST:PORT\n"
         "  --screenshot FILE.png  draw the panel into FILE.png and exit (no window, no port)\n"
         "  --help        this text\n"
         "  --version     the program's version\n"
         "\n"
         "In the window: F8 help, F9 starts the controller's program, F10 ends, F12 saves a\n"
         "picture of the panel into the current folder.\n";
}

// Height 350 goes with EGA alone. --cga gets 480, which matters for a screenshot, as that run
// starts before the CGA refusal.
PanelScreen panel_screen(const Kt610Options& o) {
  return {.width = 640, .height = o.display == DisplayKind::EGA ? 350 : 480, .mono = o.mono};
}
