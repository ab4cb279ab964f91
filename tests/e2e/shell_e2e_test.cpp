// End to end in tmux: `workbench --demo` started in an empty folder, driven as a person would
// drive it, and its screen read back with `capture-pane -p -e`: the main screen (title, bar with
// its hot letters, shaded background, status line), a product chosen in PRODUCTS, the Set-Up
// form and its port check against the demo's virtual controller, and Quit: exit status 0, the
// terminal given back, the controller gone and SETUP.DBF written. A second run in the same
// folder shows the product read back from SETUP.DBF.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/e2e/workbench_e2e.h"

namespace {

namespace fs = std::filesystem;

const char* const SHADE = "\xe2\x96\x92";  // ▒, the background's fill
const char* const CHECK = "\xe2\x88\x9a";  // √, the radio mark

std::set<std::string> folder_entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

// Processes below `root` whose name is `name`, found through /proc.
std::vector<pid_t> descendants_named(pid_t root, const std::string& name) {
  struct Proc {
    pid_t pid, parent;
    std::string comm;
  };
  std::vector<Proc> procs;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
    std::string base = e.path().filename().string();
    if (base.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = whole_file(e.path() / "stat");
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t parent;
    if (!(rest >> state >> parent)) continue;
    procs.push_back({pid_t(std::stoi(base)), parent, stat.substr(open + 1, close - open - 1)});
  }
  std::vector<pid_t> found, frontier = {root};
  while (!frontier.empty()) {
    pid_t p = frontier.back();
    frontier.pop_back();
    for (const Proc& q : procs)
      if (q.parent == p) {
        frontier.push_back(q.pid);
        if (q.comm == name) found.push_back(q.pid);
      }
  }
  return found;
}

// A process that has ended, reaped or not.
bool process_gone(pid_t pid) {
  std::string stat = whole_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return stat.empty() || close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// The bar's entries: name, and the column of its initial (the hot letter).
struct BarEntry {
  const char* name;
  int col;
};
const BarEntry BAR[] = {{"Product", 2}, {"Editor", 13},          {"Terminal Emulator", 23},
                        {"Set-Up", 44}, {"KT610 Simulator", 54}, {"Quit", 74}};
const char* const BAR_TEXT =
    "  Product    Editor    Terminal Emulator    Set-Up    KT610 Simulator     Quit  ";

// The main screen's attributes on a colour display and on a monochrome one (a terminal without
// colours, or NO_COLOR set).
struct Scheme {
  const char* name;
  int title;       // black on cyan / black on white
  int bar, hot;    // blue on white, red hot letters / grey on black, bright white letters
  int lit;         // bright white on blue / black on white: the current bar entry
  int background;  // the shade, grey on blue / grey on black
  int status;      // black on white
};
const Scheme COLOUR = {"colour", 0x30, 0x71, 0x74, 0x1F, 0x17, 0x70};
const Scheme MONO = {"monochrome", 0x70, 0x07, 0x0F, 0x70, 0x07, 0x70};

// Row 0: the title line across the whole row.
void expect_title(const Pane& pane, const std::string& title, const Scheme& scheme = COLOUR) {
  SCOPED_TRACE("title line");
  EXPECT_EQ(pane_text(pane, 0, 0, 80), padded(title, 80));
  EXPECT_EQ(pane_attrs(pane, 0, 0, 80), std::vector<int>(80, scheme.title));
}

// Row 1: the bar with its hot letters, and the current entry's name lit.
void expect_bar(const Pane& pane, int current, const Scheme& scheme = COLOUR) {
  SCOPED_TRACE("bar, current entry " + std::string(BAR[current].name));
  EXPECT_EQ(pane_text(pane, 1, 0, 80), BAR_TEXT);
  std::vector<int> attr(80, scheme.bar);
  for (const BarEntry& e : BAR) attr[size_t(e.col)] = scheme.hot;
  const BarEntry& lit = BAR[current];
  for (size_t i = 0; lit.name[i]; i++) attr[size_t(lit.col) + i] = scheme.lit;
  EXPECT_EQ(pane_attrs(pane, 1, 0, 80), attr);
}

// Rows 2-23 outside the rectangle [top, bottom] x [left, right]: the shaded background (so
// nothing of a closed window or its shadow is left there).
void expect_background(const Pane& pane, int top = -1, int bottom = -1, int left = -1,
                       int right = -1, const Scheme& scheme = COLOUR) {
  SCOPED_TRACE("background");
  int wrong = 0;
  for (int row = 2; row <= 23; row++)
    for (int col = 0; col < 80; col++) {
      if (row >= top && row <= bottom && col >= left && col <= right) continue;
      const PaneCell* c = pane_cell(pane, row, col);
      if (c && c->ch == SHADE && c->attr == scheme.background) continue;
      if (++wrong <= 5)
        ADD_FAILURE() << "at " << row << "," << col << ": "
                      << (c ? "'" + c->ch + "' attr " + std::to_string(c->attr) : "no cell");
    }
  EXPECT_EQ(wrong, 0) << "cells of the background not as drawn";
}

// Row 24: the status line showing `text`.
void expect_status(const Pane& pane, const std::string& text, const Scheme& scheme = COLOUR) {
  SCOPED_TRACE("status line");
  EXPECT_EQ(pane_text(pane, 24, 0, 80), padded(text, 80));
  EXPECT_EQ(pane_attrs(pane, 24, 0, 80), std::vector<int>(80, scheme.status));
}

// The Set-Up form at rows 3-21, columns 26-53, black on white, with the current item's label in
// white on black and its value in bright white on black.
std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

std::string form_line(int row) {
  const std::string v2 = "\xe2\x95\x91", h2 = "\xe2\x95\x90", h1 = "\xe2\x94\x80";  // ║ ═ ─
  static const char* const items[8] = {
      "   EDITOR SIZE   \xe2\x94\x82   32K  ", "    BAUD RATE    \xe2\x94\x82  9600  ",
      "    DATA BITS    \xe2\x94\x82   8    ", "    PARITY       \xe2\x94\x82  NONE  ",
      "    STOP BITS    \xe2\x94\x82   1    ", "    COM1/COM2    \xe2\x94\x82  COM1  ",
      "  DEVICE ADDRESS \xe2\x94\x82   1    ", "        CHECK OUT         "};
  if (row == 0) return "\xe2\x95\x94" + repeat(h2, 26) + "\xe2\x95\x97";  // ╔═╗
  if (row == 1) return v2 + "          SET-UP          " + v2;
  if (row == 2)
    return "\xe2\x95\xa0" + repeat(h2, 17) + "\xe2\x95\xa4" + repeat(h2, 8) +
           "\xe2\x95\xa3";                                                 // ╠═╤═╣
  if (row == 18) return "\xe2\x95\x9a" + repeat(h2, 26) + "\xe2\x95\x9d";  // ╚═╝
  if (row % 2 == 1) return v2 + items[(row - 3) / 2] + v2;
  const char* cross = row == 16 ? "\xe2\x94\xb4" : "\xe2\x94\xbc";  // ┴ above CHECK OUT, else ┼
  return "\xe2\x95\x9f" + repeat(h1, 17) + cross + repeat(h1, 8) + "\xe2\x95\xa2";  // ╟─┼─╢
}

void expect_setup_form(const Pane& pane, int current_item, const Scheme& scheme = COLOUR) {
  SCOPED_TRACE("Set-Up form, current item " + std::to_string(current_item));
  for (int r = 0; r < 19; r++)
    EXPECT_EQ(pane_text(pane, 3 + r, 26, 28), form_line(r)) << "row " << r;
  for (int r = 0; r < 19; r++) {
    std::vector<int> want(28, 0x70);
    if (r == 3 + 2 * current_item) {
      for (int c = 1; c <= 26; c++)  // label, rule, value between the frame's sides
        want[size_t(c)] = current_item == 7 ? 0x07 : c <= 17 ? 0x07 : c == 18 ? 0x70 : 0x0F;
    }
    EXPECT_EQ(pane_attrs(pane, 3 + r, 26, 28), want) << "row " << r;
  }
  // Under it, what COM1 and COM2 stand for (the demo's controllers), the chosen COM1 lit; as
  // wide as the form for paths as short as these.
  for (int port = 0; port < 2; port++) {
    const std::string text = pane_text(pane, 22 + port, 26, 28);
    EXPECT_EQ(text.rfind(" COM" + std::to_string(port + 1) + "  /dev/pts/", 0), 0u) << text;
    EXPECT_EQ(pane_attrs(pane, 22 + port, 26, 28), std::vector<int>(28, port == 0 ? 0x07 : 0x70));
  }
  expect_background(pane, 3, 23, 26, 53, scheme);
}

// The PRODUCTS items' rows (the blank separator is row 8) and which carries the radio mark.
const int PRODUCT_ROWS[] = {3, 4, 5, 6, 7, 9};
void expect_marked_product(const Pane& pane, int marked_row) {
  SCOPED_TRACE("radio marks");
  for (int row : PRODUCT_ROWS) {
    const PaneCell* c = pane_cell(pane, row, 3);
    ASSERT_NE(c, nullptr) << "row " << row;
    EXPECT_EQ(c->ch, row == marked_row ? CHECK : " ") << "row " << row;
  }
}

// What the program wrote last: it left the alternate screen after its last entry to it, and
// showed the cursor after it last hid it (tmux's own record of the cursor is not reliable once
// the pane is dead).
void expect_terminal_restored(TmuxSession& tmux, const std::string& term) {
  const std::string smcup = terminal_capability(term, "smcup"),
                    rmcup = terminal_capability(term, "rmcup"),
                    civis = terminal_capability(term, "civis"),
                    cnorm = terminal_capability(term, "cnorm");
  ASSERT_FALSE(smcup.empty() || rmcup.empty()) << term << " has no alternate screen";
  std::string out = tmux.output();  // the copy of the pane's output may trail a moment
  for (int i = 0; i < 100 && out.rfind(rmcup) + 1 <= out.rfind(smcup) + 1; i++) {
    usleep(20000);
    out = tmux.output();
  }
  ASSERT_NE(out.rfind(smcup), std::string::npos) << "the alternate screen was never used";
  EXPECT_NE(out.rfind(rmcup), std::string::npos);
  EXPECT_GT(out.rfind(rmcup) + 1, out.rfind(smcup) + 1) << "the alternate screen is left on";
  if (!civis.empty() && out.rfind(civis) != std::string::npos) {
    EXPECT_NE(out.rfind(cnorm), std::string::npos) << "the cursor is left hidden";
    EXPECT_GT(out.rfind(cnorm) + 1, out.rfind(civis) + 1) << "the cursor is left hidden";
  }
}

// The terminal type, any environment for the program, and the colours to expect.
struct Display {
  const char* term;
  const char* env;
  const Scheme* scheme;
};

class ShellE2e : public WorkbenchE2e {
 protected:
  ShellE2e() : WorkbenchE2e(WB_WORKBENCH, 1, "title", "shell") {}

  // Starts the demo in the folder and waits for the main screen (title and bar drawn).
  void start(TmuxSession& tmux, const Display& display = {"tmux-256color", "", &COLOUR}) {
    term = display.term;
    std::string command = shell_quote(WB_WORKBENCH) + " --demo";
    if (*display.env) command = std::string("env ") + display.env + " " + command;
    ASSERT_TRUE(tmux.start(term, command, folder.string()));
    ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 0) == trimmed(messages[1]) &&
             capture_line(s, 1) == trimmed(BAR_TEXT) && capture_line(s, 24) == trimmed(messages[2]);
    })) << tmux.capture();
  }

  // Quit from the bar; the program must end by itself with status 0 and give the terminal back.
  void quit(TmuxSession& tmux) {
    tmux.send("Q");
    ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
    EXPECT_EQ(tmux.exit_status(), "0");
    EXPECT_EQ(tmux.format("#{alternate_on}"), "0");  // the shell's own screen is back
    expect_terminal_restored(tmux, term);
    std::string after = tmux.capture();
    EXPECT_EQ(after.find(trimmed(messages[1])), std::string::npos) << after;
    EXPECT_EQ(after.find(SHADE), std::string::npos) << after;
  }

  // workbench copied into bin/ of the folder, with the data files beside it (share/) and a
  // stand-in kt610 running `kt610_script`; the program runs in run/. Answers the copy.
  std::filesystem::path copy_with_simulator(const std::string& kt610_script) {
    namespace fs = std::filesystem;
    fs::create_directories(folder / "bin");
    fs::copy_file(WB_WORKBENCH, folder / "bin" / "workbench");
    fs::create_directory_symlink(fs::path(WB_WORKBENCH).parent_path().parent_path() / "share",
                                 folder / "share");
    fs::create_directory(folder / "run");
    const fs::path kt610 = folder / "bin" / "kt610";
    std::ofstream(kt610) << "#!/bin/sh\n" << kt610_script;
    fs::permissions(kt610, fs::perms::owner_all);
    return folder / "bin" / "workbench";
  }

  std::string term;
};

