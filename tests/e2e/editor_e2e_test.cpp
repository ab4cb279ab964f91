// End to end in tmux: `workbench --demo` in an empty folder, the editor opened with "e" from
// the main screen, a short program typed, Ctrl-PgDn, a search with Alt-S, a block marked with
// Alt-M and the cursor keys, copied with Alt-C and pasted with Alt-P, Insert toggled, Esc back
// to the main screen and "e" again. The pane is read back as characters and colours: the
// information line's values, the function-key bar, the text, the marked cells while marking.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/e2e/workbench_e2e.h"

namespace {

const char* const SHADE = "\xe2\x96\x92";  // ▒, the main screen's background
const char* const FUNCTION_KEY_BAR =
    " F1-Help     F2-Upload     F3-Download     F4-File     F5-Commands     F6-Clear ";
const int F_LABEL_COLUMNS[] = {1, 13, 27, 43, 55, 71};
constexpr int INFO = 0x70, BAR = 0x71, F_LABEL = 0x74, TEXT = 0x1F, MARKED = 0x71, STATUS = 0x70;

// Row 1 as the editor shows it: the program name is 30 blanks in a fresh folder.
std::string info_line(int row, int col, int byte, const char* mode) {
  char s[100];
  std::snprintf(s, sizeof s, " Editor: %30s  R:%-4d  C:%-3d  Bytes:%-5d  %s ", "", row, col, byte,
                mode);
  return padded(s);
}

class EditorE2e : public WorkbenchE2e {
 protected:
  EditorE2e() : WorkbenchE2e(WB_WORKBENCH, 21, "editor status text", "editor") {}
  // Waits until row 1 shows the information line with these values.
  void wait_info(TmuxSession& tmux, int row, int col, int byte, const char* mode = "   Insert") {
    const std::string want = trimmed(info_line(row, col, byte, mode));
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) { return capture_line(s, 1) == want; }))
        << "want: " << want << "\n"
        << tmux.capture();
  }
  void type_line(TmuxSession& tmux, const std::string& text, bool enter = true) {
    tmux.send(text, true);
    if (enter) tmux.send("Enter");
  }
  void expect_frame(const Pane& pane) {
    SCOPED_TRACE("bar window and status line");
    EXPECT_EQ(pane_attrs(pane, 1, 0, 80), std::vector<int>(80, INFO));
    EXPECT_EQ(pane_text(pane, 2, 0, 80), FUNCTION_KEY_BAR);
    std::vector<int> bar(80, BAR);
    for (int c : F_LABEL_COLUMNS) bar[size_t(c)] = bar[size_t(c) + 1] = F_LABEL;
    EXPECT_EQ(pane_attrs(pane, 2, 0, 80), bar);
    EXPECT_EQ(pane_text(pane, 24, 0, 80), padded(messages[21]));
    EXPECT_EQ(pane_attrs(pane, 24, 0, 80), std::vector<int>(80, STATUS));
  }
  // Rows 3 onwards: the given lines, then blank rows, all in the editor's colours.
  void expect_text(const Pane& pane, const std::vector<std::string>& lines) {
    SCOPED_TRACE("editor rows");
    for (int r = 0; r < 21; r++) {
      const std::string want = r < int(lines.size()) ? lines[size_t(r)] : "";
      EXPECT_EQ(pane_text(pane, 3 + r, 0, 80), padded(want)) << "row " << 3 + r;
      EXPECT_EQ(pane_attrs(pane, 3 + r, 0, 80), std::vector<int>(80, TEXT)) << "row " << 3 + r;
    }
  }
};

