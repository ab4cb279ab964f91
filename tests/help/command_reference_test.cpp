// The command reference on the memory screen: the product filter (a false column hides a
// record, a missing column hides nothing, Other lists all), the list window, Enter typing the
// command at the cursor (and stopping once at a full text), F1 showing the command's help
// over the list, the help key off while the list runs and back afterwards, a deleted record,
// and a table that cannot be opened.
#include "help/command_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/cursor.h"
#include "help/help_viewer.h"
#include "platform/dbase/db.h"
#include "platform/host/clock.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "services/find_prefix.h"
#include "services/settings.h"
#include "tests/help/help_fixture.h"
#include "tests/support/find_cases.h"
#include "tests/support/screen_probe.h"

namespace {

struct Cmd {
  const char* item;
  const char* command;
  const char* help;
  const char* products;  // T or F for QV, 730, Tandem 4 / MDR, VT, WT
  bool deleted = false;
};

constexpr int LIST_TOP = 5, LIST_BOTTOM = 19, LIST_LEFT = 6;

class CommandReference : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    db_init();
    use_topics({{"COMMAND GO", {"GO: start the move"}}, {"COMMAND XD", {"XD: define"}}});
    set_help_key(KEY_F1);
    set_help_function(context_help);
    set_help_topic("SCREEN - EDITOR");
    eb = make_editor();
  }
  void TearDown() override {
    db_close_all();
    HelpTest::TearDown();
  }

  void make_table(const std::vector<Cmd>& rows, bool product_fields = true) {
    std::vector<DbFieldDef> fields = {
        {"ITEM", 'C', 70, 0}, {"COMMAND", 'C', 20, 0}, {"HELP", 'C', 39, 0}};
    if (product_fields)
      for (const char* name : COMMAND_PRODUCT_FIELDS) fields.push_back({name, 'L', 1, 0});
    ASSERT_GE(db_create("COMMAND.DBF", fields.data(), int(fields.size())), 0);
    for (const Cmd& c : rows) {
      ASSERT_EQ(db_replace(db_field("ITEM"), 0, c.item), 0);
      long recno = db_recno();
      ASSERT_EQ(db_replace(db_field("COMMAND"), recno, c.command), 0);
      ASSERT_EQ(db_replace(db_field("HELP"), recno, c.help), 0);
      if (product_fields) {
        for (int p = 0; p < 5; p++) {
          const std::string value(1, c.products[p]);
          ASSERT_EQ(db_replace(db_field(COMMAND_PRODUCT_FIELDS[p]), recno, value.c_str()), 0);
        }
      }
      if (c.deleted) {
        ASSERT_EQ(db_delete(recno), 0);
      }
    }
    db_close();
  }

  void choose(int product) {
    for (int& f : settings.product_flags) f = 0;
    settings.product_flags[product] = 1;
  }

  // The list's rows as shown, trailing empty rows left out.
  static std::vector<std::string> listed() {
    std::vector<std::string> rows;
    for (int r = LIST_TOP; r <= LIST_BOTTOM; r++) {
      std::string s = screen_text(r, LIST_LEFT, 70);
      while (!s.empty() && s.back() == ' ') s.pop_back();
      rows.push_back(s);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  static bool highlighted(int row) { return attr_at(row, LIST_LEFT) == 0x07; }
  // The highlighted row's text, or "?" when no row or several rows are highlighted.
  static std::string highlighted_row() {
    std::string found = "?";
    int count = 0;
    for (int r = LIST_TOP; r <= LIST_BOTTOM; r++)
      if (highlighted(r)) {
        found = screen_text(r, LIST_LEFT, 70);
        while (!found.empty() && found.back() == ' ') found.pop_back();
        count++;
      }
    return count == 1 ? found : "?";
  }
  // The list with these keys (a pause moves the clock past it), then a look, then Esc.
  void list_with(const std::vector<int>& keys, std::string* row, std::string* status) {
    std::vector<Step> s;
    for (int k : keys)
      s.push_back(k == FIND_CASE_PAUSE ? look([] { clock_advance_us(FIND_PAUSE_US + 1); })
                                       : key(k));
    s.push_back(look([=] {
      *row = highlighted_row();
      *status = screen_row(24);
    }));
    s.push_back(key(KEY_ESC));
    script(s);
    command_reference(eb);
    EXPECT_EQ(steps_left(), 0u);
  }

  EditBuffer* eb = nullptr;
  const std::vector<Cmd> commands = {{"G     go", "G", "COMMAND GO", "TTTTT"},
                                     {"XD n  define", "XD", "COMMAND XD", "FTFTT"},
                                     {"LIST  listing", "LIST", "COMMAND LIST", "TFTFF"}};
};

TEST_F(CommandReference, TheChosenProductDecidesWhatIsListed) {
  struct Case {
    const char* what;
    int product;
    bool product_fields;
    std::vector<std::string> rows;
  } cases[] = {
      {"Other lists every record",
       PRODUCT_OTHER,
       true,
       {"G     go", "XD n  define", "LIST  listing"}},
      {"a false column hides the record (QV)", PRODUCT_QV, true, {"G     go", "LIST  listing"}},
      {"a false column hides the record (730)", PRODUCT_730, true, {"G     go", "XD n  define"}},
      {"WT", PRODUCT_WT, true, {"G     go", "XD n  define"}},
      {"a missing column hides nothing",
       PRODUCT_QV,
       false,
       {"G     go", "XD n  define", "LIST  listing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_table(commands, c.product_fields);
    choose(c.product);
    std::vector<std::string> seen;
    script({look([&] {
              seen = listed();
              EXPECT_TRUE(highlighted(LIST_TOP));
              EXPECT_NE(screen_row(4).find(" X COMMANDS "), std::string::npos);
              EXPECT_EQ(screen_row(24), "entry 12");
            }),
            key(KEY_ESC)});
    command_reference(eb);
    EXPECT_EQ(seen, c.rows);
    EXPECT_EQ(text_of_buffer(eb), "") << "Esc types nothing";
    EXPECT_EQ(steps_left(), 0u);
  }
}

TEST_F(CommandReference, EnterTypesTheCommandAtTheCursor) {
  make_table(commands);
  choose(PRODUCT_OTHER);
  fill_text(eb, "1 5");
  cursor_right(eb);
  script({key(KEY_DOWN), look([] { EXPECT_TRUE(highlighted(LIST_TOP + 1)); }), key(KEY_ENTER)});
  command_reference(eb);
  EXPECT_EQ(text_of_buffer(eb), "1XD 5");
  EXPECT_EQ(steps_left(), 0u);
  EXPECT_EQ(screen_row(4).find(" X COMMANDS "), std::string::npos) << "the list is gone";
}

TEST_F(CommandReference, AFullTextStopsTheCommandWithOneMessage) {
  make_table({{"LONG  command", "ABCDEFGHIJ", "COMMAND GO", "TTTTT"}});
  choose(PRODUCT_OTHER);
  eb = make_editor(64);
  std::string text(eb->capacity - 4, 'x');  // room for a few characters only
  fill_text(eb, text);
  script({key(KEY_ENTER)});
  command_reference(eb);
  EXPECT_EQ(messages, 1) << "the buffer-full message once";
  // Inserting stops at capacity - 2: two characters went in at the cursor, and stay.
  EXPECT_EQ(text_of_buffer(eb), "AB" + text);
}

TEST_F(CommandReference, AllHiddenShowsOneBlankRowAndEnterTypesNothing) {
  make_table({{"XD n  define", "XD", "COMMAND XD", "FFFFF"}});
  choose(PRODUCT_QV);
  script({look([] {
            EXPECT_EQ(listed(), std::vector<std::string>{});
            EXPECT_TRUE(highlighted(LIST_TOP)) << "one highlighted blank row";
          }),
          key(KEY_ENTER)});
  command_reference(eb);
  EXPECT_EQ(text_of_buffer(eb), "");
}

TEST_F(CommandReference, ADeletedRecordShowsBlankAndGivesNothing) {
  make_table({{"G     go", "G", "COMMAND GO", "TTTTT"},
              {"GONE  deleted", "GONE", "COMMAND GO", "TTTTT", true}});
  choose(PRODUCT_OTHER);
  script({key(KEY_DOWN), look([] {
            EXPECT_TRUE(highlighted(LIST_TOP + 1));
            EXPECT_EQ(screen_text(LIST_TOP + 1, LIST_LEFT, 5), "     ");
          }),
          key(KEY_ENTER)});
  command_reference(eb);
  EXPECT_EQ(text_of_buffer(eb), "");
}

// F1 on the list is the list's key: the highlighted command's help over the list; Esc there
// comes back to the same command, Enter shows the help again. Afterwards F1 is the help key
// of the editor again.
TEST_F(CommandReference, F1ShowsTheCommandsHelpOverTheListAndTheHelpKeyComesBack) {
  make_table(commands);
  choose(PRODUCT_OTHER);
  int help_looks = 0;
  script({key(KEY_DOWN), key(KEY_F1), look([&] {
            help_looks++;
            EXPECT_EQ(screen_text(3, 34, 13), " HELP SCREEN ");
            EXPECT_EQ(screen_text(4, 6, 10), "XD: define");
          }),
          key(KEY_ENTER), look([&] {
            help_looks++;
            EXPECT_EQ(screen_text(4, 6, 10), "XD: define");
          }),
          key(KEY_ESC), look([] {
            EXPECT_NE(screen_row(4).find(" X COMMANDS "), std::string::npos);
            EXPECT_TRUE(highlighted(LIST_TOP + 1)) << "the same command";
            EXPECT_FALSE(highlighted(LIST_TOP));
          }),
          key(KEY_DOWN), key(KEY_F1),  // LIST has no help topic
          look([] { EXPECT_EQ(screen_row(24), "entry 33"); }), key(' '),
          look([] { EXPECT_TRUE(highlighted(LIST_TOP + 2)); }), key(KEY_ESC)});
  command_reference(eb);
  EXPECT_EQ(help_looks, 2);
  EXPECT_EQ(steps_left(), 0u);

  bool editor_help = false;
  script({look([&] { editor_help = screen_text(3, 34, 13) == " HELP SCREEN "; }), key(KEY_ESC),
          key('x')});
  keyboard_type(KEY_F1);
  EXPECT_EQ(read_key(), 'x');
  EXPECT_TRUE(editor_help) << "F1 opens context help again";
}

// The folder's own COMMAND.DBF comes before the shipped one; this one is no table.
TEST_F(CommandReference, ATableThatCannotBeOpenedIsReported) {
  write_file("COMMAND.DBF", "not a table");
  bool shown = false;
  script({look([&] {
            shown = screen_dump().find("Cannot Open X Command File!") != std::string::npos;
            EXPECT_EQ(screen_row(24), "entry 46");
          }),
          key(KEY_ENTER)});
  command_reference(eb);
  EXPECT_TRUE(shown);
  EXPECT_EQ(text_of_buffer(eb), "");
  bool editor_help = false;
  script({look([&] { editor_help = screen_text(3, 34, 13) == " HELP SCREEN "; }), key(KEY_ESC),
          key('x')});
  keyboard_type(KEY_F1);
  EXPECT_EQ(read_key(), 'x');
  EXPECT_TRUE(editor_help) << "the help key is as it was";
}

// Type-to-find in record order: the first row that starts with the prefix, or none.
TEST_F(CommandReference, TheSharedTypeToFindCases) {
  std::vector<Cmd> rows;
  for (const std::string& r : find_case_rows())
    rows.push_back({r.c_str(), "G", "COMMAND GO", "TTTTT"});
  make_table(rows);
  choose(PRODUCT_OTHER);
  for (const FindCase& c : find_cases()) {
    SCOPED_TRACE(c.what);
    std::string row, status;
    list_with(c.keys, &row, &status);
    EXPECT_EQ(row, c.in_order);
    if (*c.prefix)
      EXPECT_EQ(status.rfind(std::string(" Find: ") + c.prefix, 0), 0u) << status;
    else
      EXPECT_EQ(status, "entry 12");
  }
}

// Letters in either case; a hidden or deleted record is never found; Enter types the command
// found; F1 explains it.
TEST_F(CommandReference, TypeToFindIgnoresCaseAndPassesOverHiddenAndDeletedRecords) {
  make_table({{"XD n  define", "XD", "COMMAND XD", "TTTTT"},
              {"XDIR  gone", "GONE", "COMMAND GO", "TTTTT", true},
              {"XDIR  hidden", "HIDDEN", "COMMAND GO", "FTTTT"},
              {"XDIR  directory", "XDIR", "COMMAND GO", "TTTTT"},
              {"G     go", "G", "COMMAND GO", "TTTTT"}});
  choose(PRODUCT_QV);
  fill_text(eb, "");
  script({key('x'), key('d'), look([] { EXPECT_EQ(highlighted_row(), "XD n  define"); }), key('i'),
          look([] {
            EXPECT_EQ(highlighted_row(), "XDIR  directory");
            EXPECT_EQ(screen_row(24), " Find: xdi");
          }),
          key('q'), look([] {
            EXPECT_EQ(highlighted_row(), "XDIR  directory");
            EXPECT_EQ(screen_row(24), " Find: xdiq   (none starts so)");
          }),
          key(KEY_ENTER)});
  command_reference(eb);
  EXPECT_EQ(text_of_buffer(eb), "XDIR");
  EXPECT_EQ(steps_left(), 0u);
}

TEST_F(CommandReference, AnEmptyListKeepsItsOneBlankRowUnderTypeToFind) {
  make_table({{"XD n  define", "XD", "COMMAND XD", "FFFFF"}});
  choose(PRODUCT_QV);
  std::vector<Step> s;
  for (int k : find_case_empty_keys()) {
    s.push_back(key(k));
    s.push_back(look([] {
      EXPECT_EQ(highlighted_row(), "");
      EXPECT_TRUE(highlighted(LIST_TOP));
    }));
  }
  s.push_back(key(KEY_ENTER));
  script(s);
  command_reference(eb);
  EXPECT_EQ(text_of_buffer(eb), "");
  EXPECT_EQ(steps_left(), 0u);
}

}  // namespace
