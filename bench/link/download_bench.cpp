// Download of a 20 KB program to the virtual controller paced as a 9600-baud line
// (ctlsim --rate 960), against the line's own limit: bytes x 10 bits / 9600 baud, plus the
// pauses the download must make (the port check's 2 ticks of settling and its two blanks
// and their echo, 9 ticks after each XD, XT and XE, and the 2 + 2 ticks of the final CR).
// Reported: the time, the limit, and their ratio (the goal is at most 1.003 on the pty, and
// at most 1.005 through ser2net's telnet(rfc2217) on loopback, where the time also holds the
// connection and the setting of the far line).
#include <benchmark/benchmark.h>

#include <string>

#include "controller/ctlsim_spawn.h"
#include "editor/edit_buffer.h"
#include "editor/editor_window.h"
#include "link/download.h"
#include "link/port_check.h"
#include "platform/host/clock.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/settings.h"
#include "tests/support/ser2net.h"

namespace {

// About 20 KB of program text: sequences of motion commands, each erased, defined and ended.
std::string program(int* pauses) {
  std::string text;
  for (int seq = 1; text.size() < 20000; seq++) {
    text += "1XE " + std::to_string(seq) + " 1XD " + std::to_string(seq) + "\r";
    for (int line = 0; line < 60; line++) text += "1A10 1V5 1D2000 1G 1T0.5\r";
    text += "1XT\r";
  }
  *pauses = 0;
  for (size_t i = 0; i < text.size(); i++)
    if (pause_after(reinterpret_cast<const uint8_t*>(text.data()), i)) ++*pauses;
  return text;
}

void download_at_9600(benchmark::State& state, bool through_rfc2217) {
  CtlsimOptions options;
  options.rate = 960;
  options.quiet = true;
  options.program = WB_BINARY_DIR "/bin/ctlsim";
  std::string path, error;
  pid_t pid = -1;
  if (ctlsim_spawn(options, &path, &pid, &error) != 0) {
    state.SkipWithError(("ctlsim: " + error).c_str());
    return;
  }
  Ser2net server;
  if (through_rfc2217 && !server.start(Ser2netKind::rfc2217, path, &error)) {
    state.SkipWithError(("ser2net: " + error).c_str());
    ctlsim_stop(pid);
    return;
  }
  textui_start();
  xc_entr(16);
  xct_link();
  serial_set_port_path(0, through_rfc2217 ? server.url.c_str() : path.c_str());
  settings = Settings{};  // 9600 baud, 8N1, address 1
  compute_derived_values();
  std::snprintf(message_lines[MSG_ASK_DOWNLOAD], sizeof message_lines[MSG_ASK_DOWNLOAD], "Send?");
  int pauses = 0;
  std::string text = program(&pauses);
  const EditorPtr editor = make_editor(3, 0, 23, 79, 32768, nullptr, 9, 80);
  EditBuffer* eb = editor.get();
  for (char c : text) edit_buffer_append(eb, uint8_t(c));
  std::string work(32769, '\0');
  double seconds = 0;
  for (auto _ : state) {
    keyboard_type('y');  // the question before sending
    int64_t start = clock_now_us();
    download(eb, reinterpret_cast<uint8_t*>(work.data()), work.size());
    seconds = double(clock_now_us() - start) / 1e6;
  }
  // The line's limit for what was sent: the port check, every byte of the text (no comments
  // in it) and the final CR, ten bits each, the pauses, and the final waits.
  double bytes = double(eb->length) + 1;
  const double check_bytes = 4;  // two blanks out, their echo back
  double limit = (bytes + check_bytes) * 10 / 9600 + (2 + pauses * 9 + 4) * double(TICK_US) / 1e6;
  state.counters["bytes"] = bytes;
  state.counters["seconds"] = seconds;
  state.counters["limit_s"] = limit;
  state.counters["ratio"] = seconds / limit;
  xc_exit();
  server.stop();
  ctlsim_stop(pid);
}

void BM_Download20KAt9600(benchmark::State& state) { download_at_9600(state, false); }
void BM_Download20KAt9600ThroughRfc2217(benchmark::State& state) { download_at_9600(state, true); }

}  // namespace

BENCHMARK(BM_Download20KAt9600)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Download20KAt9600ThroughRfc2217)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
