// The download loop.
#include "link/download.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/editor_screen.h"
#include "link/line_lost.h"
#include "link/port_check.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/status_line.h"

// Looks back from the byte after the command, so i must be at least 2. In "xt\r" the CR at i = 2
// finds 'x' and 't', and letter case does not matter.
bool pause_after(const uint8_t* copy, size_t i) {
  if (i < 2 || (copy[i] != ' ' && copy[i] != '\r')) return false;
  if (std::toupper(copy[i - 2]) != 'X') return false;
  int second = std::toupper(copy[i - 1]);
  return second == 'E' || second == 'T' || second == 'D';
}

// One byte of work is held back for END_OF_TEXT, which the returned length does not count. With
// work_size 0 nothing is written and the length is 0.
size_t download_prepare(EditBuffer* eb, uint8_t* work, size_t work_size) {
  // The program as typed: breaks the editor made for the screen only are no part of it.
  const size_t length = work_size > 0 ? edit_buffer_text_as_typed(eb, work, work_size - 1) : 0;
  if (work_size > 0) work[length] = END_OF_TEXT;
  for (size_t i = 0; i < length; i++)
    if (work[i] == SOFT_LINE_END || work[i] == HARD_LINE_END) work[i] = '\r';
  return length;
}

DownloadResult download_send(const uint8_t* work, size_t length, DownloadProgress progress,
                             std::vector<int>* typed) {
  DownloadResult r;
  for (size_t i = 0; i < length; i++) r.lines += work[i] == '\r';
  if (length > 0 && work[length - 1] != '\r') r.lines++;
  bool in_comment = false, stop = false;
  for (size_t i = 0; i < length; i++) {
    uint8_t b = work[i];
    in_comment = in_remark(in_comment, b);
    if (!in_comment) {
      if (xc_putc(current_port, b) != 0 && line_lost()) {
        r.line_failed = true;
        break;
      }
      r.sent++;
      if (pause_after(work, i)) xct_pend(9);
    }
    double examined = double(i + 1);
    int percent = int(examined * 100 / double(length + 1));
    if (percent > 100) percent = 100;
    if (progress) progress(r.sent, percent);
    // A long program on a slow line takes many minutes: Esc stops it, but only at the end of
    // a line, so that the controller never runs a command cut off in the middle.
    while (key_waiting()) {
      const int key = read_key();
      if (key == KEY_ESC)
        stop = true;
      else if (typed)
        typed->push_back(key);
    }
    if (b == '\r') {
      r.lines_sent++;
      if (stop && i + 1 < length) {
        r.stopped = true;
        break;
      }
    }
  }
  if (!r.line_failed) {
    xct_pend(2);
    xc_putc(current_port, '\r');
    xct_pend(2);
    xc_flush(current_port);
    r.line_failed = line_lost();
  }
  return r;
}

namespace {
// The progress function is a plain function the transfer calls: it finds its box here.
int progress_window = -1;
void show_progress(long sent, int percent) {
  if (progress_window < 0) return;
  print_number(1, 23, sent, "######");
  print_number(1, 4, percent, "####");
}
}  // namespace

void download(EditBuffer* eb, uint8_t* work, size_t work_size) {
  int ok = port_check(0);
  if (!ask_yes_no(message_lines[ok ? MSG_ASK_DOWNLOAD : MSG_ASK_DOWNLOAD_ANYWAY])) return;
  const size_t length = download_prepare(eb, work, work_size);

  ProgressBox box = progress_box_open("    % Downloaded.         Bytes Downloaded.", 0x70);
  show_status_entry(MSG_TRANSFER_STATUS);
  if (box.window >= 0) select_window(box.window);
  std::vector<int> typed;  // keys other than Esc, given back to the editor afterwards
  progress_window = box.window;
  const DownloadResult r = download_send(work, length, show_progress, &typed);
  progress_window = -1;
  progress_box_close(box);
  text_top(eb);
  if (!r.line_failed && !r.stopped) editor_text_kept();  // the controller holds it
  if (r.line_failed) {
    report_lost_line(kept_lines(r.lines_sent, r.lines));
  } else if (r.stopped) {
    char status[128];
    std::snprintf(status, sizeof status,
                  "The controller holds only part of the program: %ld of %ld lines.", r.lines_sent,
                  r.lines);
    message_box("Download stopped at the end of a line.", status);
  }
  for (int key : typed) push_key(key);
}