TEST_F(ShellE2e, DemoFromMainScreenThroughSetUpToQuitAndBack) {
  const std::string setup_dbf = "1 4 1 0 0 1 0 0 0 1 0 0 0";  // Tandem 4 / MDR on COM2
  {
    TmuxSession tmux;
    start(tmux);
    Pane pane = tmux.screen();
    expect_title(pane, messages[1]);
    expect_bar(pane, 0);
    expect_background(pane);
    expect_status(pane, messages[2]);

    // PRODUCTS: two down to Tandem 4 / MDR, Enter marks it, Esc closes the pull-down.
    tmux.send("P");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return s.find(" PRODUCTS ") != std::string::npos &&
             capture_line(s, 24) == trimmed(messages[48]);
    })) << tmux.capture();
    expect_marked_product(tmux.screen(), -1);  // a fresh folder: none chosen
    tmux.send("Down");
    tmux.send("Down");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 24) == trimmed(messages[50]);
    })) << tmux.capture();
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 5).find(CHECK) != std::string::npos;
    })) << tmux.capture();
    pane = tmux.screen();
    expect_marked_product(pane, 5);
    EXPECT_EQ(pane_text(pane, 5, 4, 20), "Tandem 4 / MDR      ");
    expect_cells(pane, {{5, 3, CHECK, 0x07}, {5, 23, " ", 0x07}, {4, 4, "7", 0x70}});
    expect_bar(pane, 0);  // the bar stays lit while the pull-down is open
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return s.find(" PRODUCTS ") == std::string::npos &&
             capture_line(s, 24) == trimmed(messages[2]);
    })) << tmux.capture();
    pane = tmux.screen();
    expect_title(pane, messages[1]);
    expect_bar(pane, 0);
    expect_background(pane);  // the pull-down and its shadow are gone

    // Set-Up: the form on EDITOR SIZE; Up wraps to CHECK OUT.
    tmux.send("S");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return s.find("SET-UP") != std::string::npos && capture_line(s, 24) == trimmed(messages[13]);
    })) << tmux.capture();
    pane = tmux.screen();
    expect_setup_form(pane, 0);
    expect_bar(pane, 3);
    expect_title(pane, messages[1]);
    tmux.send("Up");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 24) == trimmed(messages[20]);
    })) << tmux.capture();
    expect_setup_form(tmux.screen(), 7);

    // CHECK OUT against the demo's controller: the message for a sound line, then the form back
    // as it was, with the status line after the check.
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for_text("RS232c Port Checks Out Fine")) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return s.find("RS232c Port Checks Out Fine") == std::string::npos;
    })) << tmux.capture();
    pane = tmux.screen();
    expect_setup_form(pane, 7);
    expect_status(pane, messages[0]);

    // COM2 is served by the demo too: Up twice to COM1/COM2, Enter, back down to CHECK OUT.
    tmux.send("Up");
    tmux.send("Up");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 24) == trimmed(messages[18]);
    })) << tmux.capture();
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for_text("  COM2  ")) << tmux.capture();
    tmux.send("Down");
    tmux.send("Down");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 24) == trimmed(messages[20]);
    })) << tmux.capture();
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for_text("RS232c Port Checks Out Fine")) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return s.find("RS232c Port Checks Out Fine") == std::string::npos;
    })) << tmux.capture();
    expect_status(tmux.screen(), messages[0]);

    // Esc leaves Set-Up: the main screen as before, the bar on Set-Up.
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return s.find("SET-UP") == std::string::npos && capture_line(s, 24) == trimmed(messages[2]);
    })) << tmux.capture();
    pane = tmux.screen();
    expect_title(pane, messages[1]);
    expect_bar(pane, 3);
    expect_background(pane);
    expect_status(pane, messages[2]);

    // Quit: the virtual controllers end with the program, SETUP.DBF holds the settings and
    // nothing else is left in the folder.
    std::vector<pid_t> controllers =
        descendants_named(pid_t(std::atoi(tmux.format("#{pane_pid}").c_str())), "ctlsim");
    ASSERT_EQ(controllers.size(), 2u) << "the demo's controllers are not running";
    quit(tmux);
    for (pid_t controller : controllers) {
      for (int i = 0; i < 500 && !process_gone(controller); i++) usleep(20000);
      EXPECT_TRUE(process_gone(controller)) << "ctlsim " << controller << " outlived the program";
    }
    EXPECT_EQ(whole_file(folder / "SETUP.DBF"), setup_dbf);
    EXPECT_EQ(folder_entries(folder), std::set<std::string>{"SETUP.DBF"});
  }

  // A second run in the same folder reads the product back from SETUP.DBF.
  {
    TmuxSession tmux;
    start(tmux);
    tmux.send("P");
    ASSERT_TRUE(tmux.wait_for_text(" PRODUCTS ")) << tmux.capture();
    Pane pane = tmux.screen();
    expect_marked_product(pane, 5);
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return s.find(" PRODUCTS ") == std::string::npos;
    })) << tmux.capture();
    quit(tmux);
    EXPECT_EQ(whole_file(folder / "SETUP.DBF"), setup_dbf);
  }
}

