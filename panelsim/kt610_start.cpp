// kt610's start-up and its ways out.
#include "panelsim/kt610_start.h"

#include <cstdio>
#include <string>

#include "panelsim/kt610_options.h"
#include "panelsim/panel_colours.h"
#include "panelsim/panel_draw.h"
#include "platform/graphics/png_write.h"

int kt610_screenshot(const char* path, bool ega, bool mono) {
  if (mono) panel_colours_mono();
  else panel_colours_colour();
  Gfx g;
  panel_graphics_start(g, 640, ega ? 350 : 480);
  Term(g);
  std::string error;
  if (gfx_write_png(g, path, &error) != 0) {
    std::fprintf(stderr, "kt610: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int kt610_main(int argc, const char* const* argv) {
  Kt610Options o = parse_kt610_options(argc, argv);
  if (!o.error.empty()) {
    std::fprintf(stderr, "kt610: %s\n%s", o.error.c_str(), kt610_usage());
    return 2;
  }
  if (o.help) {
    std::fputs(kt610_usage(), stdout);
    return 0;
  }
  if (!o.screenshot.empty()) return kt610_screenshot(o.screenshot.c_str(), o.display == DisplayKind::ega, o.mono);
  std::fprintf(stderr, "kt610: the panel window is not built yet\n");
  return 1;
}
