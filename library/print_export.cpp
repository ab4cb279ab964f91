// Print, Export and Import.
#include "library/print_export.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "editor/editor_screen.h"
#include "library/recall_save.h"
#include "library/text_file.h"
#include "platform/host/disk.h"
#include "platform/host/path_kind.h"
#include "platform/host/printer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/form.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/help_topics.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/program_name.h"
#include "services/status_line.h"
#include "services/typed_path.h"

namespace {

constexpr int PATH_FIELD_FLAGS = 2176;

// Asked while the printer is not taking bytes: Esc abandons the print, other keys are dropped.
bool esc_stops_print(void*) {
  while (key_waiting())
    if (read_key() == KEY_ESC) return true;
  return false;
}

int window_attr_0x70() { return colour.white * colour.bg; }
int progress_attr() { return colour.white * colour.bg + colour.blink; }

// The path form of Export and Import: its window (with the shadow) under `title`, the label,
// what `show_more` adds, and the path field read once with the form key traps. Returns the
// path typed, or nullopt when the form did not end with Enter (or no window opened).
template <typename More>
std::optional<std::string> ask_for_path(const char* title, int bottom, int status_entry,
                                        More show_more) {
  char field[TYPED_PATH_MAX + 1];
  std::memset(field, ' ', TYPED_PATH_MAX);
  field[TYPED_PATH_MAX] = 0;
  const int w = open_window(6, 5, bottom, 76, title, WS_FORM_BOX, 0, 0, COLOUR_SET_PLAIN, ' ');
  if (w < 0) return std::nullopt;
  ShadowSavePtr shadow = draw_shadow(w);
  print_at(1, 2, "Path/File Name:", window_attr_0x70());
  show_more();
  trap_form_keys();
  last_key = 0;
  read_field(1, 18, field, std::string(TYPED_PATH_MAX, 'x').c_str(), message_lines[status_entry],
             nullptr, colour.white, window_attr_0x70(), PATH_FIELD_FLAGS, TYPED_PATH_SHOWN);
  release_form_keys();
  remove_shadow(w, std::move(shadow));
  close_window(w);
  if (last_key != KEY_ENTER) return std::nullopt;
  return typed_path(field);
}

}  // namespace

std::string printer_listing() {
  std::string out = "Program Name: ";
  out += current_program_name;
  out += "\n\n\r";
  out += "Program Text: ";
  out += "\n\n\r";
  const EditBuffer* eb = editor_buffer();
  if (eb) {
    // The text as typed through its end-of-text byte; a soft line end goes as LF, as hard
    // ones do, and a break for the screen only is no byte of the program.
    std::string typed(size_t(eb->length) + 1, '\0');
    const size_t n =
        edit_buffer_text_as_typed(eb, reinterpret_cast<uint8_t*>(typed.data()), typed.size());
    typed.resize(n);
    for (char c : typed) out += uint8_t(c) == SOFT_LINE_END ? char(HARD_LINE_END) : c;
    out += char(END_OF_TEXT);
  }
  out += "\r\f\r";
  return out;
}

int print_program() {
  if (printer_status() != PRINTER_READY) {
    const std::string text = PRINTER_NOT_READY_TEXT + ("\n" + printer_problem());
    message_box(text.c_str(), message_lines[MSG_BOX_STATUS]);
    return 128;
  }
  ScreenCopyPtr copy = save_screen();
  ProgressBox box = progress_box_open("Printing program......", progress_attr());
  show_status(PRINTING_ESC_STOPS_TEXT);
  const std::string listing = printer_listing();
  printer_set_abort(esc_stops_print, nullptr);
  const int sent = printer_write(listing.data(), listing.size());
  printer_set_abort(nullptr, nullptr);
  const bool printed = printer_flush() == 0 && sent == 0;
  progress_box_close(box);
  restore_screen(std::move(copy));
  if (sent == PRINTER_ABANDONED) return 128;  // the user stopped it: nothing to report
  // A printer that could be started but then failed must not look like a finished listing.
  if (!printed) message_box(PRINTER_NOT_READY_TEXT, message_lines[MSG_BOX_STATUS]);
  return 128;
}

int export_program() {
  ScreenCopyPtr copy = save_screen();
  set_help_topic(HELP_SCREEN_EXPORT);
  const std::optional<std::string> typed =
      ask_for_path("EXPORT PROGRAM", 12, MSG_EXPORT_FIELD_HELP, [] {
        // Before a path is known the window shows the room in the current folder; the write
        // itself measures the folder that will hold the file.
        const int64_t free_bytes = free_disk_space(".");
        print_at(3, 2, "File size:        bytes  Free disk space:            bytes",
                 window_attr_0x70());
        const EditBuffer* eb = editor_buffer();
        print_number(3, 13, eb ? eb->length : 0, "######");
        print_number(3, 44, free_bytes < 0 ? 0 : free_bytes, "##########");
      });
  if (typed) {
    const std::string& path = *typed;
    const PathKind kind = path.empty() ? PATH_NO_FOLDER : path_kind(path.c_str());
    const std::string problem = path.empty() ? "" : path_write_problem(path.c_str(), kind);
    if (path.empty()) {
      message_box("Cannot Export File", message_lines[MSG_CANNOT_STATUS]);
    } else if (!problem.empty()) {
      // A folder, a device, a link to nothing, a missing folder, a read-only file or a path
      // too long for the system: say which, at once.
      message_box(("Cannot Export File\n" + problem).c_str(), message_lines[MSG_CANNOT_STATUS]);
    } else if (kind == PATH_NEW) {
      write_text_file(path.c_str(), "Exporting program......", "Cannot Export File");
    } else {
      char question[64];
      std::snprintf(question, sizeof question, "%s", REPLACE_QUESTION);
      if (ask_yes_no(question))
        write_text_file(path.c_str(), "Exporting program......", "Cannot Export File");
    }
  }
  restore_screen(std::move(copy));
  return 0;
}

int import_program() {
  ScreenCopyPtr copy = save_screen();
  set_help_topic(HELP_SCREEN_IMPORT);
  const std::optional<std::string> typed =
      ask_for_path("IMPORT PROGRAM", 10, MSG_IMPORT_FIELD_HELP, [] {});
  restore_screen(std::move(copy));
  if (!typed) return 0;
  const std::string& path = *typed;
  const std::string problem =
      path.empty() ? "" : path_kind_problem(path.c_str(), path_kind(path.c_str()));
  if (!problem.empty()) {
    message_box(("Cannot Import File\n" + problem).c_str(), message_lines[MSG_CANNOT_STATUS]);
    return 0;
  }
  return read_text_file(path.c_str(), "Importing program......", "Cannot Import File", TEXT_REPLACE)
             ? 16
             : 0;
}
