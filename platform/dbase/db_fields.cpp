// Field references and field values of the current record.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dbase/db.h"
#include "platform/dbase/db_table.h"

namespace {

// Null for a missing table as well as for a bad index, so a non-null result also proves t
// non-null, which db_field_str relies on.
const DbfField* field_at(DbTable* t, int field) {
  if (!t || field < 0 || field >= static_cast<int>(t->dbf.fields.size())) return nullptr;
  return &t->dbf.fields[field];
}

}  // namespace

int db_field(const char* name) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table(false);
    if (!t || !name) return -1;
    // Ten characters and a terminator, which the zero fill supplies. A longer name is cut before
    // the comparison: "customer_name" becomes "CUSTOMER_N" and matches a field of that name.
    char upper[11] = {};
    for (int i = 0; i < 10 && name[i]; ++i)
      upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    for (size_t i = 0; i < t->dbf.fields.size(); ++i)
      if (std::strcmp(upper, t->dbf.fields[i].name) == 0) return static_cast<int>(i);
    return -1;
  });
}

int db_field_count() {
  DbTable* t = db_current_table(false);
  return t ? static_cast<int>(t->dbf.fields.size()) : 0;
}

const char* db_field_name(int field) {
  const DbfField* f = field_at(db_current_table(false), field);
  return f ? f->name : "";
}

const char* db_field_str(int field) {
  // Shared by all calls: the next one overwrites the text, so a caller must copy a value it wants
  // to keep.
  static char text[257];
  DbTable* t = db_current_table(false);
  const DbfField* f = field_at(t, field);
  if (!f || t->rec.size() < t->dbf.record_length) {
    text[0] = 0;
    return text;
  }
  size_t width = std::min<size_t>(static_cast<size_t>(f->width), 256);
  std::memcpy(text, t->rec.data() + f->offset, width);
  text[width] = 0;
  return text;
}

int db_field_true(int field) {
  DbTable* t = db_current_table(false);
  const DbfField* f = field_at(t, field);
  if (!f) return -1;
  if (f->type == 'L') {
    char c =
        t->rec.size() > static_cast<size_t>(f->offset) ? static_cast<char>(t->rec[f->offset]) : ' ';
    // strchr also finds the terminating zero, so a zero byte needs its own test to come out false.
    return std::strchr("TtYy1", c) && c != 0 ? 1 : 0;
  }
  if (f->type == 'N' || f->type == 'F' || f->type == 'C') {
    const char* s = db_field_str(field);
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // end stays at s when the text does not start with a number, so blanks give 0, while "12AB"
    // reads as 12 and gives 1.
    return end != s && v != 0.0 ? 1 : 0;
  }
  return -1;
}
