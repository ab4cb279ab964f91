/*
 * Shows the boxed program list over a saved screen and steps through it until Enter or Esc, then
 * puts the screen back. The choice travels as the table's current record, so the table must be
 * open beforehand and stay open while the caller reads the record's fields.
 */
#include "library/program_choice.h"

#include <utility>

#include "library/pick_list.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen_copy.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/status_line.h"

namespace {
// The inside of the window opened at rows 4 to 18, columns 27 to 58: 13 rows of 30 columns.
constexpr int LIST_TOP = 5, LIST_LEFT = 28, LIST_BOTTOM = 17, LIST_RIGHT = 57;
}

bool choose_program(const char* title, const char* help_topic) {
  const int attr = colour.white * colour.bg;
  ScreenCopyPtr copy = save_screen();
  const int w = open_window(4, 27, 18, 58, title, WS_BOX, 0, 0, COLOUR_SET_PLAIN, ' ');
  ShadowSavePtr shadow = draw_shadow(w);
  set_help_topic(help_topic);
  pick_list_fill("ITEM", LIST_TOP, LIST_LEFT, LIST_BOTTOM, LIST_RIGHT, attr);
  show_status_entry(MSG_PICK_PROGRAM_STATUS);
  int row = LIST_TOP;
  do {
    pick_list_step("ITEM", &row, LIST_TOP, LIST_LEFT, LIST_BOTTOM, LIST_RIGHT, attr);
  } while (last_key != KEY_ESC && last_key != KEY_ENTER);
  remove_shadow(w, std::move(shadow));
  if (w >= 0) close_window(w);
  restore_screen(std::move(copy));
  return last_key == KEY_ENTER;
}
