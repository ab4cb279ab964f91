// The link's screens against ctlsim.
#include "tests/link/ctlsim_screen_fixture.h"

#include "editor/edit_buffer.h"
#include "editor/editor_window.h"
#include "platform/serial/serial.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/status_line.h"
#include "tests/support/line_fixture.h"
#include "tests/support/wait_script.h"

// Builds the screen before any line is opened: a test calls start() next, then
// type_at_controller() if needed. eb only borrows from editor, so replacing editor means setting
// eb again.
void CtlsimScreenTest::SetUp() {
  start_line_test(4);  // 9600
  clear_wait_script();
  status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
  set_message_window(status_window, 0, 0);
  editor = make_editor(3, 0, 23, 79, 16384, nullptr, COLOUR_SET_TEXT, 80);
  ASSERT_NE(editor, nullptr);
  eb = editor.get();
}

// The port is closed while ctlsim still runs, and its path dropped last so no later test opens it.
void CtlsimScreenTest::TearDown() {
  clear_wait_script();
  editor.reset();
  status_window = -1;
  xc_exit();
  sim.stop();
  serial_set_port_path(0, nullptr);
}

// Overrides the caller's rate and quiet only; 960 bytes a second is 9600 baud at ten bits a byte.
void CtlsimScreenTest::start(CtlsimOptions o) {
  o.rate = 960;
  o.quiet = true;
  ASSERT_TRUE(sim.start(o));
  serial_set_port_path(0, sim.path.c_str());
}

// The echo must arrive within settle_ms, or xc_flush misses it and a later read takes it for a
// reply.
void CtlsimScreenTest::type_at_controller(const std::string& text, int settle_ms) {
  ASSERT_EQ(xc_link(0, 0), 0);
  xc_init(0, 7, 0, 1, 0);
  for (char ch : text) xc_putc(0, uint8_t(ch));
  serve_for_ms(settle_ms);
  xc_flush(0);
}

void CtlsimScreenTest::set_text(const std::string& text) {
  edit_buffer_clear(eb);
  for (char c : text) edit_buffer_append(eb, uint8_t(c));
  text_top(eb);
}

// Built from the length, so soft line ends and zero bytes come back as stored.
std::string CtlsimScreenTest::text() const {
  return std::string(reinterpret_cast<const char*>(eb->text()), eb->length);
}
