// libFuzzer target: the first input byte picks the buffer (small, or full, 80 or 160 columns,
// with or without a clipboard of an overlong line), the rest are keys from the storm's list.
// Any broken invariant aborts, with the fault on stderr.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/editor_window.h"
#include "tests/editor/key_storm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t setup = data[0];
  static const int capacities[4] = {16, 120, 700, 2500};
  const int capacity = capacities[setup & 3];
  const int width = setup & 4 ? 160 : 80;
  std::string prefill;
  if (setup & 8) {  // fill the buffer: words, a long word and short lines
    for (int i = 0; prefill.size() < size_t(capacity); i++)
      prefill += i % 7 == 0 ? std::string(90, 'w') + " " : i % 3 == 0 ? "ab\r\n" : "word ";
  }
  std::string clipboard = setup & 16 ? std::string(200, 'p') : setup & 32 ? "one two\nthree " : "";

  storm_reset_toolkit();
  EditBuffer* eb = storm_editor(capacity, width, prefill, clipboard);
  if (!eb) {
    std::fprintf(stderr, "editor could not be made\n");
    std::abort();
  }
  eb->insert_mode = setup & 64 ? 0 : 1;
  const std::vector<int>& choices = storm_key_choices();
  std::vector<int> keys;
  for (size_t i = 1; i < size; i++) keys.push_back(choices[data[i] % choices.size()]);
  std::string fault = run_key_storm(eb, keys);
  if (!fault.empty()) {
    std::fprintf(stderr, "editor fault: %s\n", fault.c_str());
    std::abort();
  }
  editor_destroy(eb);
  return 0;
}
