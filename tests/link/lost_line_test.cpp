// A line that hangs up in the middle of each use of it (ctlsim --hangup-after, at 9600 baud):
// the port check, the download, the plain upload and the advanced upload's directory and
// variables each end at once with the one message of a lost line, what was kept under it and
// the device's reason on the status line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/edit_buffer.h"
#include "editor/editor_window.h"
#include "link/advanced_upload.h"
#include "link/download.h"
#include "link/line_lost.h"
#include "link/port_check.h"
#include "link/upload.h"
#include "platform/host/clock.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/settings.h"
#include "services/status_line.h"
#include "tests/link/ctlsim_screen_fixture.h"
#include "tests/serial/ctlsim_fixture.h"
#include "tests/support/line_fixture.h"
#include "tests/support/screen_probe.h"
#include "tests/support/wait_script.h"

namespace {

// What the screen showed when the lost line's box waited for its key.
std::string box_screen, box_status;
int pending_key = 0;  // the key the transfer waits for before the line goes (F8 at the list)

void answer() {
  if (screen_shows("The line to the controller was lost")) {
    box_screen.clear();
    for (int row = 0; row < 24; row++) box_screen += screen_row(row) + "\n";
    box_status = screen_row(24);
    keyboard_type(KEY_ENTER);
  } else if (pending_key) {
    keyboard_type(pending_key);
    pending_key = 0;
  } else {
    ADD_FAILURE() << "waited for a key the test did not give";
    keyboard_type(KEY_ESC);
  }
}

class LostLineTest : public CtlsimScreenTest {
 protected:
  void SetUp() override {
    CtlsimScreenTest::SetUp();
    std::snprintf(message_lines[MSG_UPLOAD_COMMAND], sizeof message_lines[MSG_UPLOAD_COMMAND],
                  "1LIST");
    box_screen.clear();
    box_status.clear();
    pending_key = 0;
    keyboard_set_starve_handler(answer);
  }
};

TEST_F(LostLineTest, EveryUseOfTheLineEndsAtOnceSayingSoAndWhatWasKept) {
  const std::string program = [] {
    std::string p;
    for (int i = 0; i < 50; i++) p += "1A10 1V5 1G\n";  // 12 bytes a line as sent
    return p;
  }();
  struct Case {
    const char* what;
    long hangup_after;  // bytes ctlsim reads first: the port check's two blanks, then more
    bool sequences;     // the 730 Controller
    std::function<void(EditBuffer*)> run;
    std::function<std::string(EditBuffer*)> kept;  // the line under the message
  };
  std::vector<uint8_t> work(16385);
  const Case cases[] = {
      {"the port check", 1, false, [](EditBuffer*) { port_check(1); },
       [](EditBuffer*) { return std::string(); }},
      {"a download", 2 + 8 * 12 + 6, false,
       [&](EditBuffer* b) {
         keyboard_type('y');
         download(b, work.data(), work.size());
       },
       [](EditBuffer*) { return kept_lines(8, 50); }},
      {"a plain upload's command", 2 + 3, false,
       [](EditBuffer* b) {
         keyboard_type(KEY_ENTER);
         upload(b);
       },
       [](EditBuffer*) { return std::string(KEPT_NOTHING); }},
      {"the sequence directory", 2 + 3, true, [](EditBuffer* b) { advanced_upload(b); },
       [](EditBuffer*) { return std::string(KEPT_NOTHING); }},
      {"the variables", 2 + 6 + 3 * 6 + 3, true,
       [](EditBuffer* b) {
         pending_key = KEY_F8;
         advanced_upload(b);
       },
       [](EditBuffer* b) { return kept_bytes(b->length); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings.product_flags[PRODUCT_730] = c.sequences ? 1 : 0;
    edit_buffer_clear(eb);
    for (char ch : program) edit_buffer_append(eb, uint8_t(ch));
    box_screen.clear();
    CtlsimOptions o;
    o.rate = 960;
    o.sample = true;
    o.quiet = true;
    o.hangup_after = c.hangup_after;
    ASSERT_TRUE(sim.start(o));
    serial_set_port_path(0, sim.path.c_str());
    const int64_t started = clock_now_us();
    c.run(eb);
    // A second at the most after the hang-up: fifty variables waited for one by one took 48.
    EXPECT_LT(clock_now_us() - started, 3000000);
    EXPECT_NE(box_screen.find(lost_line_text()), std::string::npos) << box_screen;
    const std::string kept = c.kept(eb);
    if (!kept.empty()) {
      EXPECT_NE(box_screen.find(kept), std::string::npos) << box_screen;
    }
    EXPECT_EQ(box_status.rfind("COM1 (" + sim.path + ") ", 0), 0u) << box_status;
    if (kept == KEPT_NOTHING) {
      EXPECT_EQ(text(), program);
    }
    sim.stop();
  }
}

}  // namespace
