// The help viewer's files, its pages and the HELP SCREEN window.
#include "help/help_viewer.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "help/help_index.h"
#include "help/help_text.h"
#include "platform/host/regular_file.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen.h"
#include "platform/textui/screen_copy.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/status_line.h"

namespace {

constexpr int HELP_MONO_COLOUR_SET = 3;  // black on white on a monochrome display

// The help text file stays open from start-up to the end, its index in memory: program-wide.
FILE* help_file = nullptr;
HelpIndex help_index;

// The viewer's prompts go to the status line, unless the window covers it (the full-screen
// start and end screens, whose texts say which keys leave them).
void show_prompt(int window, int entry) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (window_bounds(window, &top, &left, &bottom, &right) == 0 && bottom >= SCREEN_ROWS - 1) return;
  show_status_entry(entry);
}

// Enter or Esc; every other key (F1 among them) is ignored.
int wait_enter_or_esc() {
  for (;;) {
    int key = read_key();
    if (key == KEY_ENTER || key == KEY_ESC) return key;
  }
}

}  // namespace

int help_open(const char* text_file, const char* index_file) {
  help_close();
  // Regular files only, opened without waiting: a FIFO of that name would hold start-up.
  help_file = fopen_regular(text_file);
  if (!help_file) return -1;
  FILE* index = fopen_regular(index_file);
  if (!index) return -2;
  help_index_read(index, &help_index);
  return std::fclose(index) == 0 ? 0 : -3;
}

void help_close() {
  if (help_file) std::fclose(help_file);
  help_file = nullptr;
  help_index.loaded = 0;
  help_index.count = 0;
}

int help_find(char* topic) {
  for (char* p = topic; *p; p++) *p = char(std::toupper(static_cast<unsigned char>(*p)));
  int32_t offset = help_index_find(help_index, topic);
  if (offset < 0 || !help_file) return 0;
  if (std::fseek(help_file, long(offset), SEEK_SET) != 0) return 0;
  // A text file cut short leaves the index pointing past its end: no topic, not a blank page.
  const int first = std::fgetc(help_file);
  if (first == EOF) return 0;
  std::ungetc(first, help_file);
  return 1;
}

void help_show(int window) {
  const int height = window_inner_rows(window);
  // Inside the viewer F1 is an ordinary key: with no topic named, read_key returns it.
  const std::string topic = help_topic();
  set_help_topic(nullptr);
  HelpLayout layout;
  help_layout_start(layout, help_file, window_inner_cols(window));
  int row = 0;
  std::string text;
  while (help_layout_next(layout, &text)) {
    print_in(window, row, 1, text.c_str());
    row++;
    if (row < height - 1) continue;
    show_prompt(window, MSG_HELP_STATUS);
    if (wait_enter_or_esc() == KEY_ESC) {
      last_key = KEY_ESC;
      set_help_topic(topic.c_str());
      return;
    }
    clear_window(window);
    row = 0;
  }
  print_in(window, row, 1, text.c_str());
  show_prompt(window, MSG_HELP_END_STATUS);
  last_key = wait_enter_or_esc();
  set_help_topic(topic.c_str());
}

void show_help_topic(const char* topic) {
  char key[HELP_KEY_SIZE * 2];
  std::snprintf(key, sizeof key, "%s", topic ? topic : "");
  ScreenCopyPtr screen = save_screen();
  int window = open_window(3, 4, 21, 76, "HELP SCREEN", WS_SCREEN_BOX, 0, 0,
                           colour_display ? COLOUR_SET_PLAIN : HELP_MONO_COLOUR_SET, ' ');
  if (window >= 0) {
    ShadowSavePtr shadow = draw_shadow(window);
    for (;;) {
      if (!help_find(key)) {
        show_status_entry(MSG_HELP_NOT_FOUND);
        read_key();
        break;
      }
      help_show(window);
      clear_window(window);
      if (last_key != KEY_ENTER) break;
    }
    remove_shadow(window, std::move(shadow));
    close_window(window);
  }
  restore_screen(std::move(screen));
  last_key = 0;
}

void context_help() {
  const std::string topic = help_topic();
  show_help_topic(topic.c_str());
}
