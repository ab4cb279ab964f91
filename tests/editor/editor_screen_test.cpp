// The editor screen as the main menu runs it: the bar window and its colours, the information
// line, the one EditBuffer kept across entries and rebuilt for a new size or width, and the
// function keys F2 to F6 with the abort key, the status line and the help topic around them.
#include "editor/editor_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/search.h"
#include "editor/typing.h"
#include "editor/undo.h"
#include "link/download.h"
#include "link/upload.h"
#include "platform/host/clock.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/menu.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/display_setup.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/program_name.h"
#include "services/settings.h"
#include "services/status_line.h"
#include "tests/editor/screen_fixture.h"
#include "tests/support/fake_line.h"
#include "tests/support/screen_probe.h"

namespace {

// The information line as row 1 shows it: the 80 columns of the bar window, the text centred.
// The name is given as current_program_name holds it (30 characters, unless a test shortens it).
std::string info_row(const char* name, int row, int col, unsigned byte, const char* mode) {
  char s[120];
  std::snprintf(s, sizeof s, " Editor: %s  R:%-4d  C:%-3d  Bytes:%-5u  %s ", name, row, col, byte,
                mode);
  std::string line = s;
  const size_t at = (80 - line.size()) / 2;
  return std::string(at, ' ') + line + std::string(80 - at - line.size(), ' ');
}
std::string info_line(const char* name, int row, int col, unsigned byte, const char* mode) {
  char padded[31];
  std::snprintf(padded, sizeof padded, "%-30s", name);
  return info_row(padded, row, col, byte, mode);
}

std::string row_text(int row) { return screen_text(row, 0, 80); }

std::vector<int> row_attrs(int row) {
  std::vector<int> a;
  for (int c = 0; c < 80; c++) a.push_back(attr_at(row, c));
  return a;
}

// What the actions of F2 to F6 saw.
struct Call {
  std::string what;
  EditBuffer* eb;
  int abort;
};
std::vector<Call> calls;
template <int N>
void record(EditBuffer* eb) {
  static const char* const names[] = {"upload", "advanced upload", "download", "commands", "clear"};
  calls.push_back({names[N], eb, abort_key()});
  show_status("the action's own text");
  set_help_topic("ACTION TOPIC");
}

class EditorScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    calls.clear();
  }
  void enter(std::vector<Step> steps) {
    script(std::move(steps));
    EXPECT_EQ(editor_screen(), 0);
    EXPECT_EQ(steps_left(), 0u) << "the editor ended before the script";
    EXPECT_EQ(extra_escapes, 1) << "the script's last step should leave the editor";
    extra_escapes = 0;
  }
  void record_all() {
    set_editor_action(EDITOR_UPLOAD, record<0>);
    set_editor_action(EDITOR_ADVANCED_UPLOAD, record<1>);
    set_editor_action(EDITOR_DOWNLOAD, record<2>);
    set_editor_action(EDITOR_COMMAND_REFERENCE, record<3>);
    set_editor_action(EDITOR_CLEAR, record<4>);
  }
  static void choose_product(int product) {
    for (int& f : settings.product_flags) f = 0;
    if (product >= 0) settings.product_flags[product] = 1;
    compute_line_width();
  }
};

// --- the screen ---

