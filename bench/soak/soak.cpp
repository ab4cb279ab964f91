// The soak: one process runs, for SOAK_SECONDS (default 600), a loop of port checks, downloads,
// uploads, advanced uploads, terminal floods, library saves and recalls and kt610 panel streams
// against the virtual controller, which is started afresh every PHASE_SECONDS with a line fault
// switched on or off. RSS, open descriptors and CPU are sampled every second (to
// build-soak/soak-samples.csv, or SOAK_SAMPLES). It ends with
//   soak: N operations, F faults injected, rss +K kB, fds +D
// and status 0 only when the last minute's RSS stays within 1 MB of the first minute's and the
// descriptors within 0 (each minute's least, so that a transfer's own files do not count),
// every result on a clean line was the expected one (and every port check's on a faulty one),
// and the terminal was left as it was found.
#include <dirent.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "controller/ctlsim_spawn.h"
#include "editor/edit_buffer.h"
#include "editor/editor_screen.h"
#include "library/library_access.h"
#include "library/maintenance.h"
#include "library/program_library_pack.h"
#include "library/recall_save.h"
#include "library/text_file.h"
#include "link/advanced_upload_fetch.h"
#include "link/download.h"
#include "link/port_check.h"
#include "link/terminal_emulator.h"
#include "link/upload.h"
#include "panelsim/panel_colours.h"
#include "panelsim/panel_draw.h"
#include "panelsim/rsterm.h"
#include "platform/dbase/db.h"
#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen.h"
#include "platform/textui/window.h"
#include "services/settings.h"

