// End to end in tmux: the program library of `workbench --demo` in a fresh folder. A program
// typed in the editor is saved under a name, the program quits, a second run in the same folder
// recalls it and shows the same text. A second run saves two programs, deletes one, inserts the
// other into a new text, exports it, imports it back and prints it into a file. The files are
// checked byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/e2e/workbench_e2e.h"

namespace {

namespace fs = std::filesystem;

// Drives the library from the keyboard and checks both the drawn screen and the files left in the
// folder. The helpers send keys, then wait for the text that proves the step is done, because keys
// sent too early would reach the wrong window. The session is passed in and the folder belongs to
// the fixture, so one test can run the program twice over the same files. A failed ASSERT in a
// helper returns from that helper alone. The file checks follow a wait for the screen or for the
// program's end, so they read finished files.
class LibraryE2e : public WorkbenchE2e {
 protected:
  LibraryE2e() : WorkbenchE2e(WB_WORKBENCH, 27, "recall status text", "library") {}

  // Returns with the main screen up: rows 0 and 24 must both equal their messages, so a half-drawn
  // screen does not pass. The fixture's folder goes to tmux with the command, which is how a
  // second run finds the first run's files.
  void start(TmuxSession& tmux) {
    ASSERT_TRUE(
        tmux.start("tmux-256color", shell_quote(WB_WORKBENCH) + " --demo", folder.string()));
    ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 0) == trimmed(messages[1]) &&
             capture_line(s, 24) == trimmed(messages[2]);
    })) << tmux.capture();
  }
  // F4 in the editor, then an entry of the FILE menu by its letter.
  void file_menu(TmuxSession& tmux, const char* letter) {
    // The letter waits until the menu is drawn, since the editor would take it as typed text. The
    // search is case-sensitive, so the window title " RECALL PROGRAM " does not count as the menu
    // entry. The letter just moves to an entry; Enter runs it.
    tmux.send("F4");
    ASSERT_TRUE(tmux.wait_for_text(" Recall Program ")) << tmux.capture();
    tmux.send(letter);
    tmux.send("Enter");
  }
  // Expects the FILE menu open over the editor. Each Escape closes one layer and the wait after it
  // confirms that, so the Q reaches the main menu and not the editor's text.
  void leave_and_quit(TmuxSession& tmux) {
    tmux.send("Escape");  // the FILE menu
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return s.find(" Recall Program ") == std::string::npos;
    })) << tmux.capture();
    tmux.send("Escape");  // the editor
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 24) == trimmed(messages[2]);
    })) << tmux.capture();
    tmux.send("Q");
    ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
    EXPECT_EQ(tmux.exit_status(), "0");
  }
  // Leaves the FILE menu when it is still open after an action, back in the editor.
  void close_file_menu(TmuxSession& tmux) {
    // Some actions close the menu themselves and some leave it open. Escape is sent only when the
    // menu is seen, because in the editor the same key would leave the editor.
    if (tmux.capture().find(" Recall Program ") != std::string::npos) tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
      return s.find(" Recall Program ") == std::string::npos &&
             s.find("F6-Clear") != std::string::npos;
    })) << tmux.capture();
  }
  // The text starts on screen row 3. For {"AA", "ZZ"} rows 3 and 4 must match and row 5 must be
  // empty, so a leftover line below fails; an empty list waits for row 3 to be blank.
  void wait_rows(TmuxSession& tmux, const std::vector<std::string>& rows) {
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      for (size_t i = 0; i < rows.size(); i++)
        if (capture_line(s, 3 + int(i)) != rows[i]) return false;
      return capture_line(s, 3 + int(rows.size())).empty();
    })) << tmux.capture();
  }
  // Clears through the confirmation, which Enter accepts, and returns once the first text row is
  // blank, so that what is typed next starts a new text.
  void clear_text(TmuxSession& tmux) {
    tmux.send("F6");
    ASSERT_TRUE(tmux.wait_for_text("Do you really want to clear this program?")) << tmux.capture();
    tmux.send("Enter");
    wait_rows(tmux, {});
  }
  void save(TmuxSession& tmux, const std::string& name) {
    file_menu(tmux, "S");
    ASSERT_TRUE(tmux.wait_for_text(" SAVE PROGRAM ")) << tmux.capture();
    tmux.send("End");  // the field keeps the last name: overwrite it whole
    tmux.send("Home");
    // Padding to 12 characters wipes out a longer earlier name: "one" is sent with 9 blanks after
    // it. The name must not exceed 12 characters, since the subtraction is unsigned and would
    // wrap.
    tmux.send(name + std::string(12 - name.size(), ' '), true);
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
      return s.find("Finished") == std::string::npos &&
             s.find(" SAVE PROGRAM ") == std::string::npos;
    })) << tmux.capture();
    close_file_menu(tmux);
  }
  // Gives bare file names, without the folder. A set makes comparisons independent of the order in
  // which the directory is listed, and the extension test keeps PROG.DBF and PROG.NDX out. The
  // tests learn the names of program files from here instead of assuming them.
  std::set<std::string> program_files() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".PRG") out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(LibraryE2e, SaveQuitStartAgainAndRecallTheSameText) {
  {
    TmuxSession tmux;
    start(tmux);
    tmux.send("e");
    ASSERT_TRUE(tmux.wait_for_text("F6-Clear")) << tmux.capture();
    tmux.send("1D20000", true);
    tmux.send("Enter");
    tmux.send("1G", true);
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) { return capture_line(s, 4) == "1G"; }))
        << tmux.capture();

    // The steps of save() are written out here because this test also looks at the size line, the
    // status row and the "Finished" note on the way.
    file_menu(tmux, "S");
    ASSERT_TRUE(tmux.wait_for_text(" SAVE PROGRAM ")) << tmux.capture();
    const std::string shown = tmux.capture();
    EXPECT_NE(capture_line(shown, 10).find("File size:   1035 bytes"), std::string::npos) << shown;
    EXPECT_EQ(capture_line(shown, 24), trimmed(messages[28]));
    tmux.send("demo1", true);
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Finished...........")) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
      return s.find("Finished") == std::string::npos &&
             s.find(" SAVE PROGRAM ") == std::string::npos;
    })) << tmux.capture();
    // The FILE menu is still open after this save, which is the state leave_and_quit starts from.
    leave_and_quit(tmux);
  }
  const std::set<std::string> files = program_files();
  ASSERT_EQ(files.size(), 1u);
  const std::string prg = *files.begin();
  // Each Enter typed in the editor is stored as a carriage return and line feed, so the two lines
  // make 13 bytes.
  EXPECT_EQ(whole_file(folder / prg), "1D20000\r\n1G\r\n");
  EXPECT_TRUE(fs::exists(folder / "PROG.DBF"));
  EXPECT_TRUE(fs::exists(folder / "PROG.NDX"));

  {
    TmuxSession tmux;
    start(tmux);
    tmux.send("e");
    ASSERT_TRUE(tmux.wait_for_text("F6-Clear")) << tmux.capture();
    file_menu(tmux, "R");
    ASSERT_TRUE(tmux.wait_for_text(" RECALL PROGRAM ")) << tmux.capture();
    const std::string list = tmux.capture();
    // The literal is split after \x82 because D and E are hex digits and would be read as part of
    // the escape. The name typed as "demo1" is listed in capitals, and 5 letters plus 25 blanks
    // fill the 30 columns between the bars.
    EXPECT_NE(capture_line(list, 5).find("\xe2\x94\x82"
                                         "DEMO1" +
                                         std::string(25, ' ') + "\xe2\x94\x82"),
              std::string::npos)
        << list;
    EXPECT_EQ(capture_line(list, 24), trimmed(messages[27]));
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
      return capture_line(s, 3) == "1D20000" && capture_line(s, 4) == "1G" &&
             s.find(" Recall Program ") == std::string::npos;
    })) << tmux.capture();
    EXPECT_NE(capture_line(tmux.capture(), 1).find("Editor: DEMO1"), std::string::npos)
        << tmux.capture();
    // Recall has closed the FILE menu by itself, as the wait above checked, so one Escape leaves
    // the editor and leave_and_quit, which sends two, does not fit.
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 24) == trimmed(messages[2]);
    })) << tmux.capture();
    tmux.send("Q");
    ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
  }
  // Recalling must neither add a program file nor rewrite the existing one.
  EXPECT_EQ(program_files(), files);
  EXPECT_EQ(whole_file(folder / prg), "1D20000\r\n1G\r\n");
}