TEST_F(EditorScreenTest, FirstEntryShowsAnEmptyEditorInInsertMode) {
  struct Display {
    const char* name;
    bool mono;
    int bar, keys;  // the function-key bar and its F-labels
  } displays[] = {{"colour", false, 0x71, 0x74}, {"monochrome", true, 0x70, 0x70}};
  for (const Display& d : displays) {
    SCOPED_TRACE(d.name);
    TearDown();
    SetUp();
    if (d.mono) apply_display_setup(DISPLAY_MONO);
    const std::vector<Cell> before(video_memory(), video_memory() + SCREEN_CELLS);
    enter({look([&] {
      EXPECT_EQ(row_text(1), info_line("", 1, 1, 1, "   Insert"));
      EXPECT_EQ(row_attrs(1), std::vector<int>(80, 0x70));
      EXPECT_EQ(row_text(2), FUNCTION_KEY_BAR);
      std::vector<int> bar(80, d.bar);
      for (int c : FUNCTION_KEY_COLUMNS) bar[size_t(c)] = bar[size_t(c) + 1] = d.keys;
      EXPECT_EQ(row_attrs(2), bar);
      EXPECT_EQ(screen_row(24), "entry 21");
      EXPECT_STREQ(help_topic(), "SCREEN - EDITOR");
      for (int r = 3; r <= 23; r++) EXPECT_EQ(screen_row(r), "") << "row " << r;
      int row = 0, col = 0;
      screen_cursor(&row, &col);
      EXPECT_EQ(row, 3);
      EXPECT_EQ(col, 0);
    })});
    EditBuffer* eb = editor_buffer();
    ASSERT_NE(eb, nullptr);
    EXPECT_EQ(eb->capacity, 32768);  // the default size
    EXPECT_EQ(eb->window_area.width, 80);
    EXPECT_EQ(eb->window_area.rows, 21);
    EXPECT_EQ(eb->insert_mode, 1);
    EXPECT_EQ(eb->length, 0);
    EXPECT_EQ(editor_work_size(), 32769u);
    // Esc gave rows 1 to 23 back as they were.
    for (int i = SCREEN_COLS; i < 24 * SCREEN_COLS; i++) {
      const Cell& c = video_memory()[i];
      if (c.ch != before[size_t(i)].ch || c.attr != before[size_t(i)].attr) {
        ADD_FAILURE() << "cell " << i / 80 << "," << i % 80 << " not put back";
        break;
      }
    }
  }
}

TEST_F(EditorScreenTest, TheInformationLineFollowsCursorAndMode) {
  std::snprintf(current_program_name, sizeof current_program_name, "%-30s", "PALLET LOADER");
  enter({key('h'), key('e'), key('l'), key('l'), key('o'), key(KEY_ENTER), key('w'), key('o'),
         look([] { EXPECT_EQ(row_text(1), info_line("PALLET LOADER", 2, 3, 9, "   Insert")); }),
         key(KEY_INS), key(KEY_LEFT),
         look([] { EXPECT_EQ(row_text(1), info_line("PALLET LOADER", 2, 2, 8, "Overwrite")); }),
         key(KEY_UP), key(KEY_END),
         look([] { EXPECT_EQ(row_text(1), info_line("PALLET LOADER", 1, 6, 6, "Overwrite")); }),
         key(KEY_CTRL_PGDN), key(KEY_END),
         look([] { EXPECT_EQ(row_text(1), info_line("PALLET LOADER", 2, 3, 9, "Overwrite")); })});
  // Five-digit numbers and a name as Recall leaves it, without the field's blanks: the name
  // still takes its 30 columns, so R:, C:, Bytes: and the mode stay where they were, and
  // nothing of the longer line is left beside it. 12000 bytes without a blank are broken every
  // 79 of them.
  std::snprintf(current_program_name, sizeof current_program_name, "%s", "AB");
  EditBuffer* eb = editor_buffer();
  fill_text(eb, std::string(12000, 'x'));
  enter({key(KEY_CTRL_PGDN), key(KEY_END), look([] {
           EXPECT_EQ(row_text(1), info_line("AB", 152, 72, 12152, "   Insert"));
           EXPECT_EQ(row_text(1).find("R:"), info_line("", 1, 1, 1, "   Insert").find("R:"));
         })});
}

