// The download loop.
#include "link/download.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/edit_buffer.h"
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

bool pause_after(const uint8_t* copy, size_t i) {
  if (i < 2 || (copy[i] != ' ' && copy[i] != '\r')) return false;
  if (std::toupper(copy[i - 2]) != 'X') return false;
  int second = std::toupper(copy[i - 1]);
  return second == 'E' || second == 'T' || second == 'D';
}

void download(EditBuffer* eb, uint8_t* work, size_t work_size) {
  int ok = port_check(0);
  if (!ask_yes_no(message_lines[ok ? MSG_ASK_DOWNLOAD : MSG_ASK_DOWNLOAD_ANYWAY])) return;
  // The program as typed: breaks the editor made for the screen only are no part of it.
  const size_t length = work_size > 0 ? edit_buffer_text_as_typed(eb, work, work_size - 1) : 0;
  if (work_size > 0) work[length] = END_OF_TEXT;
  for (size_t i = 0; i < length; i++)
    if (work[i] == SOFT_LINE_END || work[i] == HARD_LINE_END) work[i] = '\r';

  ProgressBox box = progress_box_open("    % Downloaded.         Bytes Downloaded.", 0x70);
  show_status_entry(MSG_TRANSFER_STATUS);
  if (box.window >= 0) select_window(box.window);
  long sent = 0, lines_sent = 0;
  long lines = 0;
  for (size_t i = 0; i < length; i++) lines += work[i] == '\r';
  if (length > 0 && work[length - 1] != '\r') lines++;
  bool in_comment = false, line_failed = false, stop = false, stopped = false;
  std::vector<int> typed;  // keys other than Esc, given back to the editor afterwards
  for (size_t i = 0; i < length; i++) {
    uint8_t b = work[i];
    in_comment = (in_comment || b == ';') && b != '\r';
    if (!in_comment) {
      if (xc_putc(current_port, b) != 0 && xc_probe(current_port) != 0) {
        line_failed = true;
        break;
      }
      sent++;
      if (pause_after(work, i)) xct_pend(9);
    }
    double examined = double(i + 1);
    int percent = int(examined * 100 / double(length + 1));
    if (percent > 100) percent = 100;
    if (box.window >= 0) {
      print_number(1, 23, sent, "######");
      print_number(1, 4, percent, "####");
    }
    // A long program on a slow line takes many minutes: Esc stops it, but only at the end of
    // a line, so that the controller never runs a command cut off in the middle.
    while (key_waiting()) {
      const int key = read_key();
      if (key == KEY_ESC)
        stop = true;
      else
        typed.push_back(key);
    }
    if (b == '\r') {
      lines_sent++;
      if (stop && i + 1 < length) {
        stopped = true;
        break;
      }
    }
  }
  if (!line_failed) {
    xct_pend(2);
    xc_putc(current_port, '\r');
    xct_pend(2);
    xc_flush(current_port);
  }
  progress_box_close(box);
  text_top(eb);
  if (line_failed) {
    report_lost_line();
  } else if (stopped) {
    char status[128];
    std::snprintf(status, sizeof status,
                  "The controller holds only part of the program: %ld of %ld lines.", lines_sent,
                  lines);
    message_box("Download stopped at the end of a line.", status);
  }
  for (int key : typed) push_key(key);
}