namespace {

constexpr int64_t PHASE_SECONDS = 15;
constexpr int64_t MINUTE_US = 60'000'000;
constexpr long RSS_BOUND_KB = 1024;

// --- samples ---

struct Sample {
  int64_t at_us;
  long rss_kb;
  int fds;
  double cpu_s;
  long operations;
  const char* line;  // the fault in force
};

long rss_kb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(f);
  return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int open_fds() {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') n++;
  closedir(d);
  return n - 1;  // the listing's own
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Sampler {
  int64_t start_us = 0, next_us = 0;
  int64_t warm_us = -1;  // when every operation had run once: the first minute starts there
  std::vector<Sample> samples;
} sampler;

// --- the controller, with its fault ---

struct Fault {
  const char* name;
  std::function<void(CtlsimOptions&)> set;
  PortCheckResult check;    // what the port check must say on this line
  bool check_known = true;  // false: the line goes away at some point, any answer will do
};

const std::vector<Fault>& faults() {
  static const std::vector<Fault> list = {
      {"none", [](CtlsimOptions&) {}, PORT_OK},
      {"no echo", [](CtlsimOptions& o) { o.no_echo = true; }, PORT_SHORT_REPLY},
      {"one blank of two", [](CtlsimOptions& o) { o.one_blank = true; }, PORT_SHORT_REPLY},
      {"garbled", [](CtlsimOptions& o) { o.garble = true; }, PORT_BAD_REPLY},
      {"silent", [](CtlsimOptions& o) { o.silent = true; }, PORT_SHORT_REPLY},
      {"listings cut", [](CtlsimOptions& o) { o.listing_cut = 60; }, PORT_OK},
      {"listings paused", [](CtlsimOptions& o) { o.listing_pause_ms = 700; }, PORT_OK},
      {"hangs up", [](CtlsimOptions& o) { o.hangup_after = 400; }, PORT_OK, false},
  };
  return list;
}

struct Controller {
  pid_t pid = -1;
  const Fault* fault = nullptr;
  long downloaded = -1;  // the number the last download put into sequence 9
  bool gone = false;     // the device went away (the hang-up fault): the phase is over
} ctl;

bool start_controller(const Fault& fault) {
  if (ctl.pid > 0) ctlsim_stop(ctl.pid);
  CtlsimOptions o;
  o.sample = true;
  o.quiet = true;
  o.program = WB_BINARY_DIR "/bin/ctlsim";
  fault.set(o);
  std::string path, error;
  if (ctlsim_spawn(o, &path, &ctl.pid, &error) != 0) {
    std::fprintf(stderr, "soak: ctlsim: %s\n", error.c_str());
    return false;
  }
  serial_set_port_path(0, path.c_str());
  ctl.fault = &fault;
  ctl.downloaded = -1;
  ctl.gone = false;
  return true;
}

bool clean_line() { return ctl.fault && std::strcmp(ctl.fault->name, "none") == 0; }

// --- the operations ---

struct Tally {
  long operations = 0, faulty = 0, unexpected = 0;
} tally;

void take_sample() {
  const int64_t now = clock_now_us();
  if (now < sampler.next_us) return;
  sampler.samples.push_back({now - sampler.start_us, rss_kb(), open_fds(), cpu_seconds(),
                             tally.operations, ctl.fault ? ctl.fault->name : ""});
  sampler.next_us += 1'000'000;
  if (sampler.next_us <= now) sampler.next_us = now + 1'000'000;
}

// Every wait of every operation passes here, so the samples keep to the second.
int64_t sample_deadline(void*) { return sampler.next_us; }
void sample_service(void*) { take_sample(); }

// The least value of a minute's samples of field f.
template <class F>
long least(int64_t from_us, int64_t to_us, F f) {
  long best = -1;
  for (const Sample& s : sampler.samples)
    if (s.at_us >= from_us && s.at_us < to_us && (best < 0 || f(s) < best)) best = f(s);
  return best;
}

void unexpected(const char* op, const std::string& what) {
  tally.unexpected++;
  if (tally.unexpected <= 20)
    std::fprintf(stderr, "soak: at %.1f s, %s on line \"%s\": %s\n",
                 double(clock_now_us() - sampler.start_us) / 1e6, op, ctl.fault->name,
                 what.c_str());
}

// Every operation begins with the port check, as the shell's commands do.
bool checked(const char* op) {
  const PortCheckResult r = port_check_line();
  ctl.gone = r == PORT_NO_UART;
  if (ctl.fault->check_known && r != ctl.fault->check)
    unexpected(op, "port check gave " + std::to_string(int(r)) + ", not " +
                       std::to_string(int(ctl.fault->check)));
  return r == PORT_OK;
}

std::string text_of(const EditBuffer* eb) {
  std::string out;
  for (const uint8_t* p = eb->text(); p < eb->end(); p++)
    if (*p != SCREEN_LINE_END) out += char(*p == SOFT_LINE_END ? ' ' : *p);
  return out;
}

EditBuffer* line_text() {
  static const EditBufferPtr eb = [] {
    EditBufferPtr b = make_edit_buffer(16384);
    b->window_area.rows = 21;
    b->window_area.width = 80;
    return b;
  }();
  return eb.get();
}

void set_text(EditBuffer* eb, const std::string& text) {
  edit_buffer_clear(eb);
  for (char c : text) edit_buffer_append(eb, uint8_t(c));
}

void op_check() { checked("port check"); }

void op_download() {
  if (!checked("download")) return;
  const long n = tally.operations % 1000;
  EditBuffer* eb = line_text();
  set_text(eb, "1XE9 1XD9\r1A" + std::to_string(n) + " 1V5\r1XT\r");
  static std::vector<uint8_t> work(16385);
  const size_t length = download_prepare(eb, work.data(), work.size());
  const DownloadResult r = download_send(work.data(), length, nullptr, nullptr);
  if (r.lines_sent == r.lines && !r.line_failed && !r.stopped) ctl.downloaded = n;
  if (clean_line() && ctl.downloaded != n)
    unexpected("download", std::to_string(r.lines_sent) + " of " + std::to_string(r.lines) +
                               " lines sent" + (r.line_failed ? ", the line failed" : "") +
                               (r.stopped ? ", stopped" : ""));
}

void op_upload() {
  if (!checked("upload")) return;
  EditBuffer* eb = line_text();
  upload_send_command("1LIST");
  const UploadResult r = upload_receive(eb, nullptr);
  if (!clean_line()) return;
  const std::string text = text_of(eb);
  if (!r.replied || r.full || r.stopped)
    unexpected("upload", "no whole listing");
  else if (ctl.downloaded >= 0 &&
           text.find("1A" + std::to_string(ctl.downloaded) + " 1V5") == std::string::npos)
    unexpected("upload", "the listing lacks the program downloaded");
}

void op_advanced_upload() {
  settings.product_flags[PRODUCT_730] = 1;
  if (checked("advanced upload")) {
    static DirectoryReader directory;
    send_directory_request();
    bool aborted = false;
    const DirectoryState s = read_directory(directory, &aborted);
    FetchResult r;
    if (s == DirectoryState::complete) {
      FetchPlan plan;
      plan.directory = &directory;
      plan.sequence = FETCH_ALL_SEQUENCES;
      plan.variables = true;
      r = fetch_into(line_text(), plan, nullptr);
    }
    if (clean_line() && (s != DirectoryState::complete || directory.count < 1 ||
                         r.end != FetchEnd::done || r.cut_short != 0 || !r.text_replaced))
      unexpected("advanced upload", "directory state " + std::to_string(int(s)) + ", " +
                                        std::to_string(r.cut_short) + " cut short");
  }
  settings.product_flags[PRODUCT_730] = 0;
}

// The terminal flood: the controller sends 20000 bytes at once; Esc after 1.5 s.
struct Flood {
  int64_t esc_at = -1;
  int shown = 0;  // cells of the terminal's rows not blank when Esc came
} flood;

int64_t flood_deadline(void*) { return flood.esc_at; }
void flood_service(void*) {
  if (flood.esc_at < 0 || clock_now_us() < flood.esc_at) return;
  flood.esc_at = -1;
  for (int r = 1; r <= 23; r++)
    for (int c = 0; c < SCREEN_COLS; c++) flood.shown += screen_cell(r, c).ch != ' ';
  keyboard_type(KEY_ESC);
}

void op_terminal_flood() {
  const std::vector<Cell> before(video_memory(), video_memory() + SCREEN_CELLS);
  const int shape = screen_cursor_shape();
  keyboard_type_text("1DUMP 20000\r");
  flood = Flood{};
  flood.esc_at = clock_now_us() + 1'500'000;
  terminal_emulator();
  const bool ended_early = flood.esc_at >= 0;  // no good port check: it did not start
  flood.esc_at = -1;
  while (key_waiting()) read_key();
  if (std::memcmp(before.data(), video_memory(), sizeof(Cell) * SCREEN_CELLS) != 0 ||
      screen_cursor_shape() != shape)
    unexpected("terminal flood", "the screen was not put back");
  if (clean_line() && (ended_early || flood.shown == 0))
    unexpected("terminal flood", "nothing was shown");
}

void op_library() {
  const long n = tally.operations % 1000;
  const std::string name = "SOAK" + std::to_string(n % 24);
  const std::string text = "1XE3 1XD3\r1A" + std::to_string(n) + " 1V5 1D4000 1G\r1XT\r";
  EditBuffer* eb = editor_buffer();
  set_text(eb, text);
  if (save_program_named(name.c_str(), 1) != SAVE_DONE) {
    unexpected("library save", name + " was not saved");
    return;
  }
  // Recall, as the shell's "library show" finds it and Recall reads it.
  set_text(eb, "");
  LibraryHold hold;
  if (!open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES)) {
    unexpected("library recall", "the library did not open");
    return;
  }
  std::string key = name;
  const std::string item = db_field_str(db_field("ITEM"));
  key.resize(item.size(), ' ');
  bool found = false;
  if (db_seek(key.c_str()) == 0) {
    std::string file = db_field_str(db_field("FILE"));
    while (!file.empty() && file.back() == ' ') file.pop_back();
    found = read_text_file(file.c_str(), "Reading......", "Cannot read", TEXT_REPLACE) == 1;
  }
  close_program_library(hold);
  std::string want = text;
  std::replace(want.begin(), want.end(), '\r', char(HARD_LINE_END));
  if (!found || text_of(eb) != want) unexpected("library recall", name + " came back otherwise");
  if (n % 48 == 47) {
    delete_program_named(name.c_str());
    if (pack_program_library() != 1) unexpected("library pack", "failed");
  }
}

// The panel: F9 starts the controller's demonstration, F10 ends the panel 3 s later.
struct PanelRun {
  int64_t end_at = 0;
  bool started = false;
  long received = 0;
} panel;

bool panel_key_waiting(void*) { return !panel.started || clock_now_us() >= panel.end_at; }
int panel_wait_key(void*) {
  while (!panel_key_waiting(nullptr)) wait_serve(panel.end_at);
  if (!panel.started) {
    panel.started = true;
    return KEY_F9;
  }
  return KEY_F10;
}
int panel_take_bytes(void*, uint8_t* out, int max) {
  int n = std::min(int(xc_test(0)), max);
  if (n <= 0) return 0;
  xc_uget(0, out, &n);
  panel.received += n;
  return n;
}
int panel_wait_bytes(void*, uint8_t* out, int max) {
  for (;;) {
    if (const int n = panel_take_bytes(nullptr, out, max)) return n;
    if (panel_key_waiting(nullptr) && panel.started) return IO_END_KEY;
    wait_serve(panel.end_at);
  }
}
bool panel_idle(void*) {
  wait_serve(panel.end_at);
  return true;
}
void panel_send(void*, uint8_t b) { xc_putc(0, b); }
void panel_pause(void*, int ticks) { xct_pend(ticks); }
void panel_flush(void*) { xc_flush(0); }

void op_panel() {
  if (!checked("panel")) return;
  static Gfx g;
  static PanelLayout layout;
  static bool drawn = false;
  if (!drawn) {
    panel_colours_colour();
    panel_graphics_start(g, 640, 480);
    layout = Term(g);
    drawn = true;
  }
  panel = PanelRun{};
  panel.end_at = clock_now_us() + 3'000'000;
  PanelIo io;
  io.take_bytes = panel_take_bytes;
  io.wait_bytes = panel_wait_bytes;
  io.key_waiting = panel_key_waiting;
  io.wait_key = panel_wait_key;
  io.idle = panel_idle;
  io.send = panel_send;
  io.pause_ticks = panel_pause;
  io.flush_received = panel_flush;
  Rsterm t;
  rsterm_setup(t, g, layout, io);
  const RstermEnd end = rsterm_run(t);
  xc_flush(0);
  if (clean_line() && (end != RstermEnd::F10 || panel.received == 0))
    unexpected("panel",
               "the demonstration did not stream (" + std::to_string(panel.received) + " bytes)");
}

// Answers a message box or a question that waits for a key: N.
void no_key() { keyboard_type('N'); }

}  // namespace

