// A fixture for the program library's screens: the editor screen's fixture (scripted keys,
// message boxes answered and counted), a fresh working folder of its own as the current
// directory, the shipped PROG.DBF template, and the editor's EditBuffer made as the editor
// screen makes it. Every status text of a message box says "Press any key to continue." so
// that the script answers the box and keeps what it showed.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "editor/edit_buffer.h"
#include "tests/editor/screen_fixture.h"

// One record of PROG.DBF as the table layer reads it in record order.
struct LibraryRow {
  std::string item, file;
  bool deleted = false;
};

class LibraryTest : public ScreenTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  EditBuffer* eb = nullptr;  // the editor's EditBuffer
  std::string dir;           // the working folder

  void set_text(const std::string& text);  // through edit_buffer_append; view at the top
  std::string text() const;                // the text's bytes, soft line ends as 0x8A
  std::vector<LibraryRow> rows();          // PROG.DBF, opened and closed again
  void write_file(const std::string& name, const std::string& bytes);
  // Saves the text under a name with the FILE menu's Save: the name typed, then Enter.
  void save_as(const std::string& name, std::vector<Step> after = {});
  // The pick-list rows 5 to 17, columns 28 to 57, trailing blanks cut.
  std::vector<std::string> list_rows();

 private:
  std::string old_cwd_;
};

// A whole file's bytes, "" when it cannot be read.
std::string bytes_of(const std::string& path);
// The .PRG files of the current folder, sorted.
std::vector<std::string> program_files();

// Runs fn in a child with every step hook of the writer, the table layer and the repair set to
// kill it with SIGKILL at the given step, once `after` steps of that name have passed; true
// when it was killed (false: it ran to the end without meeting the step).
bool killed_at(const char* step, int after, const std::function<void()>& fn);