TEST_F(EditorScreenTest, ReEntryKeepsTheTextWithTheCursorAtTheStartInInsertMode) {
  enter({key('a'), key('b'), key('c'), key(KEY_ENTER), key('d'), key('e'), key(KEY_INS),
         key(KEY_F8)});
  EditBuffer* first = editor_buffer();
  ASSERT_EQ(first->insert_mode, 0);
  // Back on the main screen the editor's rows show the background again.
  EXPECT_EQ(char_at(3, 0), 177);
  enter({look([&] {
    EXPECT_EQ(row_text(1), info_line("", 1, 1, 1, "   Insert"));
    EXPECT_EQ(screen_text(3, 0, 4), "abc\x14");  // the line-end marks stay on
    EXPECT_EQ(screen_text(4, 0, 3), "de ");
    EXPECT_EQ(screen_row(24), "entry 21");
  })});
  EXPECT_EQ(editor_buffer(), first);
  EXPECT_EQ(text_of_buffer(first), "abc\nde");
  EXPECT_EQ(first->show_marks, 1);
}

TEST_F(EditorScreenTest, Tandem4Gives160ColumnsWithTheSameTextFollowingTheCursorSideways) {
  // A paragraph soft-wrapped at 80 columns, a hard line end, a short line; a clipboard.
  std::string words;
  for (int i = 0; i < 14; i++) words += "1A" + std::to_string(i) + "00 1G ";
  ASSERT_GT(words.size(), 80u);
  ASSERT_LT(words.size(), 159u);
  const int last = int(words.size()) - 1;
  std::vector<Step> typing = keys_of(words);
  typing.push_back(key(KEY_ENTER));
  for (Step s : keys_of("1T.5")) typing.push_back(s);
  typing.insert(typing.end(), {key(KEY_CTRL_PGUP), key(KEY_ALT_M), key(KEY_RIGHT), key(KEY_ALT_C),
                               key(KEY_ALT_S), key('1'), key('T'), key(KEY_ENTER)});
  enter(typing);
  EditBuffer* before = editor_buffer();
  ASSERT_NE(text_of_buffer(before).find('~'), std::string::npos) << "the paragraph was not wrapped";
  ASSERT_FALSE(before->clipboard.empty());

  choose_product(PRODUCT_TANDEM);
  enter({look([&] {
           EditBuffer* eb = editor_buffer();
           EXPECT_EQ(eb->window_area.width, 160);
           // Line ends stay: the carried text is the editor's own, not controller output.
           EXPECT_EQ(text_of_buffer(eb), words + "\n1T.5");
           EXPECT_TRUE(eb->clipboard.empty());  // lost with the old EditBuffer
           EXPECT_EQ(screen_row(3), words.substr(0, 80));
           EXPECT_EQ(screen_row(4), "1T.5");
         }),
         key(KEY_END), look([&] {
           // The cursor after the line's last byte: the visible 80 columns end there.
           EXPECT_EQ(window_area_offset(editor_buffer()->window), last + 1 - 79);
           EXPECT_EQ(screen_row(3), words.substr(size_t(last + 1 - 79), 79 - 1));
           int row = 0, col = 0;
           screen_cursor(&row, &col);
           EXPECT_EQ(col, 79);
         }),
         key(KEY_HOME), look([&] { EXPECT_EQ(screen_row(3), words.substr(0, 80)); })});
  EXPECT_STREQ(last_search_text(), "1T");  // the search text outlives the EditBuffer
  EXPECT_EQ(messages, 0);
}