TEST_F(LibraryE2e, DeleteInsertExportImportAndPrint) {
  const fs::path printed = folder / "printed.bin";
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("tmux-256color",
                         "env WORKBENCH_PRINTER=" + shell_quote(printed.string()) + " " +
                             shell_quote(WB_WORKBENCH) + " --demo",
                         folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();
  tmux.send("e");
  ASSERT_TRUE(tmux.wait_for_text("F6-Clear")) << tmux.capture();

  // Two programs.
  tmux.send("1A", true);
  tmux.send("Enter");
  wait_rows(tmux, {"1A"});
  save(tmux, "one");
  // Remembers the file name behind ONE, so that the check after the deletion can tell which of the
  // two files went.
  const std::set<std::string> first = program_files();
  ASSERT_EQ(first.size(), 1u);
  clear_text(tmux);
  tmux.send("2B", true);
  tmux.send("Enter");
  wait_rows(tmux, {"2B"});
  save(tmux, "two");
  ASSERT_EQ(program_files().size(), 2u);

  // Delete ONE: its file goes at once.
  file_menu(tmux, "D");
  ASSERT_TRUE(tmux.wait_for_text(" DELETE PROGRAM ")) << tmux.capture();
  EXPECT_EQ(capture_line(tmux.capture(), 24), trimmed(messages[29]));
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for_text("Do you really want to delete this program?")) << tmux.capture();
  tmux.send("y");
  // The list stays open after a deletion, and TWO moving up to its first row, row 5, shows that it
  // was drawn again without ONE.
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("delete this program?") == std::string::npos &&
           capture_line(s, 5).find("TWO") != std::string::npos;
  })) << tmux.capture();
  std::set<std::string> left = program_files();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.count(*first.begin()), 0u);
  const std::string two = *left.begin();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find(" DELETE PROGRAM ") == std::string::npos;
  })) << tmux.capture();
  close_file_menu(tmux);

  // A new text, and TWO inserted at the start of its second line.
  clear_text(tmux);
  tmux.send("AA", true);
  tmux.send("Enter");
  tmux.send("ZZ", true);
  // ZZ is left without an Enter, so the text has no final line end. Home puts the cursor before
  // ZZ; the inserted "2B" brings its own line end and pushes ZZ down to a third row.
  tmux.send("Home");
  wait_rows(tmux, {"AA", "ZZ"});
  file_menu(tmux, "I");
  ASSERT_TRUE(tmux.wait_for_text(" INSERT PROGRAM ")) << tmux.capture();
  tmux.send("Enter");
  wait_rows(tmux, {"AA", "2B", "ZZ"});
  close_file_menu(tmux);

  // Export, then import it back over a cleared text.
  file_menu(tmux, "E");
  ASSERT_TRUE(tmux.wait_for_text(" EXPORT PROGRAM ")) << tmux.capture();
  tmux.send("exported.txt", true);
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find(" EXPORT PROGRAM ") == std::string::npos &&
           s.find("Finished") == std::string::npos;
  })) << tmux.capture();
  close_file_menu(tmux);
  EXPECT_EQ(whole_file(folder / "exported.txt"), "AA\r\n2B\r\nZZ");
  clear_text(tmux);
  // Done without file_menu because a Down must come between the letter and Enter: E stops on
  // Export, and Import is the next entry.
  tmux.send("F4");
  ASSERT_TRUE(tmux.wait_for_text(" Recall Program ")) << tmux.capture();
  tmux.send("E");
  tmux.send("Down");  // Import shares its letter with Insert
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for_text(" IMPORT PROGRAM ")) << tmux.capture();
  tmux.send("exported.txt", true);
  tmux.send("Enter");
  wait_rows(tmux, {"AA", "2B", "ZZ"});
  close_file_menu(tmux);

  // Print into the file that WORKBENCH_PRINTER names.
  file_menu(tmux, "P");
  // The file is read only once it exists. The 40 bytes are just a floor below the full 58, so the
  // wait also needs the "Printing" note to be gone before the exact comparison.
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return fs::exists(printed) && whole_file(printed).size() >= 40 &&
           s.find("Printing") == std::string::npos;
  })) << tmux.capture();
  close_file_menu(tmux);
  // The heading still carries TWO, the last name saved, padded to 12 characters, although the text
  // was since cleared and imported. Lines end in a bare line feed here, unlike in the program
  // files.
  EXPECT_EQ(whole_file(printed),
            "Program Name: TWO         \n\n\rProgram Text: \n\n\rAA\n2B\nZZ"
            "\x1A\r\f\r");
  // TWO was inserted into another text, and its own file must not have changed by that.
  EXPECT_EQ(whole_file(folder / two), "2B\r\n");

  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[2]))) << tmux.capture();
  tmux.send("Q");
  ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
  EXPECT_EQ(program_files(), std::set<std::string>{two});
}

}  // namespace
