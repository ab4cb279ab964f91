// libFuzzer target: the plain upload's command and the reply it takes into the text, against
// any controller. The first byte sets it up (bit 0 Tandem 4 / MDR, which drops line feeds; bit 1
// the controller echoes; bit 2 a small text, so that the reply fills it); the rest is the
// controller's side (scripted_line.h), with Esc and other keys among it. The text must hold
// exactly what came back, as the editor keeps it, or stay as it was when nothing came; the
// stop must be sent after Esc and a full text, and the line left quiet after a full text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/edit_buffer.h"
#include "link/port_check.h"
#include "link/upload.h"
#include "platform/serial/serial.h"
#include "platform/textui/keys.h"
#include "services/settings.h"
#include "tests/editor/key_storm.h"
#include "tests/fuzz/fuzz_toolkit.h"
#include "tests/fuzz/scripted_line.h"

namespace {

const char COMMAND[] = "1LIST";
const std::string OLD_TEXT = "1GO\rOLD TEXT\r";

// The text as the reply would make it, ignoring the editor's room: until the byte that ends the
// upload (a NUL reads as silence, an ESC as the Esc key), '_' as a blank, the end-of-text byte
// dropped, CR as a line end, line feeds dropped when asked, reserved bytes as '?'.
FUZZ_ORACLE std::string expected_text(const std::string& handed, bool drop_line_feeds) {
  std::string out;
  for (char c : handed) {
    uint8_t b = uint8_t(c) == '_' ? ' ' : uint8_t(c);
    if (b == 0 || b == 27) break;
    if (b == END_OF_TEXT) continue;
    if (drop_line_feeds && b == 10) continue;
    if (b == 13) b = HARD_LINE_END;
    out += char(is_reserved_byte(b) ? '?' : b);
  }
  return out;
}

// The text with the editor's breaks for the screen taken out again.
FUZZ_ORACLE std::string text_as_received(const EditBuffer* eb) {
  std::string out;
  for (const uint8_t* p = eb->text(); p < eb->end(); p++) {
    if (*p == SCREEN_LINE_END) continue;
    out += char(*p == SOFT_LINE_END ? ' ' : *p);
  }
  return out;
}

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "upload: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t setup = data[0];
  fuzz_toolkit_reset();
  settings = Settings{};
  const bool tandem = setup & 1;
  settings.product_flags[PRODUCT_TANDEM] = tandem;
  const EditBufferPtr text = make_edit_buffer(setup & 4 ? 48 : 4096);
  if (!text) fail("no edit buffer");
  EditBuffer* eb = text.get();
  eb->window_area.rows = 21;
  eb->window_area.width = 80;
  for (char c : OLD_TEXT) edit_buffer_append(eb, uint8_t(c));
  const std::string before = text_as_received(eb);

  LineScript script;
  script.echo = setup & 2;
  script.keys = {KEY_ESC, 'x', KEY_ENTER};
  current_port = 0;
  xc_link(0, 0);
  scripted_line_start(script, data + 1, size - 1);
  // As the editor and the shell do: no receiving when the line went while the command went.
  const bool command_sent = upload_send_command(COMMAND);
  scripted_line_clear_handed();
  UploadResult r;
  if (command_sent) r = upload_receive(eb, nullptr);
  const size_t left_waiting = scripted_line_waiting();
  scripted_line_finish();

  const ScriptedLineLog& log = scripted_line_log();
  if (!command_sent && !log.lost) fail("the command was given up on a good line");
  const std::string got = text_as_received(eb);
  const std::string want = expected_text(log.handed, tandem);
  if (!r.replied && got != before) fail("the text changed without a reply");
  if (r.replied && !r.full && got != want) fail("the text is not the reply", got + " / " + want);
  if (r.full && want.compare(0, got.size(), got) != 0)
    fail("a full text that is not the reply's start");
  // The stop after Esc or a full text, unless the line is gone; what is sent stops where the
  // line went.
  std::string sent = std::string(COMMAND) + "\r";
  if ((r.stopped || r.full) && !r.lost)
    for (int i = 0; i < 10; i++) sent += "K ";
  if (log.lost ? sent.compare(0, log.sent.size(), log.sent) != 0 : log.sent != sent)
    fail("sent", log.sent);
  if (r.lost && !log.lost) fail("a lost line on a good one");
  if (r.full && !r.lost && left_waiting != 0)
    fail("a full text left the rest of the reply on the line");
  const std::string fault = edit_buffer_fault(eb, false);
  if (!fault.empty()) fail("edit buffer", fault);
  xc_exit();
  return 0;
}