// A smaller size cuts the text only where the user agreed to it (Set-Up asks); any other way
// to a size too small keeps the editor's size and the whole text, and says so.
TEST_F(EditorScreenTest, ASmallerSizeCutsTheTextOnlyWhenTheUserAgreed) {
  enter({});
  EditBuffer* eb = editor_buffer();
  std::string text;
  while (text.size() < 20000) text += "1A10 1G\n";
  fill_text(eb, text);
  EXPECT_EQ(editor_text_length(), text.size());
  EXPECT_FALSE(editor_text_fits(16384));
  EXPECT_TRUE(editor_text_fits(32768));

  settings.editor_size = 0;  // 16K, not agreed
  compute_editor_capacity();
  enter({});
  EXPECT_EQ(messages, 1);
  EXPECT_NE(
      message_screen.find("The text holds 20000 bytes: the editor stays 32K to keep it whole."),
      std::string::npos)
      << message_screen;
  EXPECT_EQ(editor_buffer(), eb);  // the same editor, its text whole
  EXPECT_EQ(text_of_buffer(eb), text);
  EXPECT_EQ(editor_capacity, 32768);
  EXPECT_EQ(settings.editor_size, 1);

  // Agreed for another text (it has grown since): kept as well.
  settings.editor_size = 0;
  compute_editor_capacity();
  editor_allow_cut(16384);
  eb->key = '1';
  ASSERT_EQ(edit_buffer_type_char(eb), 0);
  messages = 0;
  enter({});
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(editor_capacity, 32768);
  EXPECT_EQ(editor_buffer()->length, 20001);

  // Agreed for this text: cut at the new capacity, with one message saying how much.
  settings.editor_size = 0;
  compute_editor_capacity();
  editor_allow_cut(16384);
  messages = 0;
  enter({});
  EXPECT_EQ(messages, 1);
  EXPECT_NE(message_screen.find("Edit buffer is full. Press any key to continue."),
            std::string::npos);
  // 20001 bytes, of which 16383 are kept
  EXPECT_NE(message_screen.find(" 3618 characters did not fit into the text."), std::string::npos)
      << message_screen;
  eb = editor_buffer();
  EXPECT_EQ(eb->capacity, 16384);
  EXPECT_EQ(eb->length, 16383);
  EXPECT_EQ(text_of_buffer(eb), ("1" + text).substr(0, 16383));
  EXPECT_EQ(editor_work_size(), 16385u);
  EXPECT_FALSE(editor_cut_allowed(16384));  // an agreement serves once
}

TEST_F(EditorScreenTest, AnEditorThatCannotBeMadeIsTriedAgainNextTime) {
  std::vector<int> opened;
  for (int h; (h = open_window(0, 0, 0, 0, nullptr, 0, 0, 0, 0, ' ')) >= 0;) opened.push_back(h);
  // Room for the bar window only: the editor's own cannot open.
  close_window(opened.back());
  opened.pop_back();
  const std::string row1 = screen_row(1);
  EXPECT_EQ(editor_screen(), 0);  // no key is read
  EXPECT_EQ(editor_buffer(), nullptr);
  EXPECT_EQ(screen_row(1), row1);  // the bar window is closed again
  for (int h : opened) close_window(h);
  enter({look([] { EXPECT_EQ(row_text(1), info_line("", 1, 1, 1, "   Insert")); })});
  EXPECT_NE(editor_buffer(), nullptr);
}

// --- the function keys ---

TEST_F(EditorScreenTest, F2RunsTheUploadThatTheProductUses) {
  struct Case {
    int product;
    const char* action;
  } cases[] = {{-1, "upload"},
               {PRODUCT_QV, "upload"},
               {PRODUCT_730, "advanced upload"},
               {PRODUCT_TANDEM, "upload"},
               {PRODUCT_VT, "advanced upload"},
               {PRODUCT_WT, "advanced upload"},
               {PRODUCT_OTHER, "upload"}};
  record_all();
  for (const Case& c : cases) {
    SCOPED_TRACE("product " + std::to_string(c.product));
    calls.clear();
    choose_product(c.product);
    enter({key(KEY_F2), look([] {
             EXPECT_EQ(screen_row(24), "entry 21");
             EXPECT_STREQ(help_topic(), "SCREEN - EDITOR");
             EXPECT_EQ(abort_key(), 0);
           })});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, c.action);
    EXPECT_EQ(calls[0].eb, editor_buffer());
    EXPECT_EQ(calls[0].abort, KEY_ESC);
    EXPECT_EQ(editor_buffer()->length, 0);  // nothing typed
  }
}

