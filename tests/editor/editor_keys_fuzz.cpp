// libFuzzer target: the first input byte picks the buffer (small, or full, 80 or 160 columns,
// with or without a clipboard of an overlong line, Insert or Overwrite, with or without a
// window), the rest are keys from the storm's list. Any broken invariant aborts, with the fault
// on stderr.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/editor_window.h"
#include "tests/editor/key_storm.h"
#include "tests/fuzz/fuzz_flags.h"

namespace {

// Keys per input: enough for every command to meet full lines, wraps and a full text.
constexpr size_t MAX_KEYS = 128, MAX_DRAWN_KEYS = 24;

// One input in eight of those that may draw does: the second byte decides.
bool keys_drawn(const uint8_t* data, size_t size) { return size > 1 && (data[1] & 0x70) == 0; }

}  // namespace

// Every input runs hundreds of keys over much of the editor, so each run reaches thousands of
// features: the entropic schedule's bookkeeping for them would take a third of the time.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_own_flags(argc, argv, {"-entropic=0"});
  return 0;
}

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
  // One input in sixteen draws and checks the window after every key, over fewer keys; the others
  // check the text, cursor and view alone, which is what makes the target fast.
  const bool drawn = (setup & 0x80) && keys_drawn(data, size);
  EditorPtr drawn_editor;
  EditBufferPtr headless_editor;
  if (drawn)
    drawn_editor = storm_editor(capacity, width, prefill, clipboard);
  else
    headless_editor = storm_editor_headless(capacity, width, prefill, clipboard);
  EditBuffer* eb = drawn ? drawn_editor.get() : headless_editor.get();
  if (!eb) {
    std::fprintf(stderr, "editor could not be made\n");
    std::abort();
  }
  eb->insert_mode = setup & 64 ? 0 : 1;
  const std::vector<int>& choices = storm_key_choices();
  std::vector<int> keys;
  const size_t most = drawn ? MAX_DRAWN_KEYS : MAX_KEYS;
  for (size_t i = 1; i < size && keys.size() < most; i++)
    keys.push_back(choices[data[i] % choices.size()]);
  std::string fault = run_key_storm(eb, keys);
  if (!fault.empty()) {
    std::fprintf(stderr, "editor fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
