// Fuzz target: arbitrary controller bytes, with operator keys mixed in, fed to the panel
// protocol on the framebuffer. A 0xFF byte makes the next byte a key (from a table of the keys
// the panel knows, or the byte itself); the bytes between two keys arrive together. The scripted io
// ends every wait once the input has run out, so the protocol's endless waits end with it.
// Afterwards "*M" and the lights put out must leave the panel exactly as it was first drawn,
// whatever the input drew.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "panelsim/panel_colours.h"
#include "panelsim/panel_draw.h"
#include "panelsim/rsterm.h"
#include "tests/panelsim/script_io.h"

namespace {
const int KEYS[] = {'0', '1', '5', '9', '-', '.', 'E', 'e', 13,  27,  'A', 'a', 'P', 'p', 'C',
                    'c', 'S', 's', 315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 390, 'x'};
constexpr size_t NKEYS = sizeof KEYS / sizeof KEYS[0];

struct Panels {
  Gfx colour, ega_mono;
  PanelLayout colour_layout, mono_layout;
  Panels() {
    panel_colours_mono();
    panel_graphics_start(ega_mono, 640, 350);
    mono_layout = Term(ega_mono);
    panel_colours_colour();
    panel_graphics_start(colour, 640, 480);
    colour_layout = Term(colour);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Panels drawn;
  if (size == 0) return 0;
  bool mono = data[0] & 1;
  ScriptIo s;
  std::string run;  // the bytes between two keys come together
  for (size_t i = 1; i < size; i++) {
    if (data[i] == 0xFF && i + 1 < size) {
      if (!run.empty()) s.bytes(run);
      run.clear();
      uint8_t k = data[++i];
      s.key(k < NKEYS ? KEYS[k] : k);
    } else {
      run += char(data[i]);
    }
  }
  if (!run.empty()) s.bytes(run);
  if (mono)
    panel_colours_mono();
  else
    panel_colours_colour();
  const Gfx& first = mono ? drawn.ega_mono : drawn.colour;
  const PanelLayout& layout = mono ? drawn.mono_layout : drawn.colour_layout;
  // Copied over the last run's framebuffer: no allocation, and no fresh pages to fault in.
  static Gfx g;
  g = first;
  Rsterm t;
  rsterm_setup(t, g, layout, s.io());
  rsterm_run(t);
  if (s.pauses.size() != s.sent.size()) std::abort();  // every byte sent is followed by its pause
  if (g.px.size() != size_t(g.width) * size_t(g.height)) std::abort();
  rsterm_command(t, 'M');
  Newlights(g, layout, 0xFF);
  if (g.px != first.px) std::abort();
  return 0;
}