TEST_F(EditorScreenTest, F3ToF6ReachTheirActionsAndEmptySlotsDoNothing) {
  record_all();
  enter({key(KEY_F3), key(KEY_F5), key(KEY_F6)});
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].what, "download");
  EXPECT_EQ(calls[1].what, "commands");
  EXPECT_EQ(calls[2].what, "clear");
  for (const Call& c : calls) EXPECT_EQ(c.abort, KEY_ESC);
  for (EditorAction a : {EDITOR_ADVANCED_UPLOAD, EDITOR_COMMAND_REFERENCE, EDITOR_CLEAR})
    set_editor_action(a, nullptr);
  choose_product(PRODUCT_730);
  calls.clear();
  enter({key(KEY_F2), key(KEY_F5), key(KEY_F6), key(KEY_F4),
         look([] { EXPECT_EQ(screen_row(24), "entry 21"); })});  // no FILE menu given either
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(editor_buffer()->length, 0);
}

TEST_F(EditorScreenTest, KeysTheLoopTakesNeverReachTheFunctionKeysAndOthersDoNothing) {
  record_all();
  // F7, F9 and F10 are the loop's (consumed); Alt-A is nobody's and does nothing; Alt-C and
  // Alt-X outside marking likewise.
  enter({key(KEY_F7), key(KEY_F9), key(KEY_F10), key(256 + 30), key(KEY_ALT_C), key(KEY_ALT_X),
         key('z')});
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(text_of_buffer(editor_buffer()), "z");
}

int replaced_text(MenuRecord&) {
  EditBuffer* eb = editor_buffer();
  edit_buffer_clear(eb);
  for (char c : std::string("RECALLED\nPROGRAM")) edit_buffer_append(eb, uint8_t(c));
  text_top(eb);
  return MENU_TEXT_REPLACED;
}

TEST_F(EditorScreenTest, F4RunsTheFileMenuAndGivesTheEditorsStatusAndTopicBack) {
  define_menu_style("STDVERT", WS_MENU, -1, 0x70, 0x07, 0x70, 0x70, 0);
  const int file = create_pulldown(4, 39, "FILE", "STDVERT");
  add_menu_item(file, " Recall Program ", 'R', replaced_text, {}, "about recall", "RECALL PROGRAM",
                MENU_ACTION);
  add_menu_item(file, " Save Program   ", 'S', nullptr, {}, "about save", "SAVE PROGRAM",
                MENU_ACTION);
  set_editor_file_menu(file);
  enter({key('x'), key(KEY_F4), look([] {
           EXPECT_EQ(screen_row(24), "about recall");
           EXPECT_STREQ(help_topic(), "RECALL PROGRAM");
           EXPECT_NE(screen_dump().find(" FILE "), std::string::npos);
         }),
         key(KEY_DOWN), key(KEY_ESC), look([] {
           EXPECT_EQ(screen_row(24), "entry 21");
           EXPECT_STREQ(help_topic(), "SCREEN - EDITOR");
           EXPECT_EQ(screen_dump().find(" FILE "), std::string::npos);
           EXPECT_EQ(screen_row(3), "x");
         }),
         // A text replaced from the menu is shown at once.
         key(KEY_F4), key(KEY_HOME), key(KEY_ENTER), look([] {
           EXPECT_EQ(screen_row(3), "RECALLED");
           EXPECT_EQ(screen_row(4), "PROGRAM");
           EXPECT_EQ(row_text(1), info_line("", 1, 1, 1, "   Insert"));
         })});
}

// The menu loop hides the cursor; the editor shows it where the text's cursor is, as an
// underline in Insert and a block in Overwrite, also after a pop-up hid it, and gives the
// menu's shape back when it ends.
TEST_F(EditorScreenTest, TheCursorIsShownInTheShapeOfTheMode) {
  define_menu_style("STDVERT", WS_MENU, -1, 0x70, 0x07, 0x70, 0x70, 0);
  const int file = create_pulldown(4, 39, "FILE", "STDVERT");
  add_menu_item(file, " Save Program   ", 'S', nullptr, {}, "about save", "SAVE PROGRAM",
                MENU_ACTION);
  set_editor_file_menu(file);
  screen_set_cursor_shape(0);
  auto cursor_at = [](int shape, int row, int col) {
    return look([=] {
      EXPECT_EQ(screen_cursor_shape(), shape);
      int r = -1, c = -1;
      screen_cursor(&r, &c);
      EXPECT_EQ(r, row);
      EXPECT_EQ(c, col);
    });
  };
  enter({cursor_at(1, 3, 0), key('a'), key('b'), cursor_at(1, 3, 2), key(KEY_INS),
         cursor_at(2, 3, 2), key(KEY_F4), look([] { EXPECT_EQ(screen_cursor_shape(), 0); }),
         key(KEY_ESC), cursor_at(2, 3, 2), key(KEY_INS), key(KEY_ENTER), cursor_at(1, 4, 0)});
  EXPECT_EQ(screen_cursor_shape(), 0);
}

