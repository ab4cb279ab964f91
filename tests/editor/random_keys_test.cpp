// Random keys from the key table typed into small, full and wide buffers; after every key each
// invariant of the text, the cursor and the view must hold and the window must show the text.
// Built with -DWB_SANITIZE=ON this runs under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "editor/editor_window.h"
#include "platform/textui/keys.h"
#include "tests/editor/key_storm.h"

namespace {

struct Config {
  const char* name;
  int capacity, width;
  bool prefill, overwrite;
  std::string clipboard;
};

std::string full_text(int capacity) {
  std::string s;
  for (int i = 0; s.size() < size_t(capacity); i++)
    s += i % 7 == 0 ? std::string(90, 'w') + " " : i % 3 == 0 ? "ab\r\n" : "word ";
  return s;
}

TEST(RandomKeys, EveryInvariantHoldsAfterEveryKey) {
  const Config configs[] = {
      {"tiny, empty", 16, 80, false, false, ""},
      {"small, empty, a clipboard of lines", 120, 80, false, false, "one two\nthree "},
      {"small, full", 120, 80, true, false, "x"},
      {"full, overwrite", 2000, 80, true, true, ""},
      {"full, an overlong clipboard", 2000, 80, true, false, std::string(200, 'p')},
      {"16K, 160 columns, full", 16384, 160, true, false, std::string(300, 'q') + " r"},
      {"16K, empty, overwrite", 16384, 80, false, true, "a b c d e f g h "},
  };
  const std::vector<int>& choices = storm_key_choices();
  for (const Config& c : configs) {
    for (unsigned seed = 1; seed <= 6; seed++) {
      storm_reset_toolkit();
      EditorPtr editor =
          storm_editor(c.capacity, c.width, c.prefill ? full_text(c.capacity) : "", c.clipboard);
      ASSERT_NE(editor, nullptr) << c.name;
      EditBuffer* eb = editor.get();
      eb->insert_mode = c.overwrite ? 0 : 1;
      std::mt19937 rng(seed);
      std::vector<int> keys;
      // Runs of typing, with commands in between, so that lines fill up and wrap.
      for (int i = 0; i < 3000; i++) {
        if (rng() % 3 == 0)
          keys.push_back(choices[rng() % choices.size()]);
        else
          keys.push_back("abcdefgh  ijk lmnop   "[rng() % 22]);
      }
      EXPECT_EQ(run_key_storm(eb, keys), "") << c.name << ", seed " << seed;
      EXPECT_EQ(editor_destroy(editor.release()), 0);  // the storm left it whole
    }
  }
}

// Whole replace and go-to-line commands among random typing: short texts replaced by shorter,
// longer or no text, answered at random, in texts that wrap and fill up.
TEST(RandomKeys, ReplacingAndGoingToLinesKeepEveryInvariant) {
  const Config configs[] = {
      {"small, full", 120, 80, true, false, ""},
      {"2K, full", 2000, 80, true, false, ""},
      {"16K, 160 columns, half full", 16384, 160, false, false, ""},
  };
  const std::vector<int>& choices = storm_key_choices();
  for (const Config& c : configs) {
    for (unsigned seed = 1; seed <= 6; seed++) {
      storm_reset_toolkit();
      EditorPtr editor =
          storm_editor(c.capacity, c.width, c.prefill ? full_text(c.capacity) : "", c.clipboard);
      ASSERT_NE(editor, nullptr) << c.name;
      EditBuffer* eb = editor.get();
      std::mt19937 rng(seed);
      auto pick = [&](const char* from) { return int(from[rng() % std::strlen(from)]); };
      std::vector<int> keys;
      for (int round = 0; round < 60; round++) {
        for (int i = 0; i < 40; i++)
          keys.push_back(rng() % 4 == 0 ? choices[rng() % choices.size()] : pick("abw  \r"));
        if (rng() % 4 == 0) {
          keys.push_back(KEY_ALT_G);
          for (int i = int(rng() % 4); i > 0; i--) keys.push_back(pick("0123456789"));
          keys.push_back(KEY_ENTER);
          continue;
        }
        keys.push_back(KEY_ALT_F);
        if (rng() % 3 == 0) keys.push_back(KEY_TAB);
        for (int i = 1 + int(rng() % 2); i > 0; i--) keys.push_back(pick("abw "));
        keys.push_back(KEY_ENTER);
        for (int i = int(rng() % 5); i > 0; i--) keys.push_back(pick("xyzAB w"));
        keys.push_back(KEY_ENTER);
        for (int i = 1 + int(rng() % 6); i > 0; i--) keys.push_back(pick("yynna"));
        keys.push_back(KEY_ESC);
      }
      EXPECT_EQ(run_key_storm(eb, keys), "") << c.name << ", seed " << seed;
      EXPECT_EQ(editor_destroy(editor.release()), 0);  // the storm left it whole
    }
  }
}

}  // namespace
