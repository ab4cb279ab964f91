// The help tests' folder, files and screen.
#include "tests/help/help_fixture.h"

#include <stdlib.h>

#include <fstream>

#include "data/help_source.h"
#include "help/help_viewer.h"
#include "tests/support/screen_probe.h"

void HelpTest::SetUp() {
  ScreenTest::SetUp();
  char tmpl[] = "/tmp/help-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so the template must be a writable array.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = tmpl;
  // Saved before the change of folder, since TearDown returns there.
  old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
}

void HelpTest::TearDown() {
  help_close();
  // The working folder must be left before it is deleted.
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
  ScreenTest::TearDown();
}

void HelpTest::use_topics(const Topics& topics) {
  std::vector<HelpTopic> list;
  for (const auto& [key, lines] : topics) list.push_back({key, lines, 0});
  HelpFiles files = make_help_files(list);
  write_file("HELP.DBF", files.text);
  write_file("HELP.NDX", files.index);
  // A failed assertion here ends only this helper; the calling test runs on.
  ASSERT_EQ(help_open("HELP.DBF", "HELP.NDX"), 0);
}

void HelpTest::write_file(const std::string& name, const std::string& bytes) {
  // Binary mode keeps every byte as given, so offsets stored in the index still fit the text.
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> screen_rows(int first, int last, int col) {
  std::vector<std::string> rows;
  for (int r = first; r <= last; r++) {
    std::string s = screen_row(r);
    // substr throws when the start is past the end, so a row shorter than `col` becomes an empty
    // string.
    rows.push_back(s.size() > size_t(col) ? s.substr(size_t(col)) : "");
  }
  return rows;
}
