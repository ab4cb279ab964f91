// The shared set-up of the fuzz targets of the screens.
#include "tests/fuzz/fuzz_toolkit.h"

#include <cstdio>
#include <cstdlib>

#include "platform/host/clock.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/screen.h"
#include "platform/textui/window.h"
#include "services/messages.h"

namespace {

constexpr size_t MOST_KEYS_GIVEN = 400;
size_t given = 0;

// The keyboard calls this when a reader finds no key. The count goes up before the test, so 400
// keys are given and the 401st request aborts, which libFuzzer reports as a crash.
void give_key() {
  if (++given > MOST_KEYS_GIVEN) {
    std::fprintf(stderr, "fuzz: the screen waited for %zu keys the input never gave\n", given);
    std::abort();
  }
  keyboard_type('Y');
}

}  // namespace

void fuzz_toolkit_reset() {
  display_set_backend(nullptr);
  keyboard_detach_terminal();
  keyboard_reset();
  keyboard_set_starve_handler(give_key);
  // The limit counts from here, so it bounds the keys of one input and not of the whole run.
  given = 0;
  clock_use_fake(1000000);
  xct_link();
  textui_start();
  textui_use_mono_sets(false);
  colour = ColourNames{};
  video = VideoSettings{};
  for (auto& line : message_lines) line[0] = 0;
}

size_t fuzz_keys_given() { return given; }
