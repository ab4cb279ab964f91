/*
 * Cuts the padding first, then converts the characters, and looks for the home folder in the
 * converted text.
 */
#include "services/typed_path.h"

#include <cstdlib>

#include "platform/textui/cp437.h"

std::string typed_path(const char* field) {
  std::string typed = field;
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  std::string path = cp437_text_to_utf8(typed);
  if (path.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    // substr(1) keeps the slash: with HOME=/home/u, "~/a" becomes "/home/u/a".
    if (home && *home) path = std::string(home) + path.substr(1);
  }
  return path;
}
