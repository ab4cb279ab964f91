// libFuzzer target: the help index reader and the help text layout on any bytes. The index
// must stay within its table; every row of the layout must fit its window, and the layout must
// end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "help/help_index.h"
#include "help/help_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the window's inner width (the viewer uses 71 and 78).
  const int width = 5 + data[0] % 80;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  static HelpIndex index;
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  if (f) {
    help_index_read(f, &index);
    std::fclose(f);
    if (index.loaded < 0 || index.loaded > HELP_INDEX_RECORDS) std::abort();
    for (int i = 0; i < index.loaded; i++)
      if (std::memchr(index.records[i].key, 0, HELP_KEY_SIZE) == nullptr) std::abort();
    help_index_find(index, "START SCREEN");
  }

  f = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!f) return 0;
  HelpLayout layout;
  help_layout_start(layout, f, width);
  std::string row;
  size_t rows = 0;
  while (help_layout_next(layout, &row)) {
    if (row.size() > size_t(width - 3)) std::abort();
    if (++rows > bytes.size() + 1) std::abort();  // every row takes input
  }
  if (row.size() > size_t(width - 3)) std::abort();
  std::fclose(f);
  return 0;
}
