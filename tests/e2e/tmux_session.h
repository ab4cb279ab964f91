// The end-to-end tests' terminal: a program run in a tmux pane of its own server, keys sent by
// their tmux names, and the screen read back with `capture-pane -p -e` as cells of a character
// and a DOS attribute, so that a test can check what a person at the terminal would see.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct PaneCell;
using Pane = std::vector<std::vector<PaneCell>>;

// `s` in single quotes for sh.
std::string shell_quote(const std::string& s);

// Runs `cmd` under sh with stderr joined to stdout; returns the output, `status` as from pclose.
std::string run_command(const std::string& cmd, int* status = nullptr);

bool have_tmux();

// The string that terminfo gives terminal type `term` for capability `cap` ("" when none).
std::string terminal_capability(const std::string& term, const std::string& cap);

// One tmux server of our own (socket and files in /tmp, all removed with the object), with
// no escape-time so that ESC reaches the program at once, and remain-on-exit so that the pane
// can be read after the program has ended.
class TmuxSession {
 public:
  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts `command` in an 80 x 25 pane of terminal type `term`, in folder `dir` when given.
  // With `record_status` it runs under sh, which writes the exit status for exit_status()
  // (tmux's own record of it is not always ready when the pane is seen dead); without it the
  // program is the pane's own process.
  bool start(const std::string& term, const std::string& command, const std::string& dir = "",
             bool record_status = true);
  void send(const std::string& key, bool literal = false);
  // Pastes `text` as a terminal does when the program asked for bracketed paste: tmux marks the
  // paste and sends each line end as CR.
  void paste(const std::string& text);
  // The pane's text; with `escapes` its colours too, and every row whole (trailing blanks kept).
  std::string capture(bool escapes = false);
  // The pane as cells, every row as wide as the pane: cells that tmux leaves out (erased, in the
  // terminal's default colours) are blanks with attribute 7.
  Pane screen();
  void resize(int cols, int rows);
  // A tmux format such as "#{pane_dead}" expanded for the pane.
  std::string format(const std::string& f);
  // Polls the pane until `ok` holds for its text, or `timeout_ms` pass.
  bool wait_for(const std::function<bool(const std::string&)>& ok, bool escapes = false,
                int timeout_ms = 10000);
  bool wait_for_text(const std::string& text, int timeout_ms = 10000);
  // Waits for the program (and the sh around it) to end.
  bool wait_until_dead(int timeout_ms = 10000);
  // What sh recorded as the exit status ("" when nothing was recorded).
  std::string exit_status() const;
  // Every byte the program has written to the terminal so far, from its very first.
  std::string output() const;

 private:
  std::string base() const;
  std::string socket_, conf_, status_file_, output_file_, socket_path_, paste_file_;
};

// The pane's text and colours, one cell per character. Colours are DOS attributes: background
// * 16 + foreground, a bright (or bold) foreground + 8; reverse video swaps the two colours, as
// a monochrome terminal shows black on white.
struct PaneCell {
  std::string ch;  // UTF-8
  int attr = 0x07;
};

Pane parse_pane(const std::string& capture);
// Line `row` of a plain capture ("" beyond its end).
std::string capture_line(const std::string& capture, int row);
const PaneCell* pane_cell(const Pane& pane, int row, int col);  // nullptr off the pane
// The attributes of `n` cells of `row` from `col` (-1 for a cell off the pane).
std::vector<int> pane_attrs(const Pane& pane, int row, int col, int n);
// `n` cells of `row` from `col`, as UTF-8 (cells off the pane are left out).
std::string pane_text(const Pane& pane, int row, int col, int n);

// One cell as it should be: its character and attribute.
struct CellExpect {
  int row, col;
  const char* ch;
  int attr;
};
// A gtest failure for every cell that differs, naming its row and column.
void expect_cells(const Pane& pane, const std::vector<CellExpect>& cells);