// The same screens on an 8-colour terminal and on monochrome ones: the main screen in the
// display's colours, the Set-Up form (the same attributes on both kinds), and Quit.
class ShellDisplayE2e : public ShellE2e, public ::testing::WithParamInterface<Display> {};

TEST_P(ShellDisplayE2e, MainScreenAndSetUpInTheDisplaysColours) {
  const Display& display = GetParam();
  const Scheme& scheme = *display.scheme;
  SCOPED_TRACE(std::string(display.term) + " " + display.env + ": " + scheme.name);
  TmuxSession tmux;
  start(tmux, display);
  Pane pane = tmux.screen();
  expect_title(pane, messages[1], scheme);
  expect_bar(pane, 0, scheme);
  expect_background(pane, -1, -1, -1, -1, scheme);
  expect_status(pane, messages[2], scheme);

  tmux.send("S");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return s.find("SET-UP") != std::string::npos && capture_line(s, 24) == trimmed(messages[13]);
  })) << tmux.capture();
  pane = tmux.screen();
  expect_setup_form(pane, 0, scheme);
  expect_bar(pane, 3, scheme);
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return s.find("SET-UP") == std::string::npos;
  })) << tmux.capture();
  expect_background(tmux.screen(), -1, -1, -1, -1, scheme);
  quit(tmux);
}