TEST_F(EditorE2e, TypeSearchMarkCopyPasteLeaveAndComeBack) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color", shell_quote(WB_WORKBENCH) + " --demo", folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 0) == trimmed(messages[1]) &&
           capture_line(s, 24) == trimmed(messages[2]);
  })) << tmux.capture();

  // "e" opens the editor: empty, Insert mode, line 1, column 1, byte 1.
  tmux.send("e");
  wait_info(tmux, 1, 1, 1);
  Pane pane = tmux.screen();
  EXPECT_EQ(pane_text(pane, 1, 0, 80), info_line(1, 1, 1, "   Insert"));
  expect_frame(pane);
  expect_text(pane, {});

  // A short program of three lines.
  type_line(tmux, "1A10 1V5 1D2000");
  type_line(tmux, "1G 1T.5 1G");
  type_line(tmux, "XD 1 1G XT", false);
  wait_info(tmux, 3, 11, 38);
  const std::vector<std::string> program = {"1A10 1V5 1D2000", "1G 1T.5 1G", "XD 1 1G XT"};
  pane = tmux.screen();
  expect_frame(pane);
  expect_text(pane, program);

  // Ctrl-PgUp to the start, Ctrl-PgDn to the last line (column 0: the smallest column met).
  tmux.send("C-PgUp");
  wait_info(tmux, 1, 1, 1);
  tmux.send("C-PgDn");
  wait_info(tmux, 3, 1, 28);

  // Alt-S from the start: the pop-up on the editor's last row, then the cursor on "1T", kept on
  // the window row it had, so the view starts at the match's line.
  tmux.send("C-PgUp");
  wait_info(tmux, 1, 1, 1);
  tmux.send("M-s");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return capture_line(s, 23) == "Search for:";
  })) << tmux.capture();
  EXPECT_EQ(pane_attrs(tmux.screen(), 23, 0, 11), std::vector<int>(11, 0x70));
  type_line(tmux, "1T");
  wait_info(tmux, 2, 4, 20);
  pane = tmux.screen();
  expect_text(pane, {program[1], program[2]});

  // Alt-M, two steps right and one down: the run from the anchor to the cursor is marked.
  tmux.send("M-m");
  tmux.send("Right");
  tmux.send("Right");
  tmux.send("Down");
  ASSERT_TRUE(tmux.wait_for([&](const std::string&) {
    const Pane p = tmux.screen();
    const PaneCell* c = pane_cell(p, 4, 5);
    return c && c->attr == MARKED;
  })) << tmux.capture();
  pane = tmux.screen();
  {
    SCOPED_TRACE("marked cells: row 3 from column 3, row 4 to column 5");
    std::vector<int> row3(80, MARKED), row4(80, TEXT);
    for (int c = 0; c < 3; c++) row3[size_t(c)] = TEXT;
    for (int c = 0; c <= 5; c++) row4[size_t(c)] = MARKED;
    EXPECT_EQ(pane_attrs(pane, 3, 0, 80), row3);
    EXPECT_EQ(pane_attrs(pane, 4, 0, 80), row4);
    EXPECT_EQ(pane_attrs(pane, 5, 0, 80), std::vector<int>(80, TEXT));
    EXPECT_EQ(pane_text(pane, 3, 0, 10), "1G 1T.5 1G");  // the characters are untouched
  }

  // Alt-C copies "1T.5 1G", its line end and "XD 1 1"; the colours are normal again.
  tmux.send("M-c");
  wait_info(tmux, 3, 6, 33);
  expect_text(tmux.screen(), {program[1], program[2]});

  // End, then Alt-P: the block goes in at the end of the last line; the cursor stays on its
  // first byte.
  tmux.send("End");
  wait_info(tmux, 3, 11, 38);
  tmux.send("M-p");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return capture_line(s, 4) == "XD 1 1G XT1T.5 1G";
  })) << tmux.capture();
  wait_info(tmux, 3, 11, 38);
  expect_text(tmux.screen(), {program[1], "XD 1 1G XT1T.5 1G", "XD 1 1"});

  // Insert toggles to Overwrite, shown before the next key.
  tmux.send("IC");
  wait_info(tmux, 3, 11, 38, "Overwrite");

  // Esc: the main screen, its bar and background, as they were.
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 1).find("Editor") != std::string::npos &&
           capture_line(s, 1).find("R:") == std::string::npos &&
           capture_line(s, 3).find(SHADE) == 0;
  })) << tmux.capture();
  pane = tmux.screen();
  EXPECT_EQ(pane_text(pane, 2, 0, 3), std::string(SHADE) + SHADE + SHADE);
  for (int r = 3; r <= 23; r++) EXPECT_EQ(pane_text(pane, r, 0, 1), SHADE) << "row " << r;

  // "e" again: the same text from its start, Insert mode, the cursor at line 1, column 1.
  tmux.send("e");
  wait_info(tmux, 1, 1, 1);
  pane = tmux.screen();
  expect_frame(pane);
  expect_text(pane, {program[0], program[1], "XD 1 1G XT1T.5 1G", "XD 1 1"});

  // Leave and Quit: the program ends by itself with status 0.
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 24) == trimmed(messages[2]);
  })) << tmux.capture();
  tmux.send("Q");
  ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
  EXPECT_EQ(tmux.exit_status(), "0");
}

