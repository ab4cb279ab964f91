// Start-up and Quit. The order matters: each step relies on the ones before it.
#include "shell/startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/commands.h"
#include "editor/editor_screen.h"
#include "help/command_reference.h"
#include "help/help_viewer.h"
#include "library/maintenance.h"
#include "library/print_export.h"
#include "library/program_library_pack.h"
#include "library/recall_save.h"
#include "library/table_open.h"
#include "link/advanced_upload.h"
#include "link/download.h"
#include "link/terminal_emulator.h"
#include "link/upload.h"
#include "link/verify_screen.h"
#include "platform/dbase/db.h"
#include "platform/host/paths.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/terminal.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/display_setup.h"
#include "services/help_topics.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/program_name.h"
#include "services/settings.h"
#include "services/status_line.h"
#include "shell/main_menu.h"
#include "shell/unsaved_text.h"

namespace {

// A test seam: tests end a run without ending the test program.
ExitFunction exit_function = [](int code) { std::exit(code); };
constexpr const char* UNSAVED_TEXT_NOTE =
    "The text in the editor has changed and is not saved: Esc goes back";

int terminal_action(MenuRecord&) { return terminal_emulator(); }
int editor_screen_action(MenuRecord&) { return editor_screen(); }
int recall_action(MenuRecord&) { return recall_program(); }
int save_action(MenuRecord&) { return save_program(); }
int delete_action(MenuRecord&) { return delete_program(); }
int insert_action(MenuRecord&) { return insert_program(); }
int print_action(MenuRecord&) { return print_program(); }
int export_action(MenuRecord&) { return export_program(); }
int import_action(MenuRecord&) { return import_program(); }

void download_editor_text(EditBuffer* eb) {
  if (editor_work_area()) download(eb, editor_work_area(), editor_work_size());
}

// The actions that the other subsystems give the main menu and the FILE menu, and the FILE
// pull-down that the editor's F4 runs.
void wire_actions() {
  set_main_action(ACTION_TERMINAL, terminal_action);
  set_main_action(ACTION_EDITOR, editor_screen_action);
  set_main_action(ACTION_RECALL, recall_action);
  set_main_action(ACTION_SAVE, save_action);
  set_main_action(ACTION_DELETE, delete_action);
  set_main_action(ACTION_INSERT, insert_action);
  set_main_action(ACTION_PRINT, print_action);
  set_main_action(ACTION_EXPORT, export_action);
  set_main_action(ACTION_IMPORT, import_action);
  set_editor_action(EDITOR_CLEAR, clear_program);
  set_editor_file_menu(file_menu);
  set_editor_action(EDITOR_UPLOAD, upload);
  set_editor_action(EDITOR_ADVANCED_UPLOAD, advanced_upload);
  set_editor_action(EDITOR_DOWNLOAD, download_editor_text);
  set_editor_action(EDITOR_COMMAND_REFERENCE, command_reference);
  verify_command = verify_editor_text;
}

// The start and end screens: a help topic in a window over the whole screen. Returns the
// window (-1 when it could not open); last_key is the key that left the topic, 0 when the
// topic is missing.
int show_full_screen_topic(const char* topic, const char* title = nullptr) {
  last_key = 0;
  int window = open_window(0, 0, 24, 79, title, WS_SCREEN_BOX, 0, 0, COLOUR_SET_TEXT, ' ');
  char key[40];
  std::snprintf(key, sizeof key, "%s", topic);
  if (window >= 0 && help_find(key)) help_show(window);
  return window;
}
// Start-up took the terminal and Quit gives it back: two calls of the main menu apart.
bool terminal_in_use = false;

void starve_on_lost_terminal() {
  // The terminal went away (the window was closed): nobody can answer any more. The run
  // ends as any run not ended by Quit does: the settings are not written; a text nobody
  // saved is kept.
  const std::string kept = keep_unsaved_text();
  textui_end();
  xc_exit();
  if (!kept.empty()) std::fprintf(stderr, "%s\n", kept.c_str());
  std::_Exit(0);
}

// Esc or Ctrl-C at the request to enlarge a small terminal: the run ends as Quit ends it, but
// writes nothing (the settings and the library stay as they were).
void leave_small_terminal() {
  textui_end();
  xc_exit();
}

}  // namespace

void set_exit_function(ExitFunction fn) { exit_function = fn; }

