// Scratch directory, report capture and table helpers for the table-layer tests.
#include "tests/dbase/dbase_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// Gives each test its own scratch directory and a table layer that reports into g_reports. The
// list is global because the report sink is a plain function and cannot reach the fixture object.
// TearDown closes the tables before it deletes their directory. The free helpers work on whichever
// table is currently selected.
std::vector<std::string> g_reports;

namespace {
void capture(const char* line) { g_reports.emplace_back(line); }
}  // namespace

void DbaseTest::SetUp() {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/dbase-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  g_reports.clear();
  db_init();
  db_set_report_sink(capture);
}

void DbaseTest::TearDown() {
  db_close_all();
  db_set_report_sink(nullptr);
  std::filesystem::remove_all(dir_);
}

void DbaseTest::make_programs(const std::string& name, const std::vector<std::string>& items) {
  const DbFieldDef fields[] = {{"ITEM", 'C', 12, 0}, {"FILE", 'C', 12, 0}};
  ASSERT_GE(db_create(path(name).c_str(), fields, 2), 0);
  int item = db_field("ITEM");
  int file = db_field("FILE");
  for (size_t i = 0; i < items.size(); ++i) {
    // Record 0 appends a new record and makes it current, so the FILE value below goes to
    // db_recno().
    ASSERT_EQ(db_replace(item, 0, items[i].c_str()), 0);
    char f[32];
    // In a new table i + 1 is the record number, so record 3 gets "3.PRG".
    std::snprintf(f, sizeof f, "%zu.PRG", i + 1);
    ASSERT_EQ(db_replace(file, db_recno(), f), 0);
  }
}

std::vector<uint8_t> DbaseTest::read_bytes(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void DbaseTest::write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string field_text(const char* field) {
  std::string s = db_field_str(db_field(field));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<std::string> visible_items() {
  std::vector<std::string> out;
  if (db_top() != 0) return out;
  // db_top already stands on the first visible record, so it is read before the first skip.
  do out.push_back(field_text("ITEM"));
  while (db_skip(1) == 0);
  return out;
}

int hide_deleted() { return db_deleted(); }