INSTANTIATE_TEST_SUITE_P(Displays, ShellDisplayE2e,
                         ::testing::Values(Display{"screen", "", &COLOUR},
                                           Display{"xterm-mono", "", &MONO},
                                           Display{"tmux-256color", "NO_COLOR=1", &MONO}),
                         [](const ::testing::TestParamInfo<Display>& info) {
                           std::string n =
                               std::string(info.param.term) + (*info.param.env ? "_no_color" : "");
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// A port that cannot be opened: CHECK OUT shows the whole failure text in its window and the
// driver's reason, within the status line.
TEST_F(ShellE2e, CheckOutOnAMissingPortShowsTheWholeMessageAndTheReason) {
  TmuxSession tmux;
  const std::string port = "/dev/no-such-wb-port";
  ASSERT_TRUE(
      tmux.start("tmux-256color", shell_quote(WB_WORKBENCH) + " --com1 " + port, folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();
  tmux.send("S");
  ASSERT_TRUE(tmux.wait_for_text("SET-UP")) << tmux.capture();
  tmux.send("Up");
  tmux.send("Enter");
  const std::string reason = "COM1 (" + port + ") does not exist (is the adapter plugged in?)";
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) { return capture_line(s, 24) == reason; }))
      << tmux.capture();
  std::string screen = tmux.capture();
  EXPECT_NE(capture_line(screen, 10).find("   " + trimmed(messages[41]) + " "), std::string::npos)
      << screen;
}

// At 80 x 24, the size of most terminals as they open, the request to enlarge says how to
// leave; Esc leaves with 0 and writes nothing, and the shell's screen is back.
// A run ended without Quit (a kill, a hang-up, the terminal window closed) keeps an editor text
// that nobody saved in a rescue file of the working folder, in the program text format; a text
// kept already, or none, leaves no file.
TEST_F(ShellE2e, ARunEndedWithoutQuitKeepsTheUnsavedTextInARescueFile) {
  namespace fs = std::filesystem;
  const auto rescue_files = [&] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().rfind("workbench-rescue-", 0) == 0)
        found.push_back(e.path());
    return found;
  };
  const struct {
    const char* how;
    bool types;
  } cases[] = {{"SIGTERM", true},
               {"SIGHUP", true},
               {"the window closed", true},
               {"SIGTERM, nothing typed", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    for (const fs::path& old : rescue_files()) fs::remove(old);
    auto tmux = std::make_unique<TmuxSession>();
    ASSERT_TRUE(tmux->start("tmux-256color", shell_quote(WB_WORKBENCH) + " --demo", folder.string(),
                            false));
    ASSERT_TRUE(pass_start_screen(*tmux)) << tmux->capture();
    ASSERT_TRUE(tmux->wait_for_text(trimmed(messages[2]))) << tmux->capture();
    tmux->send("e");
    ASSERT_TRUE(tmux->wait_for_text(" Editor: ")) << tmux->capture();
    if (c.types) {
      tmux->send("1MOVE 1A10", true);
      tmux->send("Enter");
      tmux->send("1G", true);
      ASSERT_TRUE(tmux->wait_for_text("R:2     C:3 ")) << tmux->capture();
    }
    const pid_t pid = std::atoi(tmux->format("#{pane_pid}").c_str());
    ASSERT_GT(pid, 0);
    const std::string how = c.how;
    if (how == "the window closed")
      tmux.reset();  // the pane's terminal goes away under the program
    else
      ::kill(pid, how == "SIGHUP" ? SIGHUP : SIGTERM);
    // Gone, or a zombie nobody reaps once tmux itself has gone.
    const auto gone = [pid] {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      if (!std::getline(stat, line)) return true;
      const size_t state = line.rfind(')') + 2;
      return state < line.size() && line[state] == 'Z';
    };
    for (int i = 0; i < 500 && !gone(); i++) ::usleep(10000);
    EXPECT_TRUE(gone()) << "the program did not end";
    if (tmux) {
      ASSERT_TRUE(tmux->wait_until_dead()) << tmux->capture();
      EXPECT_EQ(tmux->format("#{alternate_on}"), "0");
      expect_terminal_restored(*tmux, "tmux-256color");
      // Said after the terminal is given back, on the shell's own screen.
      const std::string out = tmux->output();
      const size_t said = out.find("the editor's unsaved text is kept in workbench-rescue-");
      EXPECT_EQ(said != std::string::npos, c.types);
      if (said != std::string::npos) {
        EXPECT_GT(said, out.rfind("\x1b[?1049l")) << "on the alternate screen";
      }
    }
    const std::vector<fs::path> kept = rescue_files();
    if (!c.types) {
      EXPECT_TRUE(kept.empty());
      continue;
    }
    ASSERT_EQ(kept.size(), 1u);
    std::ifstream in(kept[0], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "1MOVE 1A10\r\n1G");
  }
  // The next start names the newest of them (the run that kept it may have had no screen
  // left to say so); a key goes on to the main screen.
  std::ofstream(folder / "workbench-rescue-20270101-000000.txt") << "1G";
  std::ofstream(folder / "workbench-rescue-20270102-000000.txt") << "1G";
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color", shell_quote(WB_WORKBENCH) + " --demo", folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text("2 runs that ended without Quit kept their texts; the newest"))
      << tmux.capture();
  EXPECT_NE(tmux.capture().find("workbench-rescue-20270102-000000.txt"), std::string::npos)
      << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();
}