// The cursor where the text's cursor is (an underline in Insert, a block in Overwrite, back
// after a pop-up), undo and redo, find next, and a paste of 20 KB that goes in whole and is
// undone in one step.
TEST_F(EditorE2e, CursorUndoFindNextAndALargePaste) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color", shell_quote(WB_WORKBENCH) + " --demo", folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 24) == trimmed(messages[2]);
  })) << tmux.capture();
  EXPECT_EQ(tmux.format("#{cursor_flag}"), "0");  // the main menu hides it

  tmux.send("e");
  wait_info(tmux, 1, 1, 1);
  EXPECT_EQ(tmux.format("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 0 3");
  type_line(tmux, "1A10 1G", false);
  wait_info(tmux, 1, 8, 8);
  EXPECT_EQ(tmux.format("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 7 3");

  // The shapes, where the terminal has them (tmux-256color's Ss): block, then underline again.
  const std::string block = "\033[1 q", underline = "\033[3 q";
  size_t seen = tmux.output().size();
  tmux.send("Insert");
  wait_info(tmux, 1, 8, 8, "Overwrite");
  EXPECT_NE(tmux.output().find(block, seen), std::string::npos);
  seen = tmux.output().size();
  tmux.send("Insert");
  wait_info(tmux, 1, 8, 8);
  EXPECT_NE(tmux.output().find(underline, seen), std::string::npos);

  // The FILE menu hides the cursor; Esc gives it back where it was.
  tmux.send("F4");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find(" FILE ") != std::string::npos;
  })) << tmux.capture();
  EXPECT_EQ(tmux.format("#{cursor_flag}"), "0");
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find(" FILE ") == std::string::npos;
  })) << tmux.capture();
  wait_info(tmux, 1, 8, 8);
  EXPECT_EQ(tmux.format("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 7 3");

  // Alt-U takes the typing back in one step, Alt-R brings it again.
  tmux.send("M-u");
  wait_info(tmux, 1, 1, 1);
  expect_text(tmux.screen(), {});
  tmux.send("M-r");
  wait_info(tmux, 1, 8, 8);
  expect_text(tmux.screen(), {"1A10 1G"});

  // Two more lines, then Alt-S for "1G" from the start and Alt-N to each next one.
  tmux.send("Enter");
  type_line(tmux, "2A10 1G");
  type_line(tmux, "1G", false);
  wait_info(tmux, 3, 3, 19);
  tmux.send("C-PgUp");
  wait_info(tmux, 1, 1, 1);
  tmux.send("M-s");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return capture_line(s, 23).find("Search for:") == 0;
  })) << tmux.capture();
  type_line(tmux, "1G");
  wait_info(tmux, 1, 6, 6);
  tmux.send("M-n");
  wait_info(tmux, 2, 6, 14);
  tmux.send("M-n");
  wait_info(tmux, 3, 1, 17);
  tmux.send("M-n");  // no more: the bell and the not-found text until a key
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 24) == trimmed(messages[57]);
  })) << tmux.capture();
  tmux.send("Right");  // the key that ends the note is not acted on
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 24) == trimmed(messages[21]);
  })) << tmux.capture();
  wait_info(tmux, 3, 1, 17);

  // A paste of 20 KB at the end of the text: a program of short lines, a word of 100 characters
  // and "END". It goes in whole; the cursor stands after it; one Alt-U takes it all back.
  std::string program;
  for (int i = 0; program.size() < 20000; i++)
    program += "1A" + std::to_string(i % 90) + " 1V5 1D20000 1G ;step " + std::to_string(i) + "\n";
  const std::string word(100, 'W');
  tmux.send("End");
  wait_info(tmux, 3, 3, 19);
  tmux.paste("\n" + program + word + "\nEND");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) { return capture_line(s, 23) == "END"; }))
      << tmux.capture();
  Pane pane = tmux.screen();
  EXPECT_EQ(pane_text(pane, 21, 0, 80), std::string(79, 'W') + " ");  // broken for the screen
  EXPECT_EQ(pane_text(pane, 22, 0, 21), std::string(21, 'W'));
  EXPECT_EQ(tmux.format("#{cursor_x} #{cursor_y}"), "3 23");
  EXPECT_NE(capture_line(tmux.capture(), 1).find("C:4"), std::string::npos);
  tmux.send("M-u");
  wait_info(tmux, 3, 3, 19);
  expect_text(tmux.screen(), {"1G"});  // the view as it was: the searches kept the cursor's row
  tmux.send("C-PgUp");
  wait_info(tmux, 1, 1, 1);
  expect_text(tmux.screen(), {"1A10 1G", "2A10 1G", "1G"});

  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return capture_line(s, 24) == trimmed(messages[2]);
  })) << tmux.capture();
}

}  // namespace