// In the 160-column editor a wrap that takes the cursor back to the start of the next line
// shows that line from its first column, not scrolled right as the long line was.
TEST_F(EditorScreenTest, TheWideViewShowsTheStartOfTheLineNearIt) {
  choose_product(PRODUCT_TANDEM);
  std::string words;
  while (words.size() < 150) words += "1A10 ";
  words.resize(150);
  std::vector<Step> typing = keys_of(words + "1G1G1G1G1G");  // past column 159: the word moves on
  typing.push_back(look([] {
    EditBuffer* eb = editor_buffer();
    ASSERT_EQ(eb->cursor_line, 1);
    EXPECT_LT(eb->cursor_column, 80);
    EXPECT_EQ(window_area_offset(eb->window), 0);
    EXPECT_EQ(
        screen_row(4).substr(0, size_t(eb->cursor_column)),
        text_of_buffer(eb).substr(text_of_buffer(eb).find('~') + 1, size_t(eb->cursor_column)));
  }));
  typing.push_back(key(KEY_UP));
  typing.push_back(key(KEY_END));
  typing.push_back(look([] { EXPECT_GT(window_area_offset(editor_buffer()->window), 0); }));
  typing.push_back(key(KEY_HOME));
  typing.push_back(look([] { EXPECT_EQ(window_area_offset(editor_buffer()->window), 0); }));
  enter(typing);
}

// Text that comes from the controller (or a file) with bytes the text reserves takes them as
// "?", and the status line says how many until the next key; the second F2 undoes nothing of
// the first: each upload is one step.
TEST_F(EditorScreenTest, ReservedBytesFromOutsideBecomeQuestionMarksWithANote) {
  set_editor_action(EDITOR_UPLOAD, [](EditBuffer* eb) {
    edit_buffer_clear(eb);
    for (char c : std::string("1A\xA0 1V\x8A\r1G")) edit_buffer_append(eb, uint8_t(c));
    text_top(eb);
    redraw_window(eb);
  });
  enter({key('k'), key(KEY_F2), look([] {
           EXPECT_EQ(text_of_buffer(editor_buffer()), "1A? 1V?\n1G");
           EXPECT_NE(screen_row(24).find("2 reserved bytes"), std::string::npos) << screen_row(24);
         }),
         key(KEY_RIGHT), look([] { EXPECT_EQ(screen_row(24), "entry 21"); }), key(KEY_ALT_U),
         look([] { EXPECT_EQ(text_of_buffer(editor_buffer()), "k"); })});
}

// A paste (keys that come all at once) into a nearly full text: one message, which stays up
// until a key after the burst, and says how many characters did not fit. Tab likewise.
TEST_F(EditorScreenTest, AFullTextShowsOneMessagePerBurstWithTheCount) {
  enter({look([] {
           EditBuffer* eb = editor_buffer();
           std::string text;
           while (text.size() < size_t(eb->capacity) - 3) text += "1A10 1G\n";
           text.resize(size_t(eb->capacity) - 3);
           fill_text(eb, text);
           ASSERT_EQ(eb->length, eb->capacity - 3);
           for (int i = 0; i < 101; i++) keyboard_type('x');  // the first still fits
         }),
         key(KEY_F7), look([this] {
           EXPECT_EQ(messages, 1);
           EXPECT_NE(message_screen.find("Edit buffer is full. Press any key to continue."),
                     std::string::npos);
           EXPECT_NE(message_screen.find("100 characters did not fit"), std::string::npos);
           EXPECT_EQ(keyboard_typed_pending(), 0u);
           EditBuffer* eb = editor_buffer();
           EXPECT_EQ(eb->length, eb->capacity - 2);
           keyboard_type(KEY_TAB);
         }),
         key(KEY_F7), look([this] {
           EXPECT_EQ(messages, 2);
           EXPECT_NE(message_screen.find(" 4 characters did not fit"), std::string::npos);
         })});
  EXPECT_EQ(messages, 2);
}

