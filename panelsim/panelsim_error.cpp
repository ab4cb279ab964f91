// The last failure's text.
#include "panelsim/panelsim_error.h"

#include "panelsim/kt610_start.h"

namespace {
std::string& last_error() {
  // Built on first use, so static initialisation order doesn't matter.
  static std::string text;
  return text;
}
}  // namespace

void panelsim_set_error(const std::string& text) { last_error() = text; }
// The pointer holds only until the next panelsim_set_error; "" before any failure.
const char* panelsim_last_error() { return last_error().c_str(); }