TEST_F(ShellE2e, TheRequestToEnlargeCanBeLeftWithEsc) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color",
                         "sh -c " + shell_quote("sleep 0.5; exec " + shell_quote(WB_WORKBENCH)),
                         folder.string()));
  tmux.resize(80, 24);
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("This terminal is 80 x 24.") != std::string::npos &&
           s.find("Esc or Ctrl-C leaves; nothing is saved.") != std::string::npos;
  })) << tmux.capture();
  tmux.send("q");  // Quit's letter does nothing here
  ::usleep(300000);
  EXPECT_EQ(tmux.format("#{pane_dead}"), "0");
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
  EXPECT_EQ(tmux.exit_status(), "0");
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
  EXPECT_FALSE(std::filesystem::exists(folder / "SETUP.DBF"));
}

// A copy of the program in a folder of its own (cp build/bin/workbench ~/bin): with
// WORKBENCH_DATA naming the data folder it has its start screen and titles; without it, once it
// ends, the shell's screen says which folders it looked in.
TEST_F(ShellE2e, AMovedProgramFindsItsDataOrSaysWhereItLooked) {
  namespace fs = std::filesystem;
  fs::create_directories(folder / "bin");
  fs::create_directories(folder / "run");
  const fs::path copy = folder / "bin" / "workbench";
  fs::copy_file(WB_WORKBENCH, copy);
  const std::string data =
      (fs::path(WB_WORKBENCH).parent_path().parent_path() / "share" / "workbench").string();
  {
    TmuxSession tmux;
    ASSERT_TRUE(
        tmux.start("tmux-256color",
                   "env WORKBENCH_DATA=" + shell_quote(data) + " " + shell_quote(copy.string()),
                   (folder / "run").string()));
    ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 0) == trimmed(messages[1]) &&
             capture_line(s, 24) == trimmed(messages[2]);
    })) << tmux.capture();
    tmux.send("Q");
    ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
  }
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(
      "tmux-256color",
      "sh -c " + shell_quote("env -u WORKBENCH_DATA " + shell_quote(copy.string()) + "; sleep 30"),
      (folder / "run").string(), false));
  // No titles, no start screen: the bar alone; Quit has no end screen either.
  ASSERT_TRUE(tmux.wait_for_text("KT610 Simulator")) << tmux.capture();
  tmux.send("Q");
  ASSERT_TRUE(tmux.wait_for_text("no data files")) << tmux.capture();
  std::string shell = tmux.capture();
  std::erase(shell, '\n');  // the line is wider than the pane
  EXPECT_NE(shell.find("workbench: no data files (MSG.DBF, HELP.DBF, ...) in ., " +
                       (folder / "share" / "workbench").string() + ", "),
            std::string::npos)
      << shell;
  EXPECT_NE(shell.find("or $WORKBENCH_DATA (not set)"), std::string::npos) << shell;
}