// --- F2 and F3 over a line: the real upload and download ---

class EditorTransferTest : public EditorScreenTest {
 protected:
  void SetUp() override {
    EditorScreenTest::SetUp();
    set_key_filter(key_trap_dispatch);
    clock_use_real();
    xct_link();
    xc_entr(16);
    settings.baud_rate = 6;
    compute_derived_values();
    std::snprintf(message_lines[MSG_UPLOAD_COMMAND], sizeof message_lines[MSG_UPLOAD_COMMAND],
                  "1LIST");
    ASSERT_TRUE(line.open());
    // As start-up wires them.
    set_editor_action(EDITOR_UPLOAD, upload);
    set_editor_action(EDITOR_DOWNLOAD,
                      [](EditBuffer* eb) { download(eb, editor_work_area(), editor_work_size()); });
  }
  void TearDown() override {
    EditorScreenTest::TearDown();
    xc_exit();
    serial_set_port_path(0, nullptr);
  }
  std::string sent() const { return line.received.substr(2); }  // after the port check's probe
  FakeLine line;
};

TEST_F(EditorTransferTest, F3DownloadsTheTextAndF2UploadsTheListingBack) {
  // Empty lines after the program, so that Ctrl-PgDn takes the view away from its start.
  const std::string blank_lines(25, '\r');
  std::vector<Step> typing = keys_of("1XD1 1A10 1G 1XT\r1XD2 1G\r1XT" + blank_lines);
  typing.push_back(key(KEY_CTRL_PGDN));
  typing.push_back(look([] { EXPECT_EQ(screen_row(3), ""); }));
  typing.push_back(key(KEY_F3));
  typing.push_back(look([] { EXPECT_NE(screen_dump().find("entry 44"), std::string::npos); }));
  typing.push_back(key('y'));
  typing.push_back(look([] {
    EditBuffer* eb = editor_buffer();
    EXPECT_EQ(eb->cursor_offset, 0);  // the view and the cursor back at the start
    EXPECT_EQ(screen_row(3), "1XD1 1A10 1G 1XT");
    EXPECT_EQ(screen_row(24), "entry 21");
  }));
  enter(typing);
  ASSERT_EQ(sent(), "1XD1 1A10 1G 1XT\r1XD2 1G\r1XT" + blank_lines + "\r");
  EXPECT_EQ(text_of_buffer(editor_buffer()),
            "1XD1 1A10 1G 1XT\n1XD2 1G\n1XT" + std::string(25, '\n'));

  line.received.clear();
  line.received_at.clear();
  line.replies = "1XE1 1XD1\r1A10 1G 1XT\r\r";
  enter({key(KEY_F2), look([] { EXPECT_NE(screen_dump().find(" UPLOAD "), std::string::npos); }),
         key(KEY_ENTER), look([] {
           EXPECT_EQ(screen_row(3), "1XE1 1XD1");
           EXPECT_EQ(screen_row(4), "1A10 1G 1XT");
           EXPECT_EQ(screen_row(24), "entry 21");
         })});
  EXPECT_EQ(sent(), "1LIST\r");
  EXPECT_EQ(text_of_buffer(editor_buffer()), "1XE1 1XD1\n1A10 1G 1XT\n\n");
}

TEST_F(EditorTransferTest, EscAtTheUploadFormLeavesTheTextAlone) {
  enter({key('k'), key(KEY_F2), key(KEY_ESC), look([] { EXPECT_EQ(screen_row(3), "k"); })});
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(text_of_buffer(editor_buffer()), "k");
}

}  // namespace