int main() {
  const char* env = std::getenv("SOAK_SECONDS");
  const int64_t seconds = env && *env ? std::atol(env) : 600;
  // The samples' file, named before the run moves to its own folder.
  std::string csv = WB_BINARY_DIR "/soak-samples.csv";
  if (const char* path = std::getenv("SOAK_SAMPLES"); path && *path) {
    char cwd[4096];
    csv = path[0] == '/' || !getcwd(cwd, sizeof cwd) ? path : std::string(cwd) + "/" + path;
  }
  termios tty_before{};
  const bool tty = isatty(0) && tcgetattr(0, &tty_before) == 0;

  char folder[] = "/tmp/soak-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    std::perror("soak: folder");
    return 1;
  }
  set_program_table_template(WB_BINARY_DIR "/share/workbench/PROG.DBF");
  xc_entr(16);
  xct_link();
  db_init();
  textui_start();
  display_set_backend(nullptr);
  keyboard_reset();
  keyboard_set_starve_handler(no_key);
  settings = Settings{};
  compute_derived_values();
  if (!editor_buffer_make()) return 1;
  WaitSource s;
  s.deadline = sample_deadline;
  s.service = sample_service;
  wait_add(s);
  WaitSource f;
  f.deadline = flood_deadline;
  f.service = flood_service;
  wait_add(f);

  using Op = void (*)();
  const Op ops[] = {op_check,          op_download, op_upload, op_advanced_upload,
                    op_terminal_flood, op_library,  op_panel};
  // Room for every sample first: the soak's own bookkeeping must not grow its RSS as it goes.
  sampler.samples.reserve(size_t(seconds) + 120);
  sampler.start_us = sampler.next_us = clock_now_us();
  take_sample();
  const int64_t end_us = sampler.start_us + seconds * 1'000'000;
  size_t phase = 0, op = 0;
  bool failed_start = false;
  while (clock_now_us() < end_us && !failed_start) {
    // Faults on and off in turn: a clean line, a fault, a clean line, the next fault...
    const Fault& fault = faults()[phase % 2 == 0 ? 0 : 1 + (phase / 2) % (faults().size() - 1)];
    failed_start = !start_controller(fault);
    const int64_t phase_end = std::min(end_us, clock_now_us() + PHASE_SECONDS * 1'000'000);
    while (!failed_start && !ctl.gone && clock_now_us() < phase_end) {
      ops[op++ % (sizeof ops / sizeof ops[0])]();
      tally.operations++;
      if (sampler.warm_us < 0 && op == sizeof ops / sizeof ops[0])
        sampler.warm_us = clock_now_us() - sampler.start_us;
      if (!clean_line()) tally.faulty++;
      take_sample();
    }
    phase++;
  }
  if (ctl.pid > 0) ctlsim_stop(ctl.pid);
  take_sample();

  const int64_t run_us = clock_now_us() - sampler.start_us;
  const int64_t warm = std::max<int64_t>(sampler.warm_us, 0);
  const int64_t window = std::min<int64_t>(MINUTE_US, (run_us - warm) / 2);
  auto rss = [](const Sample& x) { return x.rss_kb; };
  auto fds = [](const Sample& x) { return long(x.fds); };
  const long rss_first = least(warm, warm + window, rss);
  const long rss_last = least(run_us - window, run_us + 1, rss);
  const long fds_first = least(warm, warm + window, fds);
  const long fds_last = least(run_us - window, run_us + 1, fds);
  if (FILE* out = std::fopen(csv.c_str(), "w")) {
    std::fputs("seconds,rss_kb,fds,cpu_seconds,operations,line\n", out);
    for (const Sample& x : sampler.samples)
      std::fprintf(out, "%.1f,%ld,%d,%.2f,%ld,%s\n", double(x.at_us) / 1e6, x.rss_kb, x.fds,
                   x.cpu_s, x.operations, x.line);
    std::fclose(out);
  }
  bool broken = false;
  if (tty) {
    termios tty_after{};
    broken =
        tcgetattr(0, &tty_after) != 0 || std::memcmp(&tty_before, &tty_after, sizeof tty_after);
  }
  std::printf(
      "soak: %.0f s, first minute: rss %ld kB, %ld fds; last minute: rss %ld kB, %ld fds; "
      "cpu %.1f s; samples in %s\n",
      double(run_us) / 1e6, rss_first, fds_first, rss_last, fds_last,
      sampler.samples.empty() ? 0.0 : sampler.samples.back().cpu_s, csv.c_str());
  if (tally.unexpected)
    std::printf("soak: %ld results were not the expected ones\n", tally.unexpected);
  if (broken) std::printf("soak: the terminal was left changed\n");
  std::printf("soak: %ld operations, %ld faults injected, rss %+ld kB, fds %+ld\n",
              tally.operations, tally.faulty, rss_last - rss_first, fds_last - fds_first);
  textui_end();
  xc_exit();
  std::string rm = std::string("rm -rf ") + folder;
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "soak: %s was not removed\n", folder);
  const bool held = !failed_start && tally.unexpected == 0 && !broken &&
                    rss_last - rss_first <= RSS_BOUND_KB && fds_last - fds_first <= 0;
  return held ? 0 : 1;
}
