// The help topic keys the program names: the fixed lookups of start-up and Quit, the screens'
// topics and the menu entries' topics. Every key is written in upper case, as the help index
// holds it. Code names a topic through these constants only, so that HELP_TOPIC_KEYS is the
// whole list that the shipped help index must cover (a test checks it, and the data tool will
// not build help files without a page for each). The command reference's topics come from
// its table instead.
#pragma once

constexpr const char* HELP_START_SCREEN = "START SCREEN";
constexpr const char* HELP_END_SCREEN = "END SCREEN";

constexpr const char* HELP_SCREEN_EDITOR = "SCREEN - EDITOR";
constexpr const char* HELP_SCREEN_TERMINAL = "SCREEN - TERMINAL";
constexpr const char* HELP_TERMINAL_FILE = "TERMULATOR FILE";
constexpr const char* HELP_SCREEN_SETUP = "SCREEN - RS232C";
constexpr const char* HELP_SCREEN_RECALL = "RECALL";
constexpr const char* HELP_SCREEN_SAVE = "SAVE";
constexpr const char* HELP_SCREEN_DELETE = "DELETE";
constexpr const char* HELP_SCREEN_INSERT = "INSERT";
constexpr const char* HELP_SCREEN_EXPORT = "EXPORT";
constexpr const char* HELP_SCREEN_IMPORT = "IMPORT";
constexpr const char* HELP_SCREEN_UPLOAD = "UPLOAD";
constexpr const char* HELP_SCREEN_VERIFY = "VERIFY";

constexpr const char* HELP_MENU_PRODUCT = "MENU_PRODUCT";
constexpr const char* HELP_MENU_EDITOR = "MENU_EDITOR";
constexpr const char* HELP_MENU_TERMINAL = "MENU_TERMINAL";
constexpr const char* HELP_MENU_SETUP = "MENU_PORT";
constexpr const char* HELP_MENU_SIMULATOR = "MENU_EXAMPLES";
constexpr const char* HELP_MENU_QUIT = "MENU_QUIT";
constexpr const char* HELP_MENU_RECALL = "RECALL PROGRAM";
constexpr const char* HELP_MENU_SAVE = "SAVE PROGRAM";
constexpr const char* HELP_MENU_DELETE = "DELETE PROGRAM";
constexpr const char* HELP_MENU_INSERT = "INSERT PROGRAM";
constexpr const char* HELP_MENU_PRINT = "PRINT";
// The Export and Import entries and their screens share one key each.
constexpr const char* HELP_MENU_EXPORT = HELP_SCREEN_EXPORT;
constexpr const char* HELP_MENU_IMPORT = HELP_SCREEN_IMPORT;

constexpr const char* HELP_TOPIC_KEYS[] = {
    HELP_START_SCREEN,   HELP_END_SCREEN,    HELP_SCREEN_EDITOR, HELP_SCREEN_TERMINAL,
    HELP_TERMINAL_FILE,  HELP_SCREEN_SETUP,  HELP_SCREEN_RECALL, HELP_SCREEN_SAVE,
    HELP_SCREEN_DELETE,  HELP_SCREEN_INSERT, HELP_SCREEN_EXPORT, HELP_SCREEN_IMPORT,
    HELP_MENU_PRODUCT,   HELP_MENU_EDITOR,   HELP_MENU_TERMINAL, HELP_MENU_SETUP,
    HELP_MENU_SIMULATOR, HELP_MENU_QUIT,     HELP_MENU_RECALL,   HELP_MENU_SAVE,
    HELP_MENU_DELETE,    HELP_MENU_INSERT,   HELP_MENU_PRINT,    HELP_SCREEN_UPLOAD,
    HELP_SCREEN_VERIFY,
};
