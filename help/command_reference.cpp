// The command reference: the product filter, the list and what its keys do.
#include "help/command_reference.h"

#include <cstdio>
#include <string>
#include <utility>

#include "editor/typing.h"
#include "help/help_viewer.h"
#include "library/pick_list.h"
#include "library/table_open.h"
#include "platform/dbase/db.h"
#include "platform/host/paths.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/popup.h"
#include "services/settings.h"
#include "services/status_line.h"

namespace {

constexpr int LIST_TOP = 5, LIST_LEFT = 6, LIST_BOTTOM = 19, LIST_RIGHT = 75;
constexpr int LIST_ATTR = 0x70;

// The filter hides a record whose column for the chosen product is false; a column that is
// missing, or of another type, hides nothing. The table layer calls a filter without a
// context, so the column it looks at is kept here.
const char* filter_field = nullptr;
int hide_for_product() { return db_field_true(db_field(filter_field)) == 0 ? 1 : 0; }

// A field of the highlighted record without its trailing blanks. A record marked deleted
// shows as a blank row, and gives nothing either.
std::string highlighted_text(const char* field) {
  if (db_recno() == 0 || db_deleted()) return "";
  std::string text = db_field_str(db_field(field));
  trim_trailing_blanks(text.data());
  return text.c_str();
}

void type_command(EditBuffer* eb, const std::string& command) {
  select_window(eb->window);
  for (char ch : command) {
    eb->key = static_cast<unsigned char>(ch);
    if (edit_buffer_type_char(eb) == EDIT_BUFFER_FULL) break;  // its message was shown once
  }
}

}  // namespace

void command_reference(EditBuffer* eb) {
  const std::string file = find_data_file(COMMAND_FILE);
  if (!open_table_and_index(file.c_str(), nullptr, "Cannot Open X Command File!")) return;
  filter_field = nullptr;
  for (int p = PRODUCT_QV; p <= PRODUCT_WT; p++)
    if (settings.product_flags[p]) {
      filter_field = COMMAND_PRODUCT_FIELDS[p];
      break;
    }
  if (filter_field) db_set_filter(hide_for_product);
  show_status_entry(MSG_COMMAND_LIST_STATUS);
  int window = open_window(4, 5, 20, 76, "X COMMANDS", WS_BOX, 0, 0, COLOUR_SET_PLAIN, ' ');
  ShadowSavePtr shadow = window >= 0 ? draw_shadow(window) : nullptr;
  pick_list_fill("ITEM", LIST_TOP, LIST_LEFT, LIST_BOTTOM, LIST_RIGHT, LIST_ATTR);
  int row = LIST_TOP;
  std::string command;
  do {
    set_help_key(0);  // F1 reaches the list as a key
    pick_list_step("ITEM", &row, LIST_TOP, LIST_LEFT, LIST_BOTTOM, LIST_RIGHT, LIST_ATTR);
    if (last_key == KEY_F1) {
      show_help_topic(highlighted_text("HELP").c_str());
    } else if (last_key == KEY_ENTER) {
      command = highlighted_text("COMMAND");
    }
  } while (last_key != KEY_ESC && last_key != KEY_ENTER);
  const bool chosen = last_key == KEY_ENTER;
  if (window >= 0) {
    remove_shadow(window, std::move(shadow));
    close_window(window);
  }
  if (chosen) type_command(eb, command);
  db_close();
  set_help_key(KEY_F1);
}