int workbench_start(const StartupOptions& options) {
  // 1. The serial driver and its timer.
  xc_entr(16);
  xct_link();
  // 2. The table layer, then the toolkit (and the display it draws on).
  db_init();
  install_table_report_sink();  // the table layer's error lines go to the text screen
  textui_start();
  bool mono_adapter = options.monochrome_adapter;
  // Said before the screen covers it: it is there to read once the program has ended.
  const std::string missing = data_files_missing();
  if (!missing.empty()) std::fprintf(stderr, "workbench: %s\n", missing.c_str());
  if (options.use_terminal) {
    std::string error;
    if (!terminal_open(&error)) {
      std::fprintf(stderr, "workbench: %s\n", error.c_str());
      xc_exit();
      return 1;
    }
    terminal_in_use = true;
    display_set_backend(terminal_backend());
    keyboard_attach_terminal(terminal_input_fd(), terminal_read);
    keyboard_set_starve_handler(starve_on_lost_terminal);
    terminal_set_leave_when_small(leave_small_terminal);
    terminal_set_ending_hook(keep_unsaved_text);
    mono_adapter = monochrome_adapter(terminal_has_colour());
  }
  // 3. The display set-up.
  std::vector<const char*> args;
  for (const std::string& a : options.display_args) args.push_back(a.c_str());
  apply_display_setup(display_setup_for(int(args.size()), args.data(), mono_adapter));
  // 4.-8. The data files, while a box says so.
  ProgressBox box =
      progress_box_open("Loading program files......", colour.white * colour.bg + colour.blink);
  clear_program_name();
  load_message_lines(find_data_file("MSG.DBF").c_str());
  read_settings_file("SETUP.DBF");
  compute_derived_values();
  progress_box_close(box);
  // 9.-10. No error beep; F1 is the help key and opens context help; the help files stay
  // open (without them no topic is found, which F1 then says).
  set_error_beep(false);
  set_help_key(KEY_F1);
  set_help_function(context_help);
  help_open(find_data_file("HELP.DBF").c_str(), find_data_file("HELP.NDX").c_str());
  // 11. The start screen: a help topic. Without the help files its window opens and closes.
  int start = show_full_screen_topic(HELP_START_SCREEN);
  if (start >= 0) close_window(start);
  // 12. The main screen's permanent windows; the status line takes the menu descriptions.
  background_window = open_window(0, 0, 23, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_BACKGROUND, 177);
  status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
  set_message_window(status_window, 0, 0);
  // 13. The title line.
  print_title_line();
  // 14. Menus and their hooks, the key traps, no abort key.
  build_main_menus();
  wire_actions();
  set_key_filter(key_trap_dispatch);
  set_abort_key(0);
  return 0;
}

void workbench_main_loop() {
  tell_of_kept_texts();
  run_main_menu();
}

int quit_program() {
  // 1.-2. The end screen, where Esc cancels, is a help topic; without the help files Quit
  // goes straight on.
  // The one thing Quit loses is said on the end screen itself: a text changed since it was
  // last saved, exported or downloaded.
  int end =
      show_full_screen_topic(HELP_END_SCREEN, editor_text_unsaved() ? UNSAVED_TEXT_NOTE : nullptr);
  if (last_key == KEY_ESC) {
    if (end >= 0) close_window(end);
    print_title_line();
    return 0;
  }
  // 3. The settings. Losing them is worth a word and a failing exit status.
  const bool settings_saved = write_settings_file("SETUP.DBF") == 0;
  if (!settings_saved) {
    char text[71];
    std::snprintf(text, sizeof text, "Cannot save settings: %s", settings_last_error());
    message_box(text, message_lines[MSG_CANNOT_STATUS]);
  }
  // 4. The program library loses its deleted programs for good.
  pack_program_library();
  db_close_all();
  // 5. Every window, and the screen given back.
  for (int handle = 0; handle <= 14; handle++)
    if (window_is_open(handle)) close_window(handle);
  textui_end();
  if (terminal_in_use) {
    keyboard_detach_terminal();
    terminal_in_use = false;
  }
  // The terminal is cooked again, so Ctrl-C and Ctrl-\ would raise signals: the last steps
  // are not to be cut short.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  // 6.-7. The serial driver, and the end.
  xc_exit();
  exit_function(settings_saved ? 0 : 1);
  return 0;
}
