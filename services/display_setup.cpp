// Display switches: "/BW", "/MONO", "/CGA" and their variants, matched as substrings.
#include "services/display_setup.h"

#include <cstdlib>
#include <cstring>

#include "platform/textui/screen.h"
#include "platform/textui/window.h"
#include "services/status_line.h"

namespace {
// Chooses a display set-up by searching for the argument inside these lists, so a fragment such as
// "mono" matches too. display_setup_for makes the choice, and apply_display_setup then writes it
// to the shared display settings.
constexpr const char* MONO_SWITCHES = "/BW /bw -BW -bw /MONO /mono -MONO -mono";
constexpr const char* CGA_SWITCHES = "/CGA /cga -CGA -cga";
}  // namespace

DisplaySetup display_setup_for(int argc, const char* const* args, bool mono_adapter) {
  const char* arg = argc == 1 ? args[0] : nullptr;
  // A monochrome adapter overrides the switch, and this list is tried first, so a fragment found
  // in both, such as "/", selects monochrome.
  if (mono_adapter || (arg && std::strstr(MONO_SWITCHES, arg))) return DISPLAY_MONO;
  if (arg && std::strstr(CGA_SWITCHES, arg)) return DISPLAY_CGA;
  return DISPLAY_AS_DETECTED;
}

bool is_display_switch(const char* arg) {
  return arg && *arg && (std::strstr(MONO_SWITCHES, arg) || std::strstr(CGA_SWITCHES, arg));
}

// DISPLAY_AS_DETECTED changes nothing.
void apply_display_setup(DisplaySetup setup) {
  if (setup == DISPLAY_MONO) {
    textui_use_mono_sets(true);
    colour_display = 0;
    video.io_mode = 1;
    video.segment = 0xB000;
    colour.green = colour.cyan = colour.magenta = colour.brown = colour.white;
    colour.blue = colour.red = colour.black;
  } else if (setup == DISPLAY_CGA) {
    colour_display = 1;
    video.rows = 25;
    video.cell_height = 8;
    video.io_mode = 2;
    video.segment = 0xB800;
    video.status_port = 0x3DA;
  }
}

bool monochrome_adapter(bool terminal_has_colours) {
  const char* no_colour = std::getenv("NO_COLOR");
  // NO_COLOR counts only when it is not empty.
  return !terminal_has_colours || (no_colour && *no_colour);
}
