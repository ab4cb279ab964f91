// Shared pieces of the table-layer tests: a scratch directory, the captured report lines,
// and small helpers to build tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dbase/db.h"

// Report lines of the table layer since the fixture started.
extern std::vector<std::string> g_reports;

class DbaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A path inside the scratch directory.
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // A table with ITEM C(12) and FILE C(12), holding the given names in record order.
  void make_programs(const std::string& name, const std::vector<std::string>& items);

  std::vector<uint8_t> read_bytes(const std::string& name) const;
  void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) const;

  std::string dir_;
};

// The visible ITEM values from db_top on, in the current order, trailing blanks cut.
std::vector<std::string> visible_items();

// The text of a field with its trailing blanks cut.
std::string field_text(const char* field);

// A filter hiding deleted records, as the program library uses it.
int hide_deleted();