// While the simulator has the screen, keys typed at the text terminal are not echoed over it,
// and a line the simulator wrote on the shell's screen is gone once workbench takes the screen
// back: after Quit the shell's screen shows only what was there before.
TEST_F(ShellE2e, AChildOwnsTheScreenAndLeavesNoLineBehind) {
  // As kt610 does: its banner on the terminal, then a line on the shell's screen, then its
  // window until it ends.
  const std::filesystem::path copy = copy_with_simulator(
      "printf '\\033[?1049h\\033[H\\033[2JBANNER'\nsleep 0.5\n"
      "printf '\\033[?1049l'\necho 'kt610: the panel is open'\nsleep 2\n");
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color",
                         "sh -c " + shell_quote("echo before; " + shell_quote(copy.string()) +
                                                "; echo after; sleep 30"),
                         (folder / "run").string(), false));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();
  tmux.send("K");
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for_text("kt610: the panel is open")) << tmux.capture();
  tmux.send("s");
  tmux.send("Up");
  tmux.send("abc", true);
  ::usleep(300000);
  const std::string during = tmux.capture();
  EXPECT_EQ(during.find("abc"), std::string::npos) << during;
  EXPECT_EQ(during.find("^[[A"), std::string::npos) << during;
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[1]), 10000)) << tmux.capture();  // back
  tmux.send("Q");
  ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text("after")) << tmux.capture();
  const std::string shell = tmux.capture();
  EXPECT_EQ(capture_line(shell, 0), "before") << shell;
  EXPECT_EQ(capture_line(shell, 1), "after") << shell;
  EXPECT_EQ(shell.find("kt610:"), std::string::npos) << shell;
}

// The simulator entry with workbench in a folder of its own: a stand-in kt610 that takes its
// time shows the loading text meanwhile; without one, a message box names the missing program.
TEST_F(ShellE2e, TheSimulatorEntryShowsTheLoadingTextOrNamesAMissingProgram) {
  namespace fs = std::filesystem;
  copy_with_simulator("sleep 3\n");
  const fs::path kt610 = folder / "bin" / "kt610";
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color", shell_quote((folder / "bin" / "workbench").string()),
                         (folder / "run").string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();
  tmux.send("K");
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return capture_line(s, 10) == "               Loading KT610 Simulator";
  })) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[1]), 10000)) << tmux.capture();  // back

  fs::remove(kt610);
  tmux.send("K");
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for_text("Cannot start " + kt610.string() + " (not found)."))
      << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return s.find("Cannot start") == std::string::npos &&
           capture_line(s, 0) == trimmed(messages[1]);
  })) << tmux.capture();
}

}  // namespace
