// The last failure's text.
#include "platform/graphics/gfx_error.h"

#include "platform/graphics/gfx.h"

namespace {
// One string serves the whole process; a pointer from gfx_last_error holds only until the next
// gfx_set_error.
std::string& last_error() {
  static std::string text;
  return text;
}
}  // namespace

void gfx_set_error(const std::string& text) { last_error() = text; }
const char* gfx_last_error() { return last_error().c_str(); }
