/*
 * Copies the stream buffer whole in binary mode, so zero bytes survive.
 */
#include "tests/support/file_probe.h"

#include <fstream>
#include <sstream>

std::string file_contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
