// libFuzzer target: the port check against any controller. The first byte sets the line up
// (bit 0 Tandem 4 / MDR and its enable preamble, bit 1 the controller echoes, bits 2-5 the device
// address, bit 6 the device missing); the rest is the controller's side (scripted_line.h). The
// result must say what came back, what was sent must be the check's own bytes, and the line
// must be left quiet.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/port_check.h"
#include "platform/serial/serial.h"
#include "services/settings.h"
#include "tests/fuzz/fuzz_toolkit.h"
#include "tests/fuzz/scripted_line.h"

namespace {

void fail(const char* what, PortCheckResult r) {
  const ScriptedLineLog& log = scripted_line_log();
  std::fprintf(stderr, "port check: %s (result %d, sent \"%s\", last read \"%s\")\n", what, int(r),
               log.sent.c_str(), log.last_uget.c_str());
  std::abort();
}

// The preamble when asked for, then one to three pairs of blanks (a pair cut short when the
// reply came before it had left).
FUZZ_ORACLE bool check_bytes(const std::string& sent, bool tandem, bool lost) {
  std::string rest = sent;
  if (tandem) {
    const std::string preamble = "1E 1 ";
    if (rest.compare(0, preamble.size(), preamble) != 0) return lost && preamble.find(rest) == 0;
    rest.erase(0, preamble.size());
  }
  if (rest.size() > 6 || rest.find_first_not_of(' ') != std::string::npos) return false;
  return lost || !rest.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t setup = data[0];
  fuzz_toolkit_reset();
  settings = Settings{};
  const bool tandem = setup & 1;
  settings.product_flags[PRODUCT_TANDEM] = tandem;
  settings.address = (setup >> 2) & 15;
  LineScript script;
  script.echo = setup & 2;
  script.probe_fails = setup & 64;
  scripted_line_start(script, data + 1, size - 1);

  const PortCheckResult r = port_check_line();
  const ScriptedLineLog& log = scripted_line_log();
  // A device missing, or gone during the check, cannot be held: said as no port.
  if ((r == PORT_NO_UART) != (script.probe_fails || log.lost))
    fail("the missing device was not told", r);
  if (r != PORT_NO_UART) {
    if (!check_bytes(log.sent, tandem, log.lost)) fail("bytes sent that are not the check's", r);
    if (r == PORT_OK && log.last_uget != "  ") fail("a success without two blanks", r);
    if (r == PORT_BAD_REPLY && (log.last_uget.size() != 2 || log.last_uget == "  "))
      fail("a bad reply that is none", r);
    if (r == PORT_SHORT_REPLY && log.last_uget.size() >= 2) fail("a short reply that is whole", r);
    if (scripted_line_waiting() != 0 || scripted_line_unsent() != 0)
      fail("the line was not left quiet", r);
  } else if (script.probe_fails && !log.sent.empty()) {
    fail("bytes sent on a missing device", r);
  }
  xc_exit();
  return 0;
}
