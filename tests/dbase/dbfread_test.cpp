// Tables written by our layer, read by an independent reader (python3-dbfread).
#include <array>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "tests/dbase/dbase_fixture.h"

namespace {

// The Debian interpreter, which has the Debian python3-dbfread package.
constexpr const char* PYTHON = "/usr/bin/python3";

// Runs the reader script through the shell and returns its output line by line. Error output is
// merged in, so a Python message shows up in the failed comparison. The path stands in single
// quotes and must not contain one itself.
std::vector<std::string> run_reader(const std::string& dbf) {
  std::string cmd = std::string(PYTHON) + " " WB_SOURCE_DIR "/tests/dbase/read_with_dbfread.py '" +
                    dbf + "' 2>&1";
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  std::array<char, 4096> buf;
  // Collected whole before splitting, because fgets returns a line longer than the buffer in
  // pieces.
  std::string all;
  while (fgets(buf.data(), static_cast<int>(buf.size()), p)) all += buf.data();
  int status = pclose(p);
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The extra first line makes the comparison fail even when the output before the error looked
  // right.
  if (status != 0) lines.insert(lines.begin(), "reader failed (is python3-dbfread installed?)");
  return lines;
}

class Dbfread : public DbaseTest {};

TEST_F(Dbfread, ReadsOurRecordsFieldsAndDeletionMarks) {
  const DbFieldDef fields[] = {
      {"ITEM", 'C', 12, 0}, {"QTY", 'N', 6, 2}, {"OK", 'L', 1, 0}, {"WHEN", 'D', 8, 0}};
  ASSERT_GE(db_create(path("T.DBF").c_str(), fields, 4), 0);
  struct Row {
    const char* item;
    const char* qty;
    const char* ok;
    const char* when;
  } rows[] = {
      {"ALPHA", "1.50", "T", "20240229"},
      {"BRAVO", "-3.00", "F", ""},
      {"CAF\xC9", "", "", "19991231"},  // a byte above 0x7F
      {"DELTA", "100.25", "Y", "20000101"},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(db_replace(db_field("ITEM"), 0, r.item), 0);
    // The append above made the new record current; its number directs the other three fields to
    // the same row.
    long n = db_recno();
    ASSERT_EQ(db_replace(db_field("QTY"), n, r.qty), 0);
    ASSERT_EQ(db_replace(db_field("OK"), n, r.ok), 0);
    ASSERT_EQ(db_replace(db_field("WHEN"), n, r.when), 0);
  }
  ASSERT_EQ(db_delete(2), 0);
  db_close();

  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // Local time, as the date expected in the table's header is the local day.
  localtime_r(&now, &tm);
  char today[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", &tm);
  // Values come back typed: "1.50" as 1.5, "Y" as True, blanks as None, and byte 0xC9 as the UTF-8
  // pair C3 89. Deleted records are listed after the live ones, so BRAVO comes last although it is
  // record 2.
  std::vector<std::string> expect = {
      "count 4",
      std::string("date ") + today,
      "field ITEM C 12 0",
      "field QTY N 6 2",
      "field OK L 1 0",
      "field WHEN D 8 0",
      "live ALPHA|1.5|True|2024-02-29",
      "live CAF\xC3\x89|None|None|1999-12-31",
      "live DELTA|100.25|True|2000-01-01",
      "deleted BRAVO|-3.0|False|None",
  };
  EXPECT_EQ(run_reader(path("T.DBF")), expect);
}

TEST_F(Dbfread, ReadsAPackedLibrary) {
  make_programs("PROG.DBF", {"ONE", "TWO", "THREE"});
  ASSERT_EQ(db_index_create(path("PROG.NDX").c_str(), "ITEM", 0, 0), 0);
  // Record 2 holds TWO. The survivors must keep their own FILE values, 1.PRG and 3.PRG, which
  // shows that the pack moves records whole.
  ASSERT_EQ(db_delete(2), 0);
  ASSERT_EQ(db_pack(), 0);
  db_close();
  std::vector<std::string> lines = run_reader(path("PROG.DBF"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "count 2");
  // Skips the count, the date and the two field lines.
  std::vector<std::string> records(lines.begin() + 4, lines.end());
  EXPECT_EQ(records, (std::vector<std::string>{"live ONE|1.PRG", "live THREE|3.PRG"}));
}

}  // namespace
