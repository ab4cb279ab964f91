// The editor on the real terminal, for driving it by hand or from tmux: editor_run in the
// editor's window (rows 3-23), a status row above it with the cursor's line, column, byte
// position and mode, and Esc to leave. Options:
//   --width 80|160      line width (default 80)
//   --capacity N        buffer size (default 16384)
//   --load FILE         bytes appended to the text first, as a transfer would
//   --save FILE         the text (its raw bytes) written there on leaving
//   --marks             line-end marks shown from the start
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/draw.h"
#include "editor/edit_buffer.h"
#include "editor/editor_run.h"
#include "editor/editor_window.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/terminal.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"

namespace {

int status_window = -1;

int show_status(EditBuffer* eb) {
  char line[81];
  std::snprintf(line, sizeof line, " Line %-5d Column %-4d Byte %-6u of %-6u %-9s  Esc leaves",
                eb->cursor_line + 1, eb->cursor_column + 1, unsigned(eb->cursor_offset) + 1,
                unsigned(eb->length), eb->insert_mode ? "Insert" : "Overwrite");
  std::string text = line;
  text.resize(80, ' ');
  print_in(status_window, 0, 0, text.c_str());
  select_window(eb->window);
  place_window_cursor(eb);
  return 0;
}

void lost_terminal() {
  terminal_close();
  std::fprintf(stderr, "editor_harness: the terminal went away\n");
  std::_Exit(1);
}

int usage() {
  std::fprintf(stderr,
               "usage: editor_harness [--width 80|160] [--capacity N] [--load FILE] [--save FILE] "
               "[--marks]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 80, capacity = 16384;
  const char *load = nullptr, *save = nullptr;
  bool marks = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--width" && has_value)
      width = std::atoi(argv[++i]);
    else if (a == "--capacity" && has_value)
      capacity = std::atoi(argv[++i]);
    else if (a == "--load" && has_value)
      load = argv[++i];
    else if (a == "--save" && has_value)
      save = argv[++i];
    else if (a == "--marks")
      marks = true;
    else
      return usage();
  }
  if ((width != 80 && width != 160) || capacity < 16 || capacity > MAX_EDIT_CAPACITY)
    return usage();

  std::string error;
  if (!terminal_open(&error)) {
    std::fprintf(stderr, "editor_harness: %s\n", error.c_str());
    return 1;
  }
  xct_link();
  display_set_backend(terminal_backend());
  keyboard_attach_terminal(terminal_input_fd(), terminal_read);
  keyboard_set_starve_handler(lost_terminal);
  textui_start();

  int title = open_window(0, 0, 0, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
  print_in(title, 0, 30, "Editor harness");
  status_window = open_window(1, 0, 2, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_PLAIN, ' ');
  EditorPtr editor = make_editor(3, 0, 23, 79, capacity, nullptr, 9, width);
  EditBuffer* eb = editor.get();
  if (!eb) {
    textui_end();
    std::fprintf(stderr, "editor_harness: the editor could not be made\n");
    return 1;
  }
  edit_buffer_clear(eb);
  if (load) {
    if (FILE* f = std::fopen(load, "rb")) {
      for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f))
        if (edit_buffer_append(eb, c) == EDIT_BUFFER_FULL) break;
      std::fclose(f);
    }
  }
  text_top(eb);
  eb->show_marks = marks;
  eb->insert_mode = 1;
  redraw_window(eb);
  before_key_hook = show_status;
  editor_run(eb);
  before_key_hook = nullptr;

  int result = 0;
  if (save) {
    FILE* f = std::fopen(save, "wb");
    if (!f || std::fwrite(eb->text(), 1, eb->length, f) != eb->length) result = 1;
    if (f) std::fclose(f);
  }
  editor.reset();
  keyboard_detach_terminal();
  textui_end();
  return result;
}
